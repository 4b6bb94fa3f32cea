#include "app/AppDelegate.h"

#include "app/BrowserWindowController.h"
#include "app/KeyMonitors.h"
#include "app/OpenedThings.h"
#include "app/ResultParts.h"
#include "app/ServiceProvider.h"
#include "clip/ClipPass.h"
#include "clip/PhotoEngine.h"
#include "fonts/FontLibrary.h"
#include "local/LocalLibrary.h"
#include "local/Nuvarra.h"
#include "model/SearchModel.h"
#include "platform/FirstFrame.h"
#include "platform/WarmUp.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/Log.h"
#include "runtime/SignIn.h"
#include "runtime/WebSearch.h"
#include "views/fonts/FontsView.h"
#include "views/grid/FilePanelsUI.h"
#include "views/grid/SelectionBar.h"
#include "views/look/Brand.h"
#include "views/look/MainUI.h"
#include "views/look/Slot.h"
#include "views/look/WindowFrames.h"
#include "views/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDBusConnection>
#include <QEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QThreadPool>

#include <algorithm>

namespace {
// A menu's items in order with their keys in Qt's portable spelling, a submenu's in brackets.
QString describe(const QMenu *menu)
{
    QStringList items;
    for (const QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        QString text = item->text();
        if (!item->shortcut().isEmpty())
            text += QStringLiteral(" (") + item->shortcut().toString(QKeySequence::PortableText) + u')';
        if (item->menu() && !item->menu()->isEmpty())
            text += QStringLiteral(" [") + describe(item->menu()) + u']';
        items << text;
    }
    return items.join(QStringLiteral(", "));
}
} // namespace

AppDelegate::AppDelegate(SearchModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_engineMenu(new QMenu(QStringLiteral("Engines")))
    , m_services(new ServiceProvider(*this, this))
    , m_monitors(new KeyMonitors(model, [this]() -> QWidget * { return m_mainWindow; }, this))
{
    BrowserWindowController::connectViews();
    m_engineMenu->setObjectName(QStringLiteral("engineMenu"));
    connect(m_engineMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_engineMenu); });
    m_busCallWait.setSingleShot(true);
    m_busCallWait.setInterval(kBusCallWaitMs);
    connect(&m_busCallWait, &QTimer::timeout, this, [this] {
        Log::write(QStringLiteral("launch: home feed"));
        m_model.showHome();
    });
    m_indexUpdate.setSingleShot(true);
    m_indexUpdate.setInterval(kIndexUpdateDelayMs);
    connect(&m_indexUpdate, &QTimer::timeout, this, [] { LocalLibrary::shared().update(); });
    m_drawingWait.setSingleShot(true);
    m_drawingWait.setInterval(kDrawingWaitMs);
    connect(&m_drawingWait, &QTimer::timeout, this, &AppDelegate::drawn);
}

AppDelegate::~AppDelegate()
{
    if (m_launched)
        BrowserWindowController::showMain = nullptr;
    // The main window carries the menu bar once it has one, and the bar the Engines menu.
    delete m_mainWindow;
    delete m_menuBar;
    delete m_engineMenu;
}

AppDelegate &AppDelegate::shared()
{
    static auto *delegate = new AppDelegate(SearchModel::shared());
    return *delegate;
}

MainWindow *AppDelegate::mainWindow() const
{
    return m_mainWindow;
}

QMenuBar *AppDelegate::menuBar() const
{
    return m_menuBar;
}

QMenu *AppDelegate::engineMenu() const
{
    return m_engineMenu;
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launching || m_launched)
        return;
    m_launching = true;
    // Closing the last window leaves the application running with its entry on the bus.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate, Qt::UniqueConnection);
    BrowserWindowController::showMain = [this] { showMain(); };

    // The entry registered them already; a second registration changes nothing.
    Brand::registerFonts();
    // No start stays in This Computer: the home feed leaves it, and so does what was opened,
    // which is searched on the web. Left before the window is drawn, its first frame lights
    // the tab the start shows rather than the kept one.
    m_model.leaveLocal();
    buildMainBars();
    // The bar's titles now; what the menus hold once the window has been drawn.
    buildMenuBar();
    // Placed, with a platform window, the window's picture is made ready on other threads
    // while the rest gets ready to show.
    if (!m_mainPlaced)
        placeMain();
    m_mainWindow->winId();
    std::optional<FirstFrame> frame(std::in_place, m_mainWindow->backingStore(), m_mainWindow->size());
    QStringList menus;
    for (const QAction *item : m_menuBar->actions())
        menus << item->text();
    Log::write(QStringLiteral("launch: menus ") + menus.join(QStringLiteral(", ")));

    const QDBusConnection bus = m_bus.value_or(QDBusConnection::sessionBus());
    if (m_services->publish(bus))
        Log::write(QStringLiteral("launch: offered on the session bus as ") + ServiceProvider::busName());
    else
        Log::write(QStringLiteral("launch: not offered on the session bus: ")
                   + (bus.isConnected() ? QStringLiteral("another program holds the name") : QStringLiteral("there is no session bus")));

    // The window first, with its bars over an empty content area: the rest of it, and all that
    // can wait, is made once it has been drawn. It is styled and laid out here rather than in
    // showing it, while its picture gets ready.
    m_mainWindow->ensurePolished();
    if (QLayout *layout = m_mainWindow->layout())
        layout->activate();
    frame.reset();
    presentMain();
    Log::write(QStringLiteral("launch: main window \"%1\" %2x%3")
                   .arg(m_mainWindow->windowTitle())
                   .arg(m_mainWindow->width())
                   .arg(m_mainWindow->height() - (m_menuBar ? m_menuBar->sizeHint().height() : 0)));
    // The rest waits until the window has been drawn once, so the user sees it at once.
    afterDrawing([this] {
        Log::write(QStringLiteral("launch: main window drawn"));
        finishLaunching();
    });
}

void AppDelegate::afterDrawing(std::function<void()> then)
{
    m_afterDrawing = std::move(then);
    m_drawingSeen = false;
    m_drawingWait.start();
    m_mainWindow->update();
}

void AppDelegate::drawn()
{
    m_drawingWait.stop();
    if (const std::function<void()> then = std::exchange(m_afterDrawing, nullptr))
        then();
}

void AppDelegate::finishLaunching()
{
    if (m_launched || !m_launching)
        return;
    // The first window needs no picture plugin; nearly everything after it does.
    QThreadPool::globalInstance()->start(&WarmUp::loadPicturePlugins);
    fillMenus();
    // What each menu holds, with its keys, so a log shows what the user was offered.
    for (const QAction *item : m_menuBar->actions()) {
        if (item->menu() && !item->menu()->isEmpty())
            Log::write(QStringLiteral("launch: menu ") + item->text() + QStringLiteral(": ") + describe(item->menu()));
    }
    completeMain();
    // Every engine's hidden page lives in this window, so it stands before any search can start.
    EngineHost::shared();
    // The end of an indexing run rebuilds the local results shown and starts the CLIP pass.
    m_model.follow(LocalLibrary::shared());
    ClipPass::shared().follow(LocalLibrary::shared());
    PhotoEngine::shared().prepare();
    installPasteKey();
    // The first indexing run is left to the first local search.
    if (LocalLibrary::shared().lastUpdate()) {
        m_indexUpdate.start();
        Log::write(QStringLiteral("launch: local index update in %1 s").arg(kIndexUpdateDelayMs / 1000));
    }
    m_launched = true;
    // The first engine page starts the web engine, which keeps the application busy for a good
    // moment: the engines wait until the window has drawn what the home feed keeps.
    WebSearch::shared().setHeld(true);

    if (m_pending.isEmpty() && opening()) {
        // A file opened meanwhile is still being read: it is searched once it has been, and
        // the home feed shows only when it turns out to hold nothing.
        Log::write(QStringLiteral("launch: reading what was opened"));
        m_homeWaits = true;
    } else if (m_pending.isEmpty() && m_services->published() && m_startedByBus) {
        // The bus started the program for a call it holds until the name is taken: an opened
        // file should not first start the home feed and then replace it.
        Log::write(QStringLiteral("launch: started by the session bus, waiting for its call"));
        m_busCallWait.start();
    } else if (m_pending.isEmpty()) {
        Log::write(QStringLiteral("launch: home feed"));
        m_model.showHome();
    } else {
        Log::write(QStringLiteral("launch: searching %1 opened meanwhile").arg(m_pending.size()));
        for (const Clipboard::Thing &thing : std::as_const(m_pending))
            m_model.take(thing);
    }
    m_pending.clear();
    // What the window queued for its new parts goes first (parts to show, slots to fill,
    // layouts to redo): the frame that stays while the web engine starts is the settled one.
    QCoreApplication::sendPostedEvents();
    afterDrawing([this] { startWeb(); });
}

void AppDelegate::startWeb()
{
    SignIn::shared().refresh();
    WebSearch::shared().setHeld(false);
}

void AppDelegate::busCalled(bool searching)
{
    if (!m_busCallWait.isActive())
        return;
    m_busCallWait.stop();
    if (!searching) {
        Log::write(QStringLiteral("launch: home feed"));
        m_model.showHome();
    }
}

void AppDelegate::applicationShouldHandleReopen()
{
    showMain();
}

void AppDelegate::applicationWillTerminate()
{
    // A companion server we started ends with us rather than up to two seconds later.
    Nuvarra::stopShared();
    WebSearch::shared().cancel();
    saveFrame();
    Log::write(QStringLiteral("quit"));
}

namespace {

QCoro::Task<std::optional<Clipboard::Thing>> openedThing(QUrl address)
{
    auto reading = OpenedThings::thing(address);
    std::optional<Clipboard::Thing> thing = co_await reading;
    if (thing)
        Log::write(QStringLiteral("open: ") + address.toString());
    co_return thing;
}

QCoro::Task<std::optional<Clipboard::Thing>> somethingOf(QCoro::Task<Clipboard::Thing> reading)
{
    Clipboard::Thing thing = co_await reading;
    if (thing.kind == Clipboard::Thing::Kind::nothing)
        co_return std::nullopt;
    co_return thing;
}

} // namespace

void AppDelegate::open(const QList<QUrl> &addresses)
{
    // The rest of several opened at once is not searched.
    if (addresses.isEmpty()) {
        busCalled(false);
        return;
    }
    takeInTurn(openedThing(addresses.first()));
}

void AppDelegate::takeSelection()
{
    takeInTurn(somethingOf(OpenedThings::readSelection()));
}

bool AppDelegate::opening() const
{
    return m_taking || !m_opening.empty();
}

void AppDelegate::takeInTurn(QCoro::Task<std::optional<Clipboard::Thing>> reading)
{
    // Read at once, side by side; taken in the order they came.
    m_opening.push_back(std::move(reading));
    if (!m_taking)
        takeOpened(QPointer<AppDelegate>(this));
}

QCoro::Task<> AppDelegate::takeOpened(QPointer<AppDelegate> self)
{
    self->m_taking = true;
    while (self && !self->m_opening.empty()) {
        // Held here, not in the list: the reading outlives a delegate that goes meanwhile.
        QCoro::Task<std::optional<Clipboard::Thing>> reading = std::move(self->m_opening.front());
        self->m_opening.pop_front();
        const std::optional<Clipboard::Thing> thing = co_await reading;
        if (!self)
            co_return;
        // Only the bus can open something while launch waits for its call.
        self->busCalled(thing.has_value());
        if (thing) {
            self->m_homeWaits = false;
            self->take(*thing);
        } else if (self->m_homeWaits && self->m_opening.empty()) {
            self->m_homeWaits = false;
            Log::write(QStringLiteral("launch: home feed"));
            self->m_model.showHome();
        }
    }
    if (self)
        self->m_taking = false;
}

void AppDelegate::take(const Clipboard::Thing &thing)
{
    showMain();
    m_model.leaveLocal();
    if (m_launched)
        m_model.take(thing);
    else
        m_pending << thing;
}

MainWindow &AppDelegate::makeMain()
{
    buildMainBars();
    completeMain();
    if (!m_mainPlaced)
        placeMain();
    return *m_mainWindow;
}

void AppDelegate::buildMainBars()
{
    if (m_mainWindow)
        return;
    auto *window = new MainWindow(m_model, MainWindow::Parts::barsFirst);
    // Closing only hides the window, so its results are there when it comes back.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QString::fromLatin1(kTitle));
    window->installEventFilter(this);
    connect(&window->ui(), &MainUI::pictureFileWanted, this, &AppDelegate::openPicture);
    // The fonts page is made the first time the fonts show.
    window->fontsSlot()->setFiller([this](Slot &slot) {
        slot.box()->addWidget(new FontsView(FontLibrary::shared(), m_model, &slot));
    });
    fillTopBar(*window);
    m_mainWindow = window;
    m_mainObject = window;
}

void AppDelegate::completeMain()
{
    if (m_mainComplete)
        return;
    m_mainComplete = true;
    MainWindow &window = *m_mainWindow;
    window.completeParts();
    // The picking bar is made the first time it shows.
    window.selectionSlot()->setFiller([this](Slot &slot) { slot.box()->addWidget(new SelectionBar(m_model, &slot)); });
    ResultParts::install(window, m_model);
    fillSearchSlots(window);
    fillVideoSlots(window);
    FilePanelsUI::install();
}

void AppDelegate::placeMain()
{
    m_mainPlaced = true;
    if (m_menuBar)
        m_mainWindow->setMenuBar(m_menuBar);
    m_mainWindow->resize(kWidth, kHeight + (m_menuBar ? m_menuBar->sizeHint().height() : 0));
    WindowFrames::restore(m_mainWindow, QString::fromLatin1(kFrameName));
}

void AppDelegate::showMain()
{
    makeMain();
    presentMain();
}

void AppDelegate::showMainAway(QPoint at, QSize size)
{
    makeMain();
    if (!m_mainPlaced)
        placeMain();
    m_mainWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    m_mainWindow->setNarrowest(std::min(size.width(), MainWindow::kMinWidth));
    m_mainWindow->resize(size);
    m_mainWindow->move(at);
    m_mainWindow->show();
    m_mainWindow->lower();
}

void AppDelegate::presentMain()
{
    if (!m_mainPlaced)
        placeMain();
    if (m_mainWindow->isMinimized())
        m_mainWindow->showNormal();
    else
        m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void AppDelegate::installPasteKey()
{
    m_monitors->install();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as the object it was made as: while the window is being destroyed it is no longer
    // a MainWindow, and comparing with the QPointer<MainWindow> would cast it to one.
    const bool main = watched == m_mainObject;
    if (main && event->type() == QEvent::Paint && m_afterDrawing && !m_drawingSeen) {
        // What waited for this drawing goes on once it is done.
        m_drawingSeen = true;
        QTimer::singleShot(0, this, &AppDelegate::drawn);
    }
    if (main && event->type() == QEvent::Close)
        saveFrame();
    return QObject::eventFilter(watched, event);
}

void AppDelegate::saveFrame()
{
    if (m_mainWindow)
        WindowFrames::save(m_mainWindow, QString::fromLatin1(kFrameName));
}
