// The reference for the start benchmark: a Qt program that loads the same Qt libraries as the
// application and shows one window of the main window's size, and nothing else. It says so on
// standard error the moment the window is first drawn, the way the application's log line does.

#include <QApplication>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QSvgRenderer>
#include <QTimer>
#include <QVideoWidget>
#include <QWebChannel>
#include <QWebEngineView>

#include <cstdio>
#include <iterator>

namespace {
class Window final : public QMainWindow
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMainWindow::paintEvent(event);
        if (m_drawn)
            return;
        m_drawn = true;
        // Said once this drawing is done, as the application says it.
        QTimer::singleShot(0, [] {
            std::fputs("bare: window drawn\n", stderr);
            std::fflush(stderr);
        });
    }

private:
    bool m_drawn = false;
};
} // namespace

int main(int argc, char **argv)
{
    // Each library is named here so the program really loads it, as the application does: the
    // names are read at run time, so neither the compiler nor the linker can leave one out.
    static const QMetaObject *const loaded[] = {&QWebEngineView::staticMetaObject, &QMediaPlayer::staticMetaObject,
                                                &QVideoWidget::staticMetaObject, &QSvgRenderer::staticMetaObject,
                                                &QWebChannel::staticMetaObject, &QNetworkAccessManager::staticMetaObject};
    for (const QMetaObject *const *each = loaded; each != std::end(loaded); ++each)
        if (*static_cast<const QMetaObject *const volatile *>(each) == nullptr)
            return 1;
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1240, 840);
    window.show();
    // The benchmark ends it; alone, it ends by itself.
    QTimer::singleShot(30'000, &app, &QCoreApplication::quit);
    return app.exec();
}
