#pragma once

#include "app/BrowserWebView.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWebEngineProfile;

// The built-in browser: windows of tabs on the shared web profile, so what the user signs in
// to here the engines are signed in to as well. A toolbar with back and forward, reload, an
// address field that also takes words, and the application's own two buttons: search this
// page's picture, and show the results. Pop-ups open as tabs; downloads go to Downloads.
// Closing a window has the sign-in state read again. Main thread only.
class BrowserWindowController final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserWindowController)
public:
    static constexpr const char *kTitle = "Browser";
    static constexpr const char *kFrameName = "MirvoImagesBrowser";
    static constexpr const char *kPlaceholder = "Address or words";
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 820;

    // The start page: the general search engine's image-search home.
    [[nodiscard]] static QUrl home();
    // The general search engine's web search for the words.
    [[nodiscard]] static QUrl searchAddress(const QString &words);
    // What the address field makes of a typed text: an address when it holds "://", an https
    // page for a dotted name without blanks, else a search of the words; none when empty.
    [[nodiscard]] static std::optional<QUrl> addressFor(const QString &typed);

    // Opens the page in a new tab of the frontmost browser window, or in a new window when
    // none is open or one is asked for; without a profile, on the shared one. Without an
    // address it opens the home page and puts the focus into the address field. Answers the
    // window that shows the page.
    static BrowserWindowController *open(const QUrl &url, bool newWindow = false, QWebEngineProfile *profile = nullptr);
    // Lets the views below the application open pages here (BrowserLink::open).
    static void connectViews();
    // The open browser windows, the frontmost last.
    [[nodiscard]] static QList<BrowserWindowController *> windows();

    // Brings the main window forward; the application sets it once it has a main window.
    static std::function<void()> showMain;
    // Calls showMain when it is set.
    static void showMainWindow();

    [[nodiscard]] QTabWidget *tabs() const { return m_tabs; }
    // The view of the shown tab.
    [[nodiscard]] BrowserWebView *current() const;
    // The view of one tab.
    [[nodiscard]] BrowserWebView *tab(int index) const;
    // Adds a tab that shows the address (nothing for an empty one) and makes it the shown one.
    BrowserWebView *addTab(const QUrl &url);
    [[nodiscard]] QLineEdit *address() const { return m_address; }
    [[nodiscard]] QToolBar *toolbar() const { return m_toolbar; }
    [[nodiscard]] QToolButton *backButton() const { return m_back; }
    [[nodiscard]] QToolButton *forwardButton() const { return m_forward; }

public Q_SLOTS:
    // Back for segment 0, forward otherwise.
    void navigate(int segment);
    void refresh();
    void goBack();
    void goForward();
    void focusAddress();
    // Goes where the address field says and puts the focus into the page.
    void go();
    void showResults();
    void searchPagePicture();
    // Opens the home page in a new tab of the frontmost browser window.
    void newWindowForTab();
    // Loads the address in the shown tab as the user's own choice: an address of a scheme the
    // browser doesn't show goes to the system's application for it.
    void load(const QUrl &url);
    // Closes one tab, and the window with its last; either reads the sign-in state again.
    void closeTab(int index);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit BrowserWindowController(QWebEngineProfile *profile);

    void buildToolbar();
    void addShortcuts();
    BrowserWebView *newTab(bool show);
    QWebEnginePage *popUp(QWebEnginePage::WebWindowType type);
    void loadIn(BrowserWebView *view, const QUrl &url);
    void showState();
    void showTitle(BrowserWebView *view);
    void showAddress(BrowserWebView *view);
    void showNavigation();
    // Gives the whole window to the tab's page, or takes it back.
    void setPageFullScreen(BrowserWebView *view, bool on);
    // Has the sign-in state read again once the current event is done.
    static void refreshSignIn();

    QWebEngineProfile *m_profile;
    QToolBar *m_toolbar;
    QToolButton *m_back;
    QToolButton *m_forward;
    QLineEdit *m_address;
    QTabWidget *m_tabs;
    QAction *m_leaveFullScreen;
    // The tab whose page has the window to itself, and how the window was before.
    QPointer<BrowserWebView> m_fullScreen;
    Qt::WindowStates m_stateBefore;
};
