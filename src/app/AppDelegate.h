#pragma once

#include "model/Clipboard.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>

class Hit;
class KeyMonitors;
class MainWindow;
class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class SearchModel;
class ServiceProvider;

// The desktop application: starts its services in a fixed order once the event loop runs,
// owns the one main window and the menu bar, keeps what is opened before launch has
// finished, and stops the running web search when the application quits. Closing the last
// window never quits. Main thread only; the process uses shared().
class AppDelegate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)
public:
    static constexpr int kWidth = 1240;
    static constexpr int kHeight = 840;
    static constexpr const char *kTitle = "Mirvo Media";
    static constexpr const char *kFrameName = "MirvoImagesMain";
    static constexpr int kIndexUpdateDelayMs = 20000;
    // The longest the launch waits for the main window to be drawn before it goes on (a
    // window that is never drawn: minimised, on another workspace).
    static constexpr int kDrawingWaitMs = 500;
    // How long a start by the session bus waits for the call that caused it before it shows
    // the home feed.
    static constexpr int kBusCallWaitMs = 3000;
    static constexpr const char *kOpenPictureMessage = "Choose a picture to search the web for";

    // A delegate over `model`; the process's own is shared(), over the shared model.
    explicit AppDelegate(SearchModel &model, QObject *parent = nullptr);
    ~AppDelegate() override;
    static AppDelegate &shared();

    [[nodiscard]] SearchModel &model() const { return m_model; }
    // The bus launch offers the entry on: the session bus unless another is set first.
    void setBus(const QDBusConnection &bus) { m_bus = bus; }

    // ---- What the platform calls (the application's life).
    // The launch order: fonts, leaving This Computer (no start stays in it), the main
    // window's bars, menus, the bus entry, the main window shown; once it has been drawn
    // (finishLaunching): the rest of the window, the engine host, the photo engine, the key
    // monitors, the index update, then the home feed or what was opened meanwhile; once that
    // has been drawn: the sign-in state and the engines.
    void applicationDidFinishLaunching();
    // The application was started again, or its launcher clicked: the main window.
    void applicationShouldHandleReopen();
    // The stop order: the running web search is cancelled and the window frame kept.
    void applicationWillTerminate();
    // Files and links the application is opened with; only the first is searched, at once
    // once launched, else after the launch order. A file is read off the main thread first
    // (a file that can't be read, or isn't a plain file of a picture's size, is passed over
    // without a word); what is opened is taken in the order it came.
    void open(const QList<QUrl> &addresses);
    // The same with the text the user has selected (else the clipboard); nothing usable is
    // passed over without a word.
    void takeSelection();
    // Whether something opened is still being read or waits to be taken.
    [[nodiscard]] bool opening() const;
    // Searches a picture, a link or words handed to the application, at once once launched,
    // else after the launch order.
    void take(const Clipboard::Thing &thing);
    // The bus entry was called (`searching`: with something to search). A start by the bus
    // shows the home feed only when the call that caused it searches nothing.
    void busCalled(bool searching);
    // Refills the Engines menu before it opens; other menus are left alone.
    void menuNeedsUpdate(QMenu *menu);

    // ---- Own operations.
    // Brings the main window forward, making it on first use.
    void showMain();
    // The main window for a drawing or a scenario: shown at `at` with `size`, behind the
    // others, never brought to the front nor given the keyboard. It is as wide as asked, also
    // below the width a user's window keeps at least.
    void showMainAway(QPoint at, QSize size);
    // The main window with all its parts, made on first use and not shown: the diagnostic
    // modes place it off screen before it ever shows.
    MainWindow &makeMain();
    // The window with its bars only (see MainWindow::Parts), not yet carrying the menu bar nor
    // sized and placed.
    void buildMainBars();
    // The rest of the window's parts and the views the application puts in them.
    void completeMain();
    // The menu bar on the window, and the window's size and place: where it was last left, or
    // its standard size centred.
    void placeMain();
    // Brings the window forward as it is, placed first if it never was.
    void presentMain();
    // The menu bar with every menu, item and key equivalent; the main window carries it.
    void buildMenus();
    // The menu bar with its menus' titles; their items come with `fillMenus`.
    void buildMenuBar();
    void fillMenus();
    // The application-wide key and wheel monitors.
    void installPasteKey();

    [[nodiscard]] MainWindow *mainWindow() const;
    [[nodiscard]] QMenuBar *menuBar() const;
    [[nodiscard]] QMenu *engineMenu() const;
    [[nodiscard]] const QList<Clipboard::Thing> &pending() const { return m_pending; }
    [[nodiscard]] bool launched() const { return m_launched; }
    // Whether the session bus started the program for a call it holds until the name is
    // taken. The program's entry learns it while it settles the environment.
    void setStartedByBus(bool startedByBus) { m_startedByBus = startedByBus; }
    [[nodiscard]] ServiceProvider &services() const { return *m_services; }
    [[nodiscard]] KeyMonitors &monitors() const { return *m_monitors; }
    // The update of the local index that launch schedules when the index was built before.
    [[nodiscard]] const QTimer &indexUpdate() const { return m_indexUpdate; }

    // ---- The menu actions that are the delegate's.
    void showSignIn();
    void goHome();
    void openPicture();
    void searchClipboard();
    void newBrowserTab();
    void newBrowserWindow();
    void paste();
    // The selected result: a video's link, any other's picture.
    void copy();
    void toggleSelecting();
    void goBack();
    void goForward();
    void toggleBookmark();
    void showBookmarks();
    void refresh();
    void openReels();
    void duplicatesOnMac();
    void duplicatesHere();
    void toggleMore();
    // `unit` is "", "mp" or "mb"; anything that isn't text stores "".
    void setSizeUnit(const QVariant &unit);
    void showEnginePages();
    void showMainWindow();
    void showLog();
    // `key` is an engine key; switches that engine off, or on again.
    void toggleEngine(const QVariant &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeInTurn(QCoro::Task<std::optional<Clipboard::Thing>> reading);
    static QCoro::Task<> takeOpened(QPointer<AppDelegate> self);
    // Runs `then` once the main window has been drawn next (or after kDrawingWaitMs).
    void afterDrawing(std::function<void()> then);
    void drawn();
    // The launch after the main window's first drawing: the rest of the window, the engine
    // host, the photo engine, the key monitors, the index update, then the home feed or what
    // was opened meanwhile, its engines held.
    void finishLaunching();
    // Once that has been drawn: the sign-in state and the held engines, which start the web
    // engine.
    void startWeb();
    QAction *addItem(QMenu *menu, const QString &title, const char *name, const QKeySequence &key,
                     std::function<void()> run);
    void buildApplicationMenu(QMenu *menu);
    void buildFileMenu(QMenu *menu);
    // The result the File menu's file commands are for: the selected one, else the first pick.
    [[nodiscard]] Hit *menuResult() const;
    void fillResultMenu(QMenu *menu);
    void buildEditMenu(QMenu *menu);
    void buildViewMenu(QMenu *menu);
    void buildWindowMenu(QMenu *menu);
    void listWindows(QMenu *menu);
    void saveFrame();
    // The photo-search engine's button and the bookmarks menu in the top bar.
    void fillTopBar(MainWindow &window);
    // The start pages and the engine chooser, in the window's places for them.
    void fillSearchSlots(MainWindow &window);
    // The video viewer and the reels pager over the results.
    void fillVideoSlots(MainWindow &window);

    SearchModel &m_model;
    QPointer<MainWindow> m_mainWindow;
    // The same window as a plain object, for the event filter.
    QPointer<QObject> m_mainObject;
    bool m_mainPlaced = false;
    bool m_mainComplete = false;
    bool m_menusFilled = false;
    QPointer<QMenu> m_engineMenu;
    QList<Clipboard::Thing> m_pending;
    // What was opened and is being read, in the order it came.
    std::deque<QCoro::Task<std::optional<Clipboard::Thing>>> m_opening;
    bool m_taking = false;
    // Launch left the home feed to what was still being read.
    bool m_homeWaits = false;
    bool m_launching = false;
    bool m_launched = false;
    bool m_startedByBus = false;
    std::optional<QDBusConnection> m_bus;
    ServiceProvider *m_services;
    KeyMonitors *m_monitors;
    QPointer<QMenuBar> m_menuBar;
    QList<QAction *> m_windowItems;
    QTimer m_indexUpdate;
    QTimer m_busCallWait;
    QTimer m_drawingWait;
    std::function<void()> m_afterDrawing;
    bool m_drawingSeen = false;
};
