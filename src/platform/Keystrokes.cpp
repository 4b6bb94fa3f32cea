#include "platform/Keystrokes.h"

#include <QGuiApplication>

namespace {

// Where no program may type into another.
class NoKeystrokes final : public Keystrokes
{
public:
    [[nodiscard]] bool available() const override { return false; }
    bool sendPaste() override { return false; }
};

} // namespace

Keystrokes &Keystrokes::system()
{
    static const std::unique_ptr<Keystrokes> keys = []() -> std::unique_ptr<Keystrokes> {
        // Another platform (Wayland, off screen) has a display of its own, or none: an X11
        // connection opened beside it would type into some other screen.
        if (QGuiApplication::platformName() == u"xcb") {
            if (std::unique_ptr<Keystrokes> x = xtest())
                return x;
        }
        return std::make_unique<NoKeystrokes>();
    }();
    return *keys;
}
