#include "views/look/WindowFrames.h"

#include "runtime/Settings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void WindowFrames::restore(QWidget *window, const QString &name)
{
    restore(window, name, nullptr);
}

void WindowFrames::restore(QWidget *window, const QString &name, const QWidget *over)
{
    const QByteArray saved = Settings::value(name).toByteArray();
    if (!saved.isEmpty() && window->restoreGeometry(saved))
        return;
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
    const QSize room = (screen->availableGeometry().size() - kFrameRoom).expandedTo(QSize(1, 1));
    window->resize(window->size().boundedTo(room));
}
