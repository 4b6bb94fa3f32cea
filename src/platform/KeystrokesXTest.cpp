#include "platform/Keystrokes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// A connection of our own to the display Qt opened (both read DISPLAY): the keys XTest fakes
// go to whichever window has the keyboard, as a user's would.
class XTestKeystrokes final : public Keystrokes
{
public:
    explicit XTestKeystrokes(Display *display)
        : m_display(display)
    {
    }
    ~XTestKeystrokes() override { XCloseDisplay(m_display); }

    [[nodiscard]] bool available() const override { return true; }

    bool sendPaste() override
    {
        const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode v = XKeysymToKeycode(m_display, XK_v);
        // A keyboard map without either key can't paste.
        if (control == 0 || v == 0)
            return false;
        const bool sent = XTestFakeKeyEvent(m_display, control, True, CurrentTime)
                       && XTestFakeKeyEvent(m_display, v, True, CurrentTime)
                       && XTestFakeKeyEvent(m_display, v, False, CurrentTime);
        // Control is let go whatever happened before: a key left down would hold for every key
        // the user presses next.
        const bool released = XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        XSync(m_display, False);
        return sent && released;
    }

private:
    Display *const m_display;
};

} // namespace

std::unique_ptr<Keystrokes> Keystrokes::xtest()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<XTestKeystrokes>(display);
}
