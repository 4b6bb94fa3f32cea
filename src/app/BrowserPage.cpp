/*
 * Sorts each navigation of a tab into loading it, refusing it or handing it to the system, and
 * answers the web engine's requests for dialogs with Qt ones on the tab's window. The web engine
 * calls in through the protected overrides. acceptNavigationRequest takes its verdict from the
 * static route and returns true for load alone, so otherwise the page stays where it is. A
 * question to the user is answered later, and m_asking keeps a second one from opening meanwhile.
 * A main-frame navigation that was refused or asked about ends in closeIfEmpty, which gives up a
 * tab with nothing to show.
 */
#include "app/BrowserPage.h"

#include "platform/TestNetwork.h"
#include "platform/WebSetup.h"
#include "runtime/Log.h"
#include "views/look/Brand.h"
#include "views/look/FileChooser.h"

#include <QDesktopServices>
#include <QWebEngineHistory>
#include <QTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

namespace {
QWidget *windowOf(const QWebEnginePage *page)
{
    // Null when no view shows the page; the dialogs below then open without a parent.
    QWebEngineView *view = QWebEngineView::forPage(page);
    return view ? view->window() : nullptr;
}

QString hostOr(const QUrl &origin, const QString &fallback)
{
    // An origin such as a data: address has no host, so the box falls back to general words.
    const QString host = origin.host();
    return host.isEmpty() ? fallback : host;
}

// A page's words and addresses are shown as they are: a label left to guess would render
// markup, and load the pictures it names.
void showPlain(QMessageBox *box)
{
    Brand::dress(box);
    box->setTextFormat(Qt::PlainText);
    // QMessageBox::setTextFormat reaches only the main text. The informative text has its own
    // label, made by setInformativeText, so callers must set that text before they call this.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

// The name filter of a file chooser from the page's "accept" list: its extensions, or
// every file when it names only types.
QString filterFor(const QStringList &accepted)
{
    QStringList patterns;
    for (const QString &item : accepted) {
        if (item.startsWith(u'.') && item.size() > 1)
            patterns << u'*' + item;
    }
    return patterns.isEmpty() ? QString() : QStringLiteral("Files (%1);;All files (*)").arg(patterns.join(u' '));
}
} // namespace

bool BrowserPage::isWebScheme(const QString &scheme)
{
    static const QStringList kWeb{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                  QStringLiteral("data"), QStringLiteral("blob")};
    return kWeb.contains(scheme.toLower());
}

BrowserPage::Route BrowserPage::route(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Addresses without a scheme load as well, so only a named scheme outside isWebScheme reaches
    // the rules below.
    const QString scheme = url.scheme().toLower();
    if (url.isEmpty() || scheme.isEmpty() || isWebScheme(scheme))
        return Route::load;
    // The history only holds file pages the user typed, so going back to one, or reloading
    // it, is still the user's choice; a page leading to a local file never is.
    const bool userChosen = type == NavigationTypeTyped || type == NavigationTypeBackForward || type == NavigationTypeReload;
    // A typed file: address loads in the main frame; the same address behind a clicked link, or
    // inside a frame, is refused.
    if (scheme == u"file")
        return userChosen && isMainFrame ? Route::load : Route::refuse;
    // Typing a mailto: address is consent enough, so it goes straight to the system. Clicked in
    // the main frame it asks first, and from a frame it is refused.
    if (type == NavigationTypeTyped)
        return Route::system;
    // A frame of the page has no say over the user's other applications.
    return isMainFrame ? Route::ask : Route::refuse;
}

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    WebSetup::track(this);
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
        // The signal hands over a const error, while accepting and rejecting need a non-const one.
        // The copy stands for the same error, so the decision made on it counts for the page.
        auto copy = error;
        if (TestNetwork::trusts(copy.certificateChain(), copy.url().host()))
            copy.acceptCertificate();
        else
            copy.rejectCertificate();
    });
}

void BrowserPage::openOutside(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url))
        Log::write(QStringLiteral("Browser: no application opens ") + url.scheme() + u':');
}

QWebEnginePage *BrowserPage::createWindow(WebWindowType type)
{
    // Without a handler the null result makes the web engine drop the request.
    return onPopUp ? onPopUp(type) : nullptr;
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    switch (route(url, type, isMainFrame)) {
    case Route::load:
        return true;
    case Route::refuse:
        Log::write(QStringLiteral("Browser: refused a page's way to ") + url.scheme() + u':');
        // A refusal inside a frame leaves the page around it in place, so only the main frame can
        // leave the tab empty.
        if (isMainFrame)
            closeIfEmpty();
        return false;
    case Route::system:
        openOutside(url);
        return false;
    case Route::ask:
        askOutside(url);
        return false;
    }
    // Reached only by a Route value that has no case above; such a navigation does not load.
    return false;
}

void BrowserPage::askOutside(const QUrl &url)
{
    // One question at a time: a page that keeps trying gets no stack of sheets.
    if (m_asking)
        return;
    m_asking = true;
    // The box lives on the heap and is shown with open(), so acceptNavigationRequest can return to
    // the web engine at once; the answer arrives through finished.
    auto *box = new QMessageBox(QMessageBox::Question, QString::fromLatin1(kAskTitle),
                                QString::fromLatin1(kAskTitle), QMessageBox::NoButton, windowOf(this));
    box->setObjectName(QStringLiteral("askOutside"));
    box->setInformativeText(url.toDisplayString());
    showPlain(box);
    QPushButton *open = box->addButton(QString::fromLatin1(kAskOpen), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    // Pressing Return without reading must not start another application.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box belongs to the window, not to the page, so the page can be gone when the answer
    // comes. openOutside is static and still works then.
    QPointer<BrowserPage> self(this);
    connect(box, &QMessageBox::finished, box, [self, box, open, url] {
        if (self)
            self->m_asking = false;
        if (box->clickedButton() == open)
            openOutside(url);
        if (self)
            self->closeIfEmpty();
    });
    box->open();
}

void BrowserPage::closeIfEmpty()
{
    // Later: the tab must not go away inside the web engine's own call.
    QTimer::singleShot(0, this, [this] {
        // Read only when the timer fires, so a navigation that took hold in between keeps the tab.
        // A page deleted before that cancels the call, being its context.
        const QUrl shown = url();
        if (!history()->canGoBack() && (shown.isEmpty() || shown == QUrl(QStringLiteral("about:blank"))))
            emit windowCloseRequested();
    });
}

// Blocks in the dialog's own event loop, because the web engine wants the paths as the return
// value. An empty list tells it that the user cancelled.
QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes)
{
    QFileDialog dialog(windowOf(this));
    dialog.setObjectName(QStringLiteral("chooseFiles"));
    dialog.setWindowModality(Qt::WindowModal);
    switch (mode) {
    case FileSelectOpen:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileSelectOpenMultiple:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileSelectUploadFolder:
        dialog.setFileMode(QFileDialog::Directory);
        break;
    case FileSelectSave:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    // A list that names only types gives no filter, and the dialog keeps its own default.
    if (const QString filter = filterFor(acceptedMimeTypes); !filter.isEmpty())
        dialog.setNameFilter(filter);
    FileChooser::prepare(dialog);
    if (!oldFiles.isEmpty())
        dialog.selectFile(oldFiles.first());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void BrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    // The host is the main text and the page's message stands below it, so the user sees which
    // site is speaking.
    QMessageBox box(QMessageBox::Information, QString(), hostOr(securityOrigin, QStringLiteral("This page says")),
                    QMessageBox::Ok, windowOf(this));
    box.setObjectName(QStringLiteral("alert"));
    box.setInformativeText(msg);
    showPlain(&box);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

bool BrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    QMessageBox box(QMessageBox::Question, QString(), hostOr(securityOrigin, QStringLiteral("This page asks")),
                    QMessageBox::Ok | QMessageBox::Cancel, windowOf(this));
    box.setObjectName(QStringLiteral("confirm"));
    box.setInformativeText(msg);
    showPlain(&box);
    box.setWindowModality(Qt::WindowModal);
    // Escape counts as Cancel, so anything but OK answers false to the script.
    return box.exec() == QMessageBox::Ok;
}

bool BrowserPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}
