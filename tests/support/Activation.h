#pragma once

// Bringing a window back to the front of the application in a test.

#include "support/WaitFor.h"

#include <QApplication>
#include <QWidget>

namespace test {

// Activates `window` and waits until it is the application's active window itself.
// QTest::qWaitForWindowActive counts a window active while a window transient for it (the
// preview over the main window) has the focus, so it may answer before keys go to `window`.
inline bool activate(QWidget *window, int ms = 20000)
{
    window->activateWindow();
    return waitFor([window] { return QApplication::activeWindow() == window; }, ms);
}

} // namespace test
