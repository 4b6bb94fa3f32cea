#pragma once

#include <memory>

// Types keys into whichever application has the keyboard, where the desktop lets one program
// do that for another: on an X11 display with the XTest extension. Wayland gives a program no
// way to type into another, and then nothing here is available. Main thread.
class Keystrokes
{
public:
    Keystrokes() = default;
    virtual ~Keystrokes() = default;
    Keystrokes(const Keystrokes &) = delete;
    Keystrokes &operator=(const Keystrokes &) = delete;

    // Whether keys can be sent at all on this desktop.
    [[nodiscard]] virtual bool available() const = 0;
    // Presses and releases Ctrl+V for the application that has the keyboard; false when the
    // keys couldn't be sent.
    virtual bool sendPaste() = 0;

    // This desktop's: XTest when the application runs on X11 (the xcb platform) and the display
    // has the extension, none otherwise. Made on first use.
    [[nodiscard]] static Keystrokes &system();

private:
    // The XTest sender for the display the application uses, or none when the build has no
    // XTest or the display lacks it.
    [[nodiscard]] static std::unique_ptr<Keystrokes> xtest();
};
