#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

// The page of one browser tab. It decides where a navigation may go: web addresses load,
// a file: address only when the user typed it, and an address of any other scheme goes to
// the system's application for it (after asking, when the page chose it). Pop-ups become
// tabs through `onPopUp`; alerts, confirmations and file choosers show as sheets on the
// tab's window, with the page's words as plain text; prompts get no answer.
class BrowserPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserPage)
public:
    // What becomes of one navigation.
    enum class Route {
        load,   // the page goes there
        refuse, // nothing happens
        system, // the system opens it; the page stays
        ask,    // the system opens it once the user agrees; the page stays
    };

    static constexpr const char *kAskTitle = "Open this link in another application?";
    static constexpr const char *kAskOpen = "Open";

    // The route of a navigation to `url` of the given kind.
    [[nodiscard]] static Route route(const QUrl &url, NavigationType type, bool isMainFrame);
    // Schemes that load in the browser itself.
    [[nodiscard]] static bool isWebScheme(const QString &scheme);

    explicit BrowserPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // Makes the page for a pop-up or a new window the page asked for; none refuses it.
    std::function<QWebEnginePage *(WebWindowType type)> onPopUp;

    // Hands an address to the system's application for it.
    static void openOutside(const QUrl &url);

Q_SIGNALS:
    // A navigation of this page became a download, which is under way.
    void downloadTaken();

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    // Answers no text, as a cancelled prompt does: the browser asks nothing but alerts and
    // confirmations of the user.
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    void askOutside(const QUrl &url);
    // Closes the tab of a pop-up whose only way went elsewhere, which would stay empty.
    void closeIfEmpty();

    bool m_asking = false;
};
