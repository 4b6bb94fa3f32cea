// The reference for the start benchmark: a Qt program that loads the same Qt libraries as the
// application and shows one window of the main window's size, and nothing else. It says so on
// standard error the moment the window is shown, the way the application's log line does.

#include <QApplication>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QSvgRenderer>
#include <QTimer>
#include <QVideoWidget>
#include <QWebChannel>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    // Each library is named here so the program really loads it, as the application does.
    [[maybe_unused]] const QMetaObject *loaded[] = {&QWebEngineView::staticMetaObject, &QMediaPlayer::staticMetaObject,
                                                    &QVideoWidget::staticMetaObject, &QSvgRenderer::staticMetaObject,
                                                    &QWebChannel::staticMetaObject};
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1240, 840);
    window.show();
    std::fputs("bare: window shown\n", stderr);
    std::fflush(stderr);
    // The benchmark ends it; alone, it ends by itself.
    QTimer::singleShot(30'000, &app, &QCoreApplication::quit);
    return app.exec();
}
