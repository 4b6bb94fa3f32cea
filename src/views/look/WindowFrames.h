#pragma once

#include <QString>

class QWidget;

// Window frames kept across runs under a window's autosave name in the settings.
class WindowFrames final
{
public:
    WindowFrames() = delete;

    // Puts the window where it was last left, or centres it on its screen when it never was.
    static void restore(QWidget *window, const QString &name);
    static void save(const QWidget *window, const QString &name);
    // Saves the window's frame also when the application quits while it shows: quitting
    // closes no window, so a frame saved only on closing would be lost.
    static void saveOnQuit(QWidget *window, const QString &name);
};
