/*
 * Stores window geometry in the settings and puts it back. restore() tries the saved geometry
 * first, corrects it for a window that has since needed more room, and otherwise centres the
 * window. fitScreen() works on the size alone and reads no settings.
 */
#include "views/look/WindowFrames.h"

#include "runtime/Settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

void keepGrownOnScreen(QWidget *window, const QByteArray &saved)
{
    // A window that can't be made as small as the frame it saved (a later version asks more
    // room) grows to its least size from the frame's corner, now or when it shows: it is moved
    // back so that it grows into the screen, not past the edge, and no further than that.
    if (window->isMaximized() || window->isFullScreen())
        return;
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    // A plain window without a least size of its own restores the bytes, which shows the saved
    // frame as it was before this window's minimum could enlarge it.
    QWidget any(nullptr, Qt::Window);
    if (!any.restoreGeometry(saved))
        return;
    const QRect left = any.geometry();
    // The saved size already covers the least size both ways, so nothing grew.
    if (left.size().expandedTo(least) == left.size())
        return;
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect shown(left.topLeft(), left.size().expandedTo(least));
    // With the room's right edge at 1919, a frame saved from 1500 to 1799 that needs 600 would end
    // at 2099; it is moved back to end at 1919 and so starts at 1320. Left and top are settled
    // last, so a window larger than the room keeps its top left corner in reach.
    shown.moveRight(std::min(shown.right(), std::max(left.right(), room.right())));
    shown.moveBottom(std::min(shown.bottom(), std::max(left.bottom(), room.bottom())));
    shown.moveLeft(std::max(shown.left(), std::min(left.left(), room.left())));
    shown.moveTop(std::max(shown.top(), std::min(left.top(), room.top())));
    window->setGeometry(shown);
}

} // namespace

void WindowFrames::restore(QWidget *window, const QString &name)
{
    restore(window, name, nullptr);
}

void WindowFrames::restore(QWidget *window, const QString &name, const QWidget *over)
{
    const QByteArray saved = Settings::value(name).toByteArray();
    if (!saved.isEmpty() && window->restoreGeometry(saved)) {
        keepGrownOnScreen(window, saved);
        return;
    }
    QRect frame = window->frameGeometry();
    if (over && over->isVisible()) {
        frame.moveCenter(over->frameGeometry().center());
    } else {
        const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        frame.moveCenter(screen->availableGeometry().center());
    }
    window->move(frame.topLeft());
}

void WindowFrames::save(const QWidget *window, const QString &name)
{
    Settings::setValue(name, window->saveGeometry());
}

void WindowFrames::saveOnQuit(QWidget *window, const QString &name)
{
    // The window is the connection's context, so the handler goes away with it.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window, [window, name] {
        if (window->isVisible())
            save(window, name);
    });
}

void WindowFrames::fitScreen(QWidget *window)
{
    const QWidget *anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    const QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // An available area of 1920 by 1040 leaves 1904 by 992. The window is only ever made smaller,
    // and the room stays at least 1 by 1.
    const QSize room = (screen->availableGeometry().size() - kFrameRoom).expandedTo(QSize(1, 1));
    window->resize(window->size().boundedTo(room));
}
