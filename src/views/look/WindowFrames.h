#pragma once

#include <QSize>
#include <QString>

class QWidget;

// Window frames kept across runs under a window's autosave name in the settings.
class WindowFrames final
{
public:
    WindowFrames() = delete;

    // What a window manager's frame may take: its borders and title bar, unknown until a
    // window shows.
    static constexpr QSize kFrameRoom{16, 48};

    // Puts the window where it was last left, or centres it on its screen when it never was.
    static void restore(QWidget *window, const QString &name);
    // The same, but a window never placed is centred over `over` when that is given and shows.
    static void restore(QWidget *window, const QString &name, const QWidget *over);
    static void save(const QWidget *window, const QString &name);
    // Saves the window's frame also when the application quits while it shows: quitting
    // closes no window, so a frame saved only on closing would be lost.
    static void saveOnQuit(QWidget *window, const QString &name);
    // Keeps a window that is about to open within the available area of the screen it opens on
    // (its parent's, else the primary one), with room for the window manager's frame; a dialog
    // then places itself inside that area.
    static void fitScreen(QWidget *window);
};
