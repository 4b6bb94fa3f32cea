/*
 * Shows one tab's page, stops loads that stall and adds a picture search to the context menu. A
 * single-shot timer runs during a load and is restarted by progress; when it runs out, tooLong
 * stops the load. Opening a menu over a picture stores the spot in m_menuPoint, which
 * searchImageAtPoint later hands to PagePicture with the page.
 */
#include "app/BrowserWebView.h"

#include "app/BrowserPage.h"
#include "app/PagePicture.h"
#include "runtime/Log.h"
#include "views/look/Brand.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
// Keeps pagePoint from dividing by zero.
constexpr qreal kLeastScale = 0.1;
constexpr int kMenuIconPixels = 16;

// The web engine's own items that it adds only over a picture.
bool overPicture(const QMenu *menu, const QWebEnginePage *page)
{
    for (const QWebEnginePage::WebAction action :
         {QWebEnginePage::CopyImageToClipboard, QWebEnginePage::CopyImageUrlToClipboard, QWebEnginePage::DownloadImageToDisk}) {
        // The standard menu holds the page's own action objects, so comparing pointers works
        // whatever language the items are in.
        if (menu->actions().contains(page->action(action)))
            return true;
    }
    return false;
}
} // namespace

std::chrono::milliseconds BrowserWebView::loadLimit = 60s;

BrowserWebView::BrowserWebView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new BrowserPage(profile, this))
    , m_idle(new QTimer(this))
{
    setPage(m_page);
    // Like a request time-out: the limit runs again with every step of the load, so a slow
    // page that keeps coming in is left alone and a site that stopped answering is not.
    m_idle->setSingleShot(true);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_idle->start(loadLimit); });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this] {
        // Progress reported after the load finished or was stopped must not start the timer again.
        if (m_idle->isActive())
            m_idle->start(loadLimit);
    });
    connect(m_page, &QWebEnginePage::loadFinished, m_idle, &QTimer::stop);
    connect(m_idle, &QTimer::timeout, this, &BrowserWebView::tooLong);
}

void BrowserWebView::tooLong()
{
    if (!m_page->isLoading())
        return;
    // The requested address, because url() can still be that of the page before.
    const QString host = m_page->requestedUrl().host();
    Log::write(QStringLiteral("Browser: ") + (host.isEmpty() ? QStringLiteral("the page") : host) + QStringLiteral(" took too long"));
    stop();
}

QPointF BrowserWebView::pagePoint(QPointF viewPoint, qreal zoom, qreal magnification)
{
    // At zoom 2 and magnification 1 the view point (200, 100) becomes (100, 50) on the page. A
    // zoom of 0 counts as 0.1.
    const qreal scale = std::max(magnification, kLeastScale) * std::max(zoom, kLeastScale);
    return viewPoint / scale;
}

bool BrowserWebView::dressMenu(QMenu *menu, QPointF viewPoint)
{
    if (!overPicture(menu, page()))
        return false;
    // Kept now, since the menu item's slot runs later and is given no position.
    m_menuPoint = pagePoint(viewPoint, zoomFactor());
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    auto *search = new QAction(QString::fromLatin1(kMenuTitle), menu);
    search->setObjectName(QStringLiteral("searchImage"));
    search->setIcon(QIcon(Brand::symbol(QString::fromLatin1(kMenuSymbol), palette().color(QPalette::Text),
                                        kMenuIconPixels, devicePixelRatioF())));
    connect(search, &QAction::triggered, this, &BrowserWebView::searchImageAtPoint);
    // Both go in before the old first item, which gives the search, a separator, then the engine's
    // items.
    menu->insertAction(first, search);
    menu->insertSeparator(first);
    return true;
}

void BrowserWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The caller owns the standard menu, and popup() returns at once, so the menu has to delete
    // itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Dressed before the signal, so that listeners get the menu with the search already in it.
    dressMenu(menu, event->pos());
    Q_EMIT menuShown(menu);
    menu->popup(event->globalPos());
}

void BrowserWebView::searchImageAtPoint()
{
    PagePicture::searchAt(QPointer<QWebEnginePage>(page()), m_menuPoint);
}

void BrowserWebView::searchPagePicture()
{
    PagePicture::searchMain(QPointer<QWebEnginePage>(page()));
}

void BrowserWebView::searchPicture(const QString &address)
{
    PagePicture::search(QPointer<QWebEnginePage>(page()), address);
}
