#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QTabWidget;
class QWebEngineProfile;
class QWebEngineView;

// The built-in browser: windows of tabs on the shared web profile, so what the user signs in
// to here the engines are signed in to as well. Closing a window has the sign-in state read
// again.
class BrowserWindowController final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserWindowController)
public:
    // Opens the page in a new tab of the frontmost browser window, or in a new window when
    // none is open or one is asked for; without a profile, on the shared one. Answers the
    // window that shows the page.
    static BrowserWindowController *open(const QUrl &url, bool newWindow = false, QWebEngineProfile *profile = nullptr);
    // The open browser windows, the frontmost last.
    [[nodiscard]] static QList<BrowserWindowController *> windows();

    [[nodiscard]] QTabWidget *tabs() const { return m_tabs; }
    // The view of the shown tab.
    [[nodiscard]] QWebEngineView *current() const;
    // Adds a tab that shows the address and makes it the shown one.
    QWebEngineView *addTab(const QUrl &url);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit BrowserWindowController(QWebEngineProfile *profile);

    QWebEngineProfile *m_profile;
    QTabWidget *m_tabs;
};
