#include "app/BrowserWindowController.h"

#include "app/Brand.h"
#include "platform/TestNetwork.h"
#include "runtime/SignIn.h"
#include "runtime/WebSetup.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
constexpr int kWidth = 1200;
constexpr int kHeight = 820;

// Oldest first; a window moves to the end when it becomes active.
QList<QPointer<BrowserWindowController>> &order()
{
    static QList<QPointer<BrowserWindowController>> windows;
    return windows;
}

void toFront(BrowserWindowController *window)
{
    order().removeAll(window);
    order().removeAll(nullptr);
    order().append(window);
}

// A browser page: links that ask for a new window open a tab of the same window.
class TabPage final : public QWebEnginePage
{
public:
    TabPage(QWebEngineProfile *profile, BrowserWindowController *window, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_window(window)
    {
        connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
            auto copy = error;
            if (TestNetwork::trusts(copy.certificateChain(), copy.url().host()))
                copy.acceptCertificate();
            else
                copy.rejectCertificate();
        });
    }

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        return m_window ? m_window->addTab(QUrl())->page() : nullptr;
    }

private:
    QPointer<BrowserWindowController> m_window;
};
} // namespace

BrowserWindowController::BrowserWindowController(QWebEngineProfile *profile)
    : QWidget(nullptr, Qt::Window)
    , m_profile(profile)
    , m_tabs(new QTabWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Browser"));
    setPalette(Brand::palette());
    resize(kWidth, kHeight);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        QWidget *tab = m_tabs->widget(index);
        m_tabs->removeTab(index);
        delete tab;
        if (m_tabs->count() == 0)
            close();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (QWebEngineView *view = current())
            setWindowTitle(view->title().isEmpty() ? QStringLiteral("Browser") : view->title());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
}

BrowserWindowController *BrowserWindowController::open(const QUrl &url, bool newWindow, QWebEngineProfile *profile)
{
    const QList<BrowserWindowController *> open = windows();
    BrowserWindowController *window = nullptr;
    if (!newWindow && !open.isEmpty())
        window = open.last();
    if (!window) {
        window = new BrowserWindowController(profile ? profile : WebSetup::profile());
        toFront(window);
    }
    window->addTab(url);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<BrowserWindowController *> BrowserWindowController::windows()
{
    QList<BrowserWindowController *> open;
    for (const QPointer<BrowserWindowController> &window : order()) {
        if (window)
            open.append(window);
    }
    return open;
}

QWebEngineView *BrowserWindowController::current() const
{
    return qobject_cast<QWebEngineView *>(m_tabs->currentWidget());
}

QWebEngineView *BrowserWindowController::addTab(const QUrl &url)
{
    auto *view = new QWebEngineView;
    view->setPage(new TabPage(m_profile, this, view));
    const int index = m_tabs->addTab(view, url.host().isEmpty() ? QStringLiteral("New Tab") : url.host());
    connect(view, &QWebEngineView::titleChanged, this, [this, view](const QString &title) {
        const int at = m_tabs->indexOf(view);
        if (at < 0)
            return;
        m_tabs->setTabText(at, title.left(40));
        if (view == current())
            setWindowTitle(title);
    });
    m_tabs->setCurrentIndex(index);
    if (url.isValid() && !url.isEmpty())
        view->load(url);
    return view;
}

void BrowserWindowController::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        toFront(this);
    QWidget::changeEvent(event);
}

void BrowserWindowController::closeEvent(QCloseEvent *event)
{
    order().removeAll(this);
    // A sign-in made in this window shows once its cookies are read again.
    QTimer::singleShot(0, &SignIn::shared(), [] { SignIn::shared().refresh(); });
    QWidget::closeEvent(event);
}
