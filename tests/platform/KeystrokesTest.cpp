#include "platform/Keystrokes.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Off an X11 display there is no display to type into: nothing is available and nothing is sent,
// so Insert Into leaves the pictures on the clipboard.
TEST(Keystrokes, OffAnX11DisplayNoKeysAreTyped)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Keystrokes &keys = Keystrokes::system();
    EXPECT_FALSE(keys.available());
    EXPECT_FALSE(keys.sendPaste());
    // The same one each time.
    EXPECT_EQ(&Keystrokes::system(), &keys);
}
