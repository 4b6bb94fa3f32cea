#include "app/AppDelegate.h"
#include "app/OpenedThings.h"
#include "app/ServiceProvider.h"
#include "clip/PhotoEngine.h"
#include "diagnostics/EngineTestDelegate.h"
#include "diagnostics/Modes.h"
#include "diagnostics/StartEnvironment.h"
#include "local/LocalLibrary.h"
#include "platform/PictureFormats.h"
#include "platform/PictureFormatsPlugin.h"
#include "platform/QuitSignals.h"
#include "platform/WarmUp.h"
#include "platform/WebSetup.h"
#include "runtime/Log.h"
#include "views/bars/BookmarksButton.h"
#include "views/bars/TopBar.h"
#include "views/engines/EngineWidgets.h"
#include "views/look/AppStyle.h"
#include "views/look/Brand.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QScreen>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {
#if defined(__ELF__)
// An executable's pre-initialisers run once every library is loaded and before any of their
// own start-up code, which for the web engine's libraries takes a good ten milliseconds: the
// font settings load meanwhile, on a thread that reads the environment (fontconfig, expat).
// The C library sets the environment up only in its own start-up code, after this: the
// thread is given the one the program was started with (the same array the C library takes
// later). Nothing may write the environment while that thread runs: main waits for it first.
// Only the C library is ready here, so this uses nothing else.
void startEarly(int, char **, char **environment)
{
    environ = environment;
    WarmUp::startFontSettings();
}
using EarlyStart = void (*)(int, char **, char **);
[[gnu::section(".preinit_array"), gnu::used]] constinit EarlyStart earlyStart = startEarly;
#endif
} // namespace

int main(int argc, char **argv)
{
    // The switches are read from the command line as it came, before Qt takes its own options out.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The environment is settled while no other thread runs: the font settings thread, when the
    // pre-initialisers started it, reads it too, so its work is done first. Where the program's
    // format has no pre-initialisers the font settings start only after this. Nothing writes the
    // environment afterwards.
    WarmUp::awaitFontSettingsIfStarted();
    StartEnvironment::settle();
    // So is the look, before any window or thread draws with it: the application's is dark, and
    // only a mode that draws windows into pictures may ask for the light one.
    const std::optional<Modes::Choice> choice = Modes::choose(arguments);
    // Asked for the usage or the version, it answers and ends: no display, window or bus needed.
    if (const std::optional<QString> told = choice ? std::nullopt : Modes::told(arguments)) {
        std::fputs(told->toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (choice)
        Brand::setScheme(EngineTestDelegate::scheme(choice->switch_, choice->args));
    PictureFormatsPlugin::setProblemLog(&Log::write);
    WarmUp warm;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The warm-up's threads measure text with the application's fonts: every way out, a second
    // start that hands over and ends among them, waits for them before the application object goes.
    const auto settleBeforeApp = qScopeGuard([&warm] { warm.settle(); });
    QApplication::setStyle(new AppStyle);
    QCoreApplication::setOrganizationName(QStringLiteral("Mirvo"));
    QCoreApplication::setApplicationName(QStringLiteral("Mirvo Media"));
    // Ties the windows to the desktop entry of the same name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ServiceProvider::kService));
    // All the application shows is in its own face, standard dialogs and tips too. A text field
    // lays out its text in this face the moment it is made, before it is given its own: any
    // other face here would be loaded only for that.
    // The names the views give the face are set up while no other thread resolves a font.
    Brand::nameFaces();
    const QFont face = Brand::font(13);
    QApplication::setFont(face);
    // And in its look: each window dresses itself, and this palette covers anything Qt
    // shows on its own (a standard dialog, a tip).
    QApplication::setPalette(Brand::palette());
    // The fonts, the painter's threads, the top bar's symbols and the list of the photo engine's
    // pieces the engines button shows are made while the rest starts.
    QList<Brand::Symbol> symbols = TopBar::symbolsShown() + BookmarksButton::symbolsShown();
    symbols << EnginesButton::symbolShown();
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    warm.startWindowParts(face, {[symbols, ratio] { Brand::drawAhead(symbols, ratio); },
                                 [] { static_cast<void>(PhotoEngine::defaultPieces()); }});

    if (choice) {
        // A mode ends the process by itself: nothing of the start may be left running then.
        warm.settle();
        // The diagnostic modes draw with the application's faces too.
        Brand::registerFonts();
        Modes::run(*choice);
    }

    // One running copy (per test home): a second start hands its files and links, or the
    // desktop entry's search of the selection, to the first and ends.
    const QStringList given = QCoreApplication::arguments().mid(1);
    const bool searchSelection = given.contains(QLatin1String(ServiceProvider::kSearchSelectionSwitch));
    const QList<QUrl> opened = OpenedThings::addresses(given, QDir::currentPath());
    const bool handed = searchSelection ? ServiceProvider::handOverAction(QDBusConnection::sessionBus(),
                                                                          QString::fromLatin1(ServiceProvider::kSearchSelection))
                                        : ServiceProvider::handOver(QDBusConnection::sessionBus(), opened);
    if (handed)
        return 0;

    QuitSignals::install();
    AppDelegate &delegate = AppDelegate::shared();
    delegate.setStartedByBus(StartEnvironment::startedByBus());
    // What the command line opens arrives before launch has finished, and waits for it.
    if (searchSelection) {
        delegate.takeSelection();
    } else {
        delegate.open(opened);
    }
    // Nothing above draws or measures text: the window's first text, and the application's own
    // faces, come once the font settings are in.
    WarmUp::awaitFontSettings();
    Brand::registerFonts();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    const int code = app.exec();
    // Nothing runs the index's work any more: closed, its file holds every row again, with no
    // write-ahead log left beside it.
    LocalLibrary::closeShared();
    // The pages first, then the profile (which writes its cookies out), while the web engine
    // still runs: it ends with the application object.
    WebSetup::release();
    return code;
}
