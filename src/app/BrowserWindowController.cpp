/*
 * Runs the browser windows, each with a toolbar, a row of tabs and one web profile. open takes the
 * most recently active window of the wanted profile from a shared list, or makes one, adds a tab
 * and loads the address; the address field reaches the same loadIn through go and load. Signals of
 * a tab's view and page come back to update titles, address, buttons and full screen. Closing the
 * last tab closes the window, which then deletes itself. connectViews hands open to links and
 * players, so it has to run before they can use the browser.
 */
#include "app/BrowserWindowController.h"

#include "app/BrowserDownloads.h"
#include "app/BrowserPage.h"
#include "app/BrowserWebView.h"
#include "app/PagePicture.h"
#include "engines/Engines.h"
#include "model/SearchModel.h"
#include "platform/WebSetup.h"
#include "runtime/Hit.h"
#include "runtime/Keys.h"
#include "runtime/SignIn.h"
#include "video/PlayerWebView.h"
#include "views/look/Brand.h"
#include "views/look/BrowserLink.h"
#include "views/look/PlainText.h"
#include "views/look/WindowFrames.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>

#include <algorithm>

// While this is empty, showMainWindow does nothing.
std::function<void()> BrowserWindowController::showMain;

namespace {
constexpr int kMinWidth = 520;
constexpr int kMinHeight = 360;
constexpr int kAddressMinWidth = 360;
constexpr int kAddressMaxWidth = 1400;
constexpr int kSegmentWidth = 32;
constexpr int kSymbolPixels = 18;
constexpr qreal kDisabledOpacity = 0.3;
constexpr int kTabTextLength = 32;

// Built during static initialisation, so home and searchAddress must not be called from another
// file's static initialisers.
const QString kSearchHost = QStringLiteral("https://www.google.com");

// Oldest first; a window moves to the end when it becomes active.
QList<QPointer<BrowserWindowController>> &order()
{
    // The list does not own its windows: an entry turns null when its window is deleted, and
    // readers have to skip it.
    static QList<QPointer<BrowserWindowController>> windows;
    return windows;
}

void toFront(BrowserWindowController *window)
{
    // Removing before appending keeps each window in the list once: with A, B, C in it, activating
    // A gives B, C, A. Entries of deleted windows are swept out on the way.
    order().removeAll(window);
    order().removeAll(nullptr);
    order().append(window);
}

// A toolbar symbol in the look's text colour, and the same faded while its control is disabled:
// left to Qt, a disabled symbol becomes a grey of the style's own, the same on either look.
QIcon symbol(const QString &name, const QWidget *on)
{
    const qreal ratio = on->devicePixelRatioF();
    QColor dimmed = Brand::Look::text();
    dimmed.setAlphaF(kDisabledOpacity);
    QIcon icon;
    icon.addPixmap(Brand::symbol(name, Brand::Look::text(), kSymbolPixels, ratio), QIcon::Normal);
    icon.addPixmap(Brand::symbol(name, dimmed, kSymbolPixels, ratio), QIcon::Disabled);
    return icon;
}

// The page's title, else its host, else the browser's own.
QString titleOf(const QWebEngineView *view)
{
    const QString fallback = QString::fromLatin1(BrowserWindowController::kTitle);
    if (!view)
        return fallback;
    const QUrl url = view->url();
    // The last comparison below catches a title that is the address without its scheme:
    // RemoveScheme leaves "//host/a", and mid(2) cuts the slashes to give "host/a".
    const QString title = view->title();
    // The web engine names an untitled page by its address.
    const bool untitled = title.isEmpty() || title == url.toString() || title == url.toDisplayString()
                          || title == url.toString(QUrl::RemoveScheme).mid(2);
    if (!untitled)
        return title;
    // Pages such as about:blank have no host and get the browser's own title.
    return url.host().isEmpty() ? fallback : url.host();
}
} // namespace

QUrl BrowserWindowController::home()
{
    return QUrl(kSearchHost + QStringLiteral("/imghp?hl=en"));
}

QUrl BrowserWindowController::searchAddress(const QString &words)
{
    // The words are already encoded, and strict parsing takes the address as it is, where QUrl's
    // tolerant mode would try to correct it.
    return QUrl(kSearchHost + QStringLiteral("/search?q=") + Engines::enc(words), QUrl::StrictMode);
}

std::optional<QUrl> BrowserWindowController::addressFor(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.contains(QStringLiteral("://"))) {
        const QUrl url(text);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    } else if (text.contains(u'.') && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); })) {
        const QUrl url(QStringLiteral("https://") + text);
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    // A single word without a dot, such as localhost, ends here too; it loads as a site only with
    // its scheme typed in front.
    return searchAddress(text);
}

BrowserWindowController::BrowserWindowController(QWebEngineProfile *profile)
    : QWidget(nullptr, Qt::Window)
    , m_profile(profile)
    , m_toolbar(new QToolBar(this))
    , m_back(new QToolButton(this))
    , m_forward(new QToolButton(this))
    , m_address(new QLineEdit(this))
    , m_tabs(new QTabWidget(this))
    , m_leaveFullScreen(new QAction(this))
{
    // The window frees itself once closed, so a plain pointer to it must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(kTitle));
    Brand::dress(this);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kWidth, kHeight);
    // Done before the window has a tab, so that a download started by its very first page is
    // taken.
    BrowserDownloads::shared().watch(profile);

    buildToolbar();
    addShortcuts();

    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->tabBar()->setElideMode(Qt::ElideRight);
    auto *plus = new QToolButton(m_tabs);
    plus->setObjectName(QStringLiteral("newTab"));
    plus->setText(QStringLiteral("+"));
    plus->setToolTip(QStringLiteral("New Tab"));
    plus->setAutoRaise(true);
    connect(plus, &QToolButton::clicked, this, &BrowserWindowController::newWindowForTab);
    m_tabs->setCornerWidget(plus, Qt::TopRightCorner);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &BrowserWindowController::closeTab);
    // The first tab added becomes current by itself and the last one removed leaves none; both
    // arrive here, so showState must cope with having no tab.
    connect(m_tabs, &QTabWidget::currentChanged, this, &BrowserWindowController::showState);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabs, 1);
    // Comes after the minimum and default sizes are set, and uses the name under which closeEvent
    // saves.
    WindowFrames::restore(this, QString::fromLatin1(kFrameName));
}

void BrowserWindowController::buildToolbar()
{
    m_toolbar->setObjectName(QString::fromLatin1(kFrameName));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    // Back and forward sit together, as one control of two segments.
    auto *nav = new QWidget(m_toolbar);
    nav->setObjectName(QStringLiteral("nav"));
    nav->setAccessibleName(QStringLiteral("Back/Forward"));
    auto *navLayout = new QHBoxLayout(nav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(0);
    const struct {
        QToolButton *button;
        const char *symbol;
        const char *description;
        int segment;
    } segments[] = {{m_back, "chevron-left", "Back", 0}, {m_forward, "chevron-right", "Forward", 1}};
    for (const auto &segment : segments) {
        segment.button->setParent(nav);
        segment.button->setIcon(symbol(QString::fromLatin1(segment.symbol), this));
        segment.button->setToolTip(QString::fromLatin1(segment.description));
        segment.button->setAccessibleName(QString::fromLatin1(segment.description));
        segment.button->setFixedWidth(kSegmentWidth);
        segment.button->setAutoRaise(true);
        // Off until showNavigation finds that the shown page has somewhere to go.
        segment.button->setEnabled(false);
        // Copied into the lambda, because the segments array is gone by the time a button is
        // clicked.
        const int index = segment.segment;
        connect(segment.button, &QToolButton::clicked, this, [this, index] { navigate(index); });
        navLayout->addWidget(segment.button);
    }
    m_toolbar->addWidget(nav);

    // Makes an action that belongs to the window and calls one of its slots. The toolbar draws
    // icons only, so the label is carried by the action but not shown.
    const auto button = [this](const char *name, const char *symbolName, const char *label, const QString &tip,
                               void (BrowserWindowController::*slot)()) {
        auto *action = new QAction(symbol(QString::fromLatin1(symbolName), this), QString::fromLatin1(label), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // The key appears only in the tip here. addShortcuts gives it to an action of its own; set on
    // both, Qt would find it ambiguous and trigger neither.
    m_toolbar->addAction(button("reload", "arrow-clockwise", "Reload", QStringLiteral("Reload this page (%1)").arg(Keys::text(Keys::refresh)), &BrowserWindowController::refresh));

    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(QString::fromLatin1(kPlaceholder));
    m_address->setMinimumWidth(kAddressMinWidth);
    m_address->setMaximumWidth(kAddressMaxWidth);
    m_address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_address->setAccessibleName(QStringLiteral("Address"));
    connect(m_address, &QLineEdit::returnPressed, this, &BrowserWindowController::go);
    m_toolbar->addWidget(m_address);

    m_toolbar->addAction(button("search", "photo-badge-magnifyingglass", "Search Picture",
                                QStringLiteral("Search this page's main picture with Mirvo Media"), &BrowserWindowController::searchPagePicture));
    m_toolbar->addAction(button("results", "square-grid-2x2", "Results", QStringLiteral("Show the Mirvo Media results"),
                                &BrowserWindowController::showResults));
}

void BrowserWindowController::addShortcuts()
{
    const struct {
        QList<QKeySequence> keys;
        void (BrowserWindowController::*slot)();
    } shortcuts[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_L)}, &BrowserWindowController::focusAddress},
        {{Keys::refresh, QKeySequence(Qt::Key_F5)}, &BrowserWindowController::refresh},
        {{QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)}, &BrowserWindowController::goBack},
        {{QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::CTRL | Qt::Key_BracketRight)}, &BrowserWindowController::goForward},
        {{QKeySequence(Qt::CTRL | Qt::Key_T)}, &BrowserWindowController::newWindowForTab},
    };
    for (const auto &shortcut : shortcuts) {
        auto *action = new QAction(this);
        action->setShortcuts(shortcut.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, shortcut.slot);
        // A shortcut works only once its action belongs to a widget, and these actions stand in no
        // menu or toolbar.
        addAction(action);
    }
    auto *close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // The index is read when the key is pressed. With no tab it is -1, for which closeTab does
    // nothing.
    connect(close, &QAction::triggered, this, [this] { closeTab(m_tabs->currentIndex()); });
    addAction(close);
    // Escape leaves a page's full screen; otherwise it is the page's own key.
    m_leaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    m_leaveFullScreen->setEnabled(false);
    // Asks the page instead of changing the window here. The page answers with a request to turn
    // full screen off, and the handler in newTab then restores the window.
    connect(m_leaveFullScreen, &QAction::triggered, this, [this] {
        if (m_fullScreen)
            m_fullScreen->triggerPageAction(QWebEnginePage::ExitFullScreen);
    });
    addAction(m_leaveFullScreen);
}

void BrowserWindowController::connectViews()
{
    // The handlers hold no window; open looks for a fitting one each time it is called.
    BrowserLink::setOpener([](const QUrl &url, bool newWindow) { open(url, newWindow); });
    // A player's pop-up after a click opens as a tab of the browser.
    PlayerWebView::setBrowserOpener([](const QUrl &url) { open(url, false); });
    // YouTube refusing the current reel's video moves the reels on.
    PlayerWebView::setBlockedHandler([](Hit *hit) {
        // A refusal that comes late, for a reel the user has already left, must not skip the one
        // now showing.
        SearchModel &model = SearchModel::shared();
        if (hit && model.reelsAt() == hit->id())
            model.reelsBlocked(hit);
    });
}

BrowserWindowController *BrowserWindowController::open(const QUrl &url, bool newWindow, QWebEngineProfile *profile)
{
    QWebEngineProfile *wanted = profile ? profile : WebSetup::profile();
    BrowserWindowController *window = nullptr;
    if (!newWindow) {
        const QList<BrowserWindowController *> open = windows();
        // Goes backwards, from the window active last, and stops at the first with the wanted
        // profile. With A and C on one profile and B on another, in the order A, B, C, asking for
        // the first profile gives C and for the second gives B.
        for (auto it = open.crbegin(); it != open.crend() && !window; ++it) {
            if ((*it)->m_profile == wanted)
                window = *it;
        }
    }
    if (!window)
        window = new BrowserWindowController(wanted);
    BrowserWebView *view = window->newTab(true);
    window->show();
    window->raise();
    window->activateWindow();
    // Listed at once, without waiting for the activation event, which comes later or not at all if
    // the system keeps the focus elsewhere. A second call right after this one then finds the
    // window.
    toFront(window);
    window->loadIn(view, url.isEmpty() ? home() : url);
    // Without an address the home page loads while the field has the focus. showAddress leaves a
    // focused field alone, so words typed during the load are not overwritten.
    if (url.isEmpty())
        window->focusAddress();
    else
        view->setFocus();
    return window;
}

QList<BrowserWindowController *> BrowserWindowController::windows()
{
    // A separate list of the living windows, least recently active first, so a caller can go
    // through it while the shared order changes.
    QList<BrowserWindowController *> open;
    for (const QPointer<BrowserWindowController> &window : order()) {
        if (window)
            open.append(window);
    }
    return open;
}

void BrowserWindowController::showMainWindow()
{
    if (showMain)
        showMain();
}

BrowserWebView *BrowserWindowController::current() const
{
    // Null when the window has no tab, which callers have to check.
    return qobject_cast<BrowserWebView *>(m_tabs->currentWidget());
}

BrowserWebView *BrowserWindowController::tab(int index) const
{
    return qobject_cast<BrowserWebView *>(m_tabs->widget(index));
}

BrowserWebView *BrowserWindowController::addTab(const QUrl &url)
{
    BrowserWebView *view = newTab(true);
    // An empty address leaves the new tab blank, whereas open loads the home page for it.
    if (!url.isEmpty())
        loadIn(view, url);
    return view;
}

BrowserWebView *BrowserWindowController::newTab(bool show)
{
    // Made without a parent; addTab below gives it to the tab widget.
    auto *view = new BrowserWebView(m_profile);
    BrowserPage *page = view->browserPage();
    page->onPopUp = [this](QWebEnginePage::WebWindowType type) { return popUp(type); };
    const int index = m_tabs->addTab(view, QString::fromLatin1(kTitle));
    // A closed tab's view lives on until its deferred deletion and can still send signals, and
    // later it is gone. The handlers therefore check the guard and look up the index afresh, as
    // tabs can also be moved.
    const QPointer<BrowserWebView> guard(view);
    // Serves both signals, because titleOf falls back on the address when a page has no title. The
    // address field is shared by the tabs, so only the shown one writes to it.
    const auto update = [this, guard] {
        if (!guard)
            return;
        showTitle(guard);
        if (guard == current())
            showAddress(guard);
    };
    connect(view, &QWebEngineView::titleChanged, this, update);
    connect(view, &QWebEngineView::urlChanged, this, update);
    connect(view, &QWebEngineView::iconChanged, this, [this, guard](const QIcon &icon) {
        if (guard)
            m_tabs->setTabIcon(m_tabs->indexOf(guard), icon);
    });
    // The page turns these actions on and off as its history changes. A background tab's change is
    // left out here and read by showState once that tab is shown.
    for (const QWebEnginePage::WebAction action : {QWebEnginePage::Back, QWebEnginePage::Forward}) {
        connect(page->action(action), &QAction::changed, this, [this, guard] {
            if (guard && guard == current())
                showNavigation();
        });
    }
    // A page that closes its window closes its tab.
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this, guard] {
        if (guard)
            closeTab(m_tabs->indexOf(guard));
    });
    // A page's own full screen, such as a video's, fills the window; only the shown tab's.
    connect(page, &QWebEnginePage::fullScreenRequested, this, [this, guard](QWebEngineFullScreenRequest request) {
        // Turning full screen off is accepted from a hidden tab too: showState asks a page to
        // leave only after another tab has become current, so its answer comes from behind.
        if (!guard || (request.toggleOn() && guard != current())) {
            request.reject();
            return;
        }
        request.accept();
        setPageFullScreen(guard, request.toggleOn());
    });
    // A link that opened a tab only to download leaves no empty tab behind.
    connect(page, &BrowserPage::downloadTaken, this, [this, guard] {
        // An empty history means that nothing was ever shown in the tab. The count keeps the last
        // tab, since closing that would close the window.
        if (guard && guard->history()->count() == 0 && m_tabs->count() > 1)
            closeTab(m_tabs->indexOf(guard));
    });
    if (show)
        m_tabs->setCurrentIndex(index);
    return view;
}

// Anything but a background tab, so also a window or a dialog the page asks for, becomes a tab in
// front. It is made with this window's profile.
QWebEnginePage *BrowserWindowController::popUp(QWebEnginePage::WebWindowType type)
{
    // The web engine fills the new tab itself.
    return newTab(type != QWebEnginePage::WebBrowserBackgroundTab)->page();
}

void BrowserWindowController::loadIn(BrowserWebView *view, const QUrl &url)
{
    // Web and file: addresses, and those without a scheme, go to the view. Another scheme, such as
    // mailto:, goes to the system and the view keeps what it shows.
    if (!BrowserPage::isWebScheme(url.scheme()) && url.scheme().toLower() != u"file" && !url.scheme().isEmpty()) {
        BrowserPage::openOutside(url);
        return;
    }
    view->load(url);
}

void BrowserWindowController::closeTab(int index)
{
    BrowserWebView *view = tab(index);
    if (!view)
        return;
    // Restored here and not through the page, whose answer could come after its view is gone; the
    // toolbar and the tab bar would then stay hidden.
    if (view == m_fullScreen)
        setPageFullScreen(view, false);
    m_tabs->removeTab(index);
    view->stop();
    // removeTab takes the view out without deleting it. The deletion is deferred because this can
    // run inside a signal of the view's own page, as when the page closes its window.
    view->deleteLater();
    // closeEvent refreshes the sign-in itself, so only a window that stays open does it here.
    if (m_tabs->count() == 0)
        close();
    else
        refreshSignIn();
}

// The timer's context is the shared SignIn, not this window, so the refresh still happens when the
// window is deleted first.
void BrowserWindowController::refreshSignIn()
{
    // A sign-in made in the page shows once its cookies are read again.
    QTimer::singleShot(0, &SignIn::shared(), [] { SignIn::shared().refresh(); });
}

void BrowserWindowController::setPageFullScreen(BrowserWebView *view, bool on)
{
    if (on) {
        // Saved only on the way in: a further request while a page already has the window would
        // otherwise record full screen as the state to go back to.
        if (!m_fullScreen)
            m_stateBefore = windowState();
        m_fullScreen = view;
        setWindowState(windowState() | Qt::WindowFullScreen);
    } else if (view == m_fullScreen) {
        m_fullScreen = nullptr;
        // A maximised window is maximised again. The mask drops full screen even if the window was
        // in it before the page asked.
        setWindowState(m_stateBefore & ~Qt::WindowFullScreen);
    }
    // Follows m_fullScreen and not the argument, so a turn-off from a view that does not hold the
    // window leaves the bars as they are.
    m_toolbar->setVisible(!m_fullScreen);
    m_tabs->tabBar()->setVisible(!m_fullScreen);
    m_leaveFullScreen->setEnabled(m_fullScreen);
}

void BrowserWindowController::showState()
{
    // The page that had the window leaves full screen once another tab shows.
    if (m_fullScreen && m_fullScreen != current())
        m_fullScreen->triggerPageAction(QWebEnginePage::ExitFullScreen);
    // Null once the last tab is gone: the title falls back to the browser's own, the field is
    // cleared and both buttons go off.
    BrowserWebView *view = current();
    setWindowTitle(PlainText::windowTitle(titleOf(view)));
    // Replaces even text being typed, unlike showAddress, because that text belonged to the tab
    // just left.
    if (view)
        m_address->setText(view->url().isEmpty() ? QString() : view->url().toString());
    else
        m_address->clear();
    showNavigation();
}

void BrowserWindowController::showTitle(BrowserWebView *view)
{
    const QString title = titleOf(view);
    const int index = m_tabs->indexOf(view);
    // A view already taken out of the tabs has index -1. A title of 40 characters is cut to 31 and
    // an ellipsis, one of exactly 32 stays whole, and the tool tip keeps all of it.
    if (index >= 0) {
        // A page's title shows as it is: a tab reads "&" as the mark of a keyboard letter and
        // a help reads markup.
        m_tabs->setTabText(index, PlainText::menuItem(title.size() > kTabTextLength ? title.left(kTabTextLength - 1) + u'…' : title));
        m_tabs->setTabToolTip(index, PlainText::help(title));
    }
    if (view == current())
        setWindowTitle(PlainText::windowTitle(title));
}

void BrowserWindowController::showAddress(BrowserWebView *view)
{
    // What the user is typing stays until they go or leave the field.
    if (focusWidget() == m_address)
        return;
    // An empty text lets the field's placeholder show.
    m_address->setText(view->url().isEmpty() ? QString() : view->url().toString());
}

void BrowserWindowController::showNavigation()
{
    BrowserWebView *view = current();
    m_back->setEnabled(view && view->pageAction(QWebEnginePage::Back)->isEnabled());
    m_forward->setEnabled(view && view->pageAction(QWebEnginePage::Forward)->isEnabled());
}

void BrowserWindowController::navigate(int segment)
{
    // The numbers are those buildToolbar gives its segments: 0 is back and 1 is forward.
    if (segment == 0)
        goBack();
    else
        goForward();
}

void BrowserWindowController::refresh()
{
    if (BrowserWebView *view = current())
        view->reload();
}

void BrowserWindowController::goBack()
{
    if (BrowserWebView *view = current())
        view->back();
}

void BrowserWindowController::goForward()
{
    if (BrowserWebView *view = current())
        view->forward();
}

void BrowserWindowController::focusAddress()
{
    m_address->setFocus(Qt::ShortcutFocusReason);
    // With everything selected, the next key typed replaces the old address.
    m_address->selectAll();
}

void BrowserWindowController::go()
{
    const std::optional<QUrl> url = addressFor(m_address->text());
    if (!url)
        return;
    load(*url);
    // Once the field has lost the focus, showAddress may write to it again and follows the page,
    // through redirects for example.
    if (BrowserWebView *view = current())
        view->setFocus(Qt::OtherFocusReason);
}

void BrowserWindowController::load(const QUrl &url)
{
    // With no tab to load into, one is made and shown.
    BrowserWebView *view = current();
    if (!view)
        view = newTab(true);
    loadIn(view, url);
}

void BrowserWindowController::showResults()
{
    showMainWindow();
}

void BrowserWindowController::searchPagePicture()
{
    if (BrowserWebView *view = current())
        view->searchPagePicture();
    else
        SearchModel::shared().setNotice(QString::fromUtf8(PagePicture::kNoPictureNotice));
}

void BrowserWindowController::newWindowForTab()
{
    // The empty address makes open load the home page and put the focus in the address field.
    open(QUrl());
}

void BrowserWindowController::changeEvent(QEvent *event)
{
    // The event comes when a window loses activation as well as when it gains it, and only a gain
    // moves it to the end of the order.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        toFront(this);
    QWidget::changeEvent(event);
}

void BrowserWindowController::closeEvent(QCloseEvent *event)
{
    // Every tab is made by newTab, so the cast in tab() gives a view for each index. After
    // closeTab has removed the last one the loop has nothing to do.
    for (int i = 0; i < m_tabs->count(); ++i)
        tab(i)->stop();
    WindowFrames::save(this, QString::fromLatin1(kFrameName));
    // Taken out now, because the window is deleted only later and open could otherwise pick one
    // that is closing.
    order().removeAll(this);
    refreshSignIn();
    QWidget::closeEvent(event);
}
