#include "app/AppDelegate.h"
#include "app/OpenedThings.h"
#include "app/ServiceProvider.h"
#include "diagnostics/Modes.h"
#include "platform/QuitSignals.h"
#include "platform/WarmUp.h"
#include "video/MediaBackend.h"
#include "views/Brand.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTimer>

namespace {
// Hidden engine pages must keep their timers and lazy loading running like visible ones.
void keepPagesAwake()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char *flag : {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                             "--disable-backgrounding-occluded-windows"}) {
        if (!flags.contains(flag))
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
} // namespace

int main(int argc, char **argv)
{
    // The switches are read from the command line as it came, before Qt takes its own options out.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The font settings load while the application object is made.
    WarmUp warm;
    keepPagesAwake();
    MediaBackend::select();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Mirvo"));
    QCoreApplication::setApplicationName(QStringLiteral("Mirvo Media"));
    // Ties the windows to the desktop entry of the same name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ServiceProvider::kService));
    // The fonts and the picture plugins the window needs are made while the rest starts; the
    // faces are those the top bar is drawn in.
    warm.startWindowParts({Brand::font(13), Brand::font(13, QFont::Medium), Brand::font(13, QFont::Bold)});

    // The diagnostic modes draw with the application's faces too.
    Brand::registerFonts();
    if (const std::optional<Modes::Choice> choice = Modes::choose(arguments)) {
        // A mode ends the process by itself: nothing of the start may be left running then.
        warm.settle();
        Modes::run(*choice);
    }

    // One running copy: a second start hands its files and links to the first and ends.
    const QList<QUrl> opened = OpenedThings::addresses(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (ServiceProvider::handOver(QDBusConnection::sessionBus(), opened))
        return 0;

    QuitSignals::install();
    AppDelegate &delegate = AppDelegate::shared();
    // What the command line opens arrives before launch has finished, and waits for it.
    delegate.open(opened);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
