#include "app/AppDelegate.h"

#include "app/BrowserWindowController.h"
#include "app/FocusEdit.h"
#include "app/KeyMonitors.h"
#include "app/OpenedThings.h"
#include "clip/EngineText.h"
#include "engines/Engines.h"
#include "fetch/Actions.h"
#include "model/SearchModel.h"
#include "platform/FolderReveal.h"
#include "runtime/Hit.h"
#include "runtime/Keys.h"
#include "runtime/Log.h"
#include "runtime/Mine.h"
#include "runtime/Settings.h"
#include "saved/Bookmarks.h"
#include "views/bars/MineUI.h"
#include "views/engines/EnginesWindow.h"
#include "views/folders/LocalFoldersWindow.h"
#include "views/grid/FileMenu.h"
#include "views/look/Brand.h"
#include "views/look/FileChooser.h"
#include "views/look/PlainText.h"
#include "views/signin/EnginePages.h"
#include "views/signin/SignInWindow.h"
#include "views/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>

// The menu bar. On this desktop every window has its own bar, so the main window carries it;
// the delegate's items reach across windows (their keys work while the main window is open),
// while the editing, history and closing items belong to the main window alone: the browser
// window answers those keys for itself.

namespace {
constexpr Qt::ShortcutContext kEverywhere = Qt::ApplicationShortcut;
constexpr Qt::ShortcutContext kMainWindow = Qt::WindowShortcut;

// The windows the user works with: shown, titled, not the engine pages' off-screen host.
QList<QWidget *> userWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->windowTitle().isEmpty() && !widget->testAttribute(Qt::WA_DontShowOnScreen)
            && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
            windows << widget;
    }
    return windows;
}

// Back from the task bar as it was: a maximised window comes back maximised.
void unminimise(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

void bringForward(QWidget *window)
{
    unminimise(window);
    window->raise();
    window->activateWindow();
}

// An engine's item: its name, and its note in brackets, brackets of the note's own and all
// ("Adobe Stock  (watermarked previews (1000))").
QString engineTitle(const EngineInfo &engine)
{
    if (engine.note.isEmpty())
        return engine.name;
    return engine.name + QStringLiteral("  (") + engine.note + u')';
}

QString pictureFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    patterns << QStringLiteral("*.pdf");
    patterns.removeDuplicates();
    return QStringLiteral("Pictures (%1)").arg(patterns.join(u' '));
}
} // namespace

QAction *AppDelegate::addItem(QMenu *menu, const QString &title, const char *name, const QKeySequence &key,
                              std::function<void()> run)
{
    QAction *action = menu->addAction(title);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(kEverywhere);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void AppDelegate::buildMenus()
{
    buildMenuBar();
    fillMenus();
}

void AppDelegate::buildMenuBar()
{
    if (m_menuBar)
        return;
    // Made in the window when there is one: moved into it afterwards, the bar and each of its
    // menus would take the window's face and style sheet a second time.
    m_menuBar = new QMenuBar(m_mainWindow);
    m_menuBar->setObjectName(QStringLiteral("mainMenu"));
    if (m_mainWindow)
        m_mainWindow->setMenuBar(m_menuBar);
    for (const QString &title : {QString::fromLatin1(kTitle), QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View")})
        m_menuBar->addMenu(title);
    m_engineMenu->setParent(m_menuBar, m_engineMenu->windowFlags());
    m_menuBar->addMenu(m_engineMenu);
    for (const QString &title : {QStringLiteral("Window"), QStringLiteral("Help")})
        m_menuBar->addMenu(title);
}

void AppDelegate::fillMenus()
{
    if (m_menusFilled || !m_menuBar)
        return;
    m_menusFilled = true;
    const QList<QAction *> titles = m_menuBar->actions();
    buildApplicationMenu(titles[0]->menu());
    buildFileMenu(titles[1]->menu());
    buildEditMenu(titles[2]->menu());
    buildViewMenu(titles[3]->menu());
    // The Engines menu is filled each time it opens.
    buildWindowMenu(titles[5]->menu());
    addItem(titles[6]->menu(), QStringLiteral("Show the Log"), "showLog", {}, [this] { showLog(); });
    for (QMenu *each : m_menuBar->findChildren<QMenu *>())
        Brand::dressMenu(each);
}

void AppDelegate::buildApplicationMenu(QMenu *menu)
{
    addItem(menu, QStringLiteral("About Mirvo Media"), "orderFrontStandardAboutPanel", {}, [this] {
        QMessageBox::about(m_mainWindow, QStringLiteral("About Mirvo Media"),
                           QStringLiteral("Mirvo Media searches the web and your own pictures by picture or by words."));
    });
    menu->addSeparator();
    addItem(menu, QStringLiteral("Sign In…"), "showSignIn", {}, [this] { showSignIn(); });
    addItem(menu, QStringLiteral("Pictures on This Computer…"), "showLocalFolders", {},
            [] { LocalFoldersWindow::shared().showWindow(); });
    // The title's language is chosen once, here; a later change shows after a restart.
    addItem(menu, EngineText::pick(QStringLiteral("Engines and Downloads…"), QStringLiteral("المحركات والتنزيلات…")),
            "showEngines", {}, [] { EnginesWindow::shared().show(); });
    menu->addSeparator();
    // The other desktop's Services submenu, Hide Others and Show All have nothing to act on
    // here, so they are left out rather than shown disabled.
    addItem(menu, QStringLiteral("Hide Mirvo Media"), "hide", QKeySequence(Qt::CTRL | Qt::Key_H), [] {
        for (QWidget *window : userWindows())
            window->showMinimized();
    });
    menu->addSeparator();
    addItem(menu, QStringLiteral("Quit Mirvo Media"), "terminate", QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });
}

void AppDelegate::buildFileMenu(QMenu *menu)
{
    addItem(menu, QStringLiteral("New Search"), "goHome", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { goHome(); });
    addItem(menu, QStringLiteral("Open Picture…"), "openPicture", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { openPicture(); });
    addItem(menu, QStringLiteral("Search the Clipboard"), "searchClipboard", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
            [this] { searchClipboard(); });
    // The file commands of the selected result (else the first picked one), made as it opens.
    QMenu *result = menu->addMenu(QStringLiteral("Selected Result"));
    result->setObjectName(QStringLiteral("selectedResult"));
    connect(result, &QMenu::aboutToShow, this, [this, result] { fillResultMenu(result); });
    menu->addSeparator();
    // The browser window opens its own tabs with this key.
    addItem(menu, QStringLiteral("New Browser Tab"), "newBrowserTab", Keys::newBrowserTab, [this] { newBrowserTab(); })
        ->setShortcutContext(kMainWindow);
    addItem(menu, QStringLiteral("New Browser Window"), "newBrowserWindow", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
            [this] { newBrowserWindow(); });
    menu->addSeparator();
    addItem(menu, QStringLiteral("Close"), "performClose", QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    })->setShortcutContext(kMainWindow);
}

Hit *AppDelegate::menuResult() const
{
    if (const std::optional<int> selected = m_model.selected()) {
        if (Hit *hit = m_model.byID(*selected))
            return hit;
    }
    const QList<Hit *> picked = m_model.pickedHits();
    return picked.isEmpty() ? nullptr : picked.first();
}

void AppDelegate::fillResultMenu(QMenu *menu)
{
    menu->clear();
    FileMenu::fill(menu, m_model, menuResult());
}

void AppDelegate::buildEditMenu(QMenu *menu)
{
    const auto edit = [this, menu](const QString &title, const char *name, const QKeySequence &key, std::function<void()> run) {
        addItem(menu, title, name, key, std::move(run))->setShortcutContext(kMainWindow);
    };
    using Command = FocusEdit::Command;
    // Each goes to the focus first. Outside a text field, Undo takes back the last file action
    // (trash, move, copy) as Ctrl+Z does; Copy copies the selected result only while the results
    // are what the window shows and the keyboard is in it, and Paste searches only there or on a
    // start page.
    edit(QStringLiteral("Undo"), "undo", Keys::undo, [this] {
        if (!FocusEdit::run(Command::undo))
            m_model.undo();
    });
    edit(QStringLiteral("Redo"), "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { FocusEdit::run(Command::redo); });
    menu->addSeparator();
    edit(QStringLiteral("Cut"), "cut", QKeySequence(Qt::CTRL | Qt::Key_X), [] { FocusEdit::run(Command::cut); });
    edit(QStringLiteral("Copy"), "copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
        if (!FocusEdit::run(Command::copy) && m_monitors->onResults())
            copy();
    });
    edit(QStringLiteral("Paste"), "paste", Keys::paste, [this] {
        if (!FocusEdit::run(Command::paste) && m_monitors->pasteSearches())
            paste();
    });
    edit(QStringLiteral("Select All"), "selectAll", Keys::selectAll, [] { FocusEdit::run(Command::selectAll); });
    menu->addSeparator();
    addItem(menu, QStringLiteral("Pick Several Results"), "toggleSelecting", {}, [this] { toggleSelecting(); });
}

void AppDelegate::buildViewMenu(QMenu *menu)
{
    addItem(menu, QStringLiteral("Back"), "goBack", Keys::back, [this] { goBack(); })
        ->setShortcutContext(kMainWindow);
    addItem(menu, QStringLiteral("Forward"), "goForward", Keys::forward, [this] { goForward(); })
        ->setShortcutContext(kMainWindow);
    addItem(menu, QStringLiteral("Home"), "goHome", Keys::home, [this] { goHome(); });
    addItem(menu, QStringLiteral("Bookmark the Selected Result"), "toggleBookmark", QKeySequence(Qt::CTRL | Qt::Key_D),
            [this] { toggleBookmark(); });
    addItem(menu, QStringLiteral("Show Bookmarks"), "showBookmarks", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
            [this] { showBookmarks(); });
    addItem(menu, QStringLiteral("Search Again / Reload"), "refresh", Keys::refresh, [this] { refresh(); })
        ->setShortcutContext(kMainWindow);
    addItem(menu, QStringLiteral("Reels"), "openReels", Keys::reels, [this] { openReels(); });
    menu->addSeparator();
    addItem(menu, QStringLiteral("Find Duplicates on This Computer"), "duplicatesOnMac", {}, [this] { duplicatesOnMac(); });
    addItem(menu, QStringLiteral("Find Duplicates in These Results"), "duplicatesHere", {}, [this] { duplicatesHere(); });
    menu->addSeparator();
    addItem(menu, QStringLiteral("Show Everything (more pages from every engine)"), "toggleMore", {}, [this] { toggleMore(); });
    QMenu *sizes = menu->addMenu(QStringLiteral("Size on Pictures"));
    const struct {
        const char *title;
        const char *unit;
    } units[] = {{"Megabytes and Megapixels", ""}, {"Megapixels", "mp"}, {"Megabytes", "mb"}};
    for (const auto &unit : units) {
        const QString value = QString::fromLatin1(unit.unit);
        addItem(sizes, QString::fromLatin1(unit.title), "setSizeUnit", {}, [this, value] { setSizeUnit(value); })->setData(value);
    }
    menu->addSeparator();
    addItem(menu, QStringLiteral("Engine Pages"), "showEnginePages", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E),
            [this] { showEnginePages(); });
    addItem(menu, QStringLiteral("Pictures on This Computer (folders, index)"), "showLocalFolders",
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), [] { LocalFoldersWindow::shared().showWindow(); });
    addItem(menu, QStringLiteral("Browser"), "newBrowserTab", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), [this] { newBrowserTab(); });
}

void AppDelegate::buildWindowMenu(QMenu *menu)
{
    addItem(menu, QStringLiteral("Minimize"), "performMiniaturize", QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget *window = QApplication::activeWindow())
            window->showMinimized();
    });
    addItem(menu, QStringLiteral("Zoom"), "performZoom", {}, [] {
        if (QWidget *window = QApplication::activeWindow())
            window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
    menu->addSeparator();
    addItem(menu, QString::fromLatin1(kTitle), "showMainWindow", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { showMainWindow(); });
    // Every window of the application comes up, the minimised ones too (Hide minimises them
    // all, and this brings them back), with the one in use, else the main window, on top.
    addItem(menu, QStringLiteral("Bring All to Front"), "arrangeInFront", {}, [this] {
        QWidget *front = QApplication::activeWindow();
        const QList<QWidget *> windows = userWindows();
        if (!front && windows.contains(m_mainWindow))
            front = m_mainWindow;
        for (QWidget *window : windows) {
            unminimise(window);
            window->raise();
        }
        if (front)
            bringForward(front);
    });
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { listWindows(menu); });
}

// The open windows below the Window menu's own items, the active one checked. The main window
// has its item above ("Mirvo Media", Ctrl+0), so it isn't listed a second time.
void AppDelegate::listWindows(QMenu *menu)
{
    qDeleteAll(m_windowItems);
    m_windowItems.clear();
    for (QAction *each : menu->actions()) {
        if (each->objectName() == u"showMainWindow") {
            each->setCheckable(true);
            each->setChecked(m_mainWindow && m_mainWindow == QApplication::activeWindow());
        }
    }
    QList<QWidget *> windows = userWindows();
    windows.removeAll(m_mainWindow);
    if (windows.isEmpty())
        return;
    m_windowItems << menu->addSeparator();
    for (QWidget *window : std::as_const(windows)) {
        // The title as the window shows it: its own may hold the marks a title reads.
        const QString title = window->windowHandle() ? window->windowHandle()->title() : window->windowTitle();
        QAction *item = menu->addAction(PlainText::menuItem(title));
        item->setCheckable(true);
        item->setChecked(window == QApplication::activeWindow());
        connect(item, &QAction::triggered, this, [target = QPointer<QWidget>(window)] {
            if (target)
                bringForward(target);
        });
        m_windowItems << item;
    }
}

void AppDelegate::menuNeedsUpdate(QMenu *menu)
{
    if (menu != m_engineMenu)
        return;
    menu->clear();
    qDeleteAll(menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));

    const struct {
        const char *title;
        bool EngineInfo::*in;
    } groups[] = {{"Picture searches", &EngineInfo::photo}, {"Word searches", &EngineInfo::words}, {"Video searches", &EngineInfo::videos}};
    const QSet<QString> &off = m_model.off();
    for (const auto &group : groups) {
        QList<EngineInfo> engines;
        for (const EngineInfo &engine : Engines::all()) {
            if (engine.*group.in)
                engines << engine;
        }
        if (engines.isEmpty())
            continue;
        menu->addAction(QString::fromLatin1(group.title))->setEnabled(false);
        for (const EngineInfo &engine : std::as_const(engines)) {
            QAction *item = menu->addAction(PlainText::menuItem(engineTitle(engine)));
            item->setObjectName(QStringLiteral("toggleEngine"));
            item->setCheckable(true);
            item->setChecked(!off.contains(engine.key));
            item->setData(engine.key);
            connect(item, &QAction::triggered, this, [this, key = engine.key] { toggleEngine(key); });
        }
        menu->addSeparator();
    }
    QAction *more = addItem(menu, QStringLiteral("Show Everything (more pages from every engine)"), "toggleMore", {},
                            [this] { toggleMore(); });
    more->setCheckable(true);
    more->setChecked(m_model.more());
    addItem(menu, QStringLiteral("Add Your Own Engine…"), "addMineEngine", {}, [this] { MineUI::add(m_model, m_mainWindow); });
    const QList<EngineInfo> mine = Mine::load();
    if (!mine.isEmpty()) {
        // A submenu's title is its item's text here, so "Remove" names only the object.
        QMenu *remove = menu->addMenu(QStringLiteral("Remove Your Own Engine"));
        remove->setObjectName(QStringLiteral("Remove"));
        Brand::dressMenu(remove);
        for (const EngineInfo &engine : mine)
            addItem(remove, PlainText::menuItem(engine.name), "removeMineEngine", {},
                    [this, key = engine.key] { MineUI::remove(m_model, key); })
                ->setData(engine.key);
    }
    menu->addSeparator();
    addItem(menu, QStringLiteral("Sign In…"), "showSignIn", {}, [this] { showSignIn(); });
}

void AppDelegate::showSignIn()
{
    SignInWindow::showWindow();
}

void AppDelegate::goHome()
{
    showMain();
    // The home feed is where Home goes, from whatever the fonts page was opened over: the switch
    // to Photos starts nothing of its own that the feed would replace.
    if (m_model.mode() == u"fonts")
        m_model.setModeQuietly(QStringLiteral("photos"));
    m_model.showHome();
}

void AppDelegate::openPicture()
{
    showMain();
    QFileDialog dialog(m_mainWindow, QString::fromLatin1(kOpenPictureMessage));
    dialog.setObjectName(QStringLiteral("openPicture"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(pictureFilter());
    FileChooser::prepare(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QFile file(dialog.selectedFiles().first());
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_model.searchPhoto(file.readAll());
}

void AppDelegate::searchClipboard()
{
    showMain();
    m_model.take(OpenedThings::readClipboard(true));
}

void AppDelegate::newBrowserTab()
{
    BrowserWindowController::open(QUrl(), false);
}

void AppDelegate::newBrowserWindow()
{
    BrowserWindowController::open(QUrl(), true);
}

void AppDelegate::paste()
{
    m_model.take(OpenedThings::readClipboard(true));
}

void AppDelegate::copy()
{
    const std::optional<int> selected = m_model.selected();
    Hit *hit = selected ? m_model.byID(*selected) : nullptr;
    if (!hit)
        return;
    if (hit->kind == HitKind::video)
        Actions::copyLink(hit);
    else
        Actions::copy(hit);
}

void AppDelegate::toggleSelecting()
{
    // Turning it off also lets the picks go.
    m_model.setSelecting(!m_model.selecting());
}

void AppDelegate::goBack()
{
    m_model.back();
}

void AppDelegate::goForward()
{
    m_model.forward();
}

void AppDelegate::toggleBookmark()
{
    const std::optional<int> selected = m_model.selected();
    if (const Hit *hit = selected ? m_model.byID(*selected) : nullptr)
        Bookmarks::shared().toggle(*hit);
}

void AppDelegate::showBookmarks()
{
    showMain();
    m_model.showBookmarks();
}

void AppDelegate::refresh()
{
    m_model.reload();
}

void AppDelegate::openReels()
{
    showMain();
    m_model.openReels(nullptr);
}

void AppDelegate::duplicatesOnMac()
{
    showMain();
    m_model.findDuplicatesOnMac();
}

void AppDelegate::duplicatesHere()
{
    m_model.groupDuplicates();
}

void AppDelegate::toggleMore()
{
    m_model.setMore(!m_model.more());
}

void AppDelegate::setSizeUnit(const QVariant &unit)
{
    Settings::setValue(QStringLiteral("sizeUnit"), unit.typeId() == QMetaType::QString ? unit.toString() : QString());
    // Every tile redraws its size badge at once.
    for (Hit *hit : m_model.hits())
        emit hit->changed();
    m_model.rebuild();
}

void AppDelegate::showEnginePages()
{
    EnginePages &pages = EnginePages::shared();
    pages.setStates([model = &m_model] { return model->states(); });
    pages.show();
}

void AppDelegate::showMainWindow()
{
    showMain();
}

void AppDelegate::showLog()
{
    const QString path = Log::url();
    // Where nothing opens it, the user still learns where the log is.
    FolderReveal::showItems({QUrl::fromLocalFile(path)}, [model = &m_model, path](bool shown) {
        if (!shown)
            model->setNotice(QStringLiteral("Show the Log: nothing opened %1.").arg(path));
    });
}

void AppDelegate::toggleEngine(const QVariant &key)
{
    if (key.typeId() != QMetaType::QString)
        return;
    QSet<QString> off = m_model.off();
    if (!off.remove(key.toString()))
        off.insert(key.toString());
    m_model.setOff(off);
}
