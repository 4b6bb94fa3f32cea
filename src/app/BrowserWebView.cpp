#include "app/BrowserWebView.h"

#include "app/Brand.h"
#include "app/BrowserPage.h"
#include "app/PagePicture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

namespace {
constexpr qreal kLeastScale = 0.1;
constexpr int kMenuIconPixels = 16;

// The web engine's own items that it adds only over a picture.
bool overPicture(const QMenu *menu, const QWebEnginePage *page)
{
    for (const QWebEnginePage::WebAction action :
         {QWebEnginePage::CopyImageToClipboard, QWebEnginePage::CopyImageUrlToClipboard, QWebEnginePage::DownloadImageToDisk}) {
        if (menu->actions().contains(page->action(action)))
            return true;
    }
    return false;
}
} // namespace

BrowserWebView::BrowserWebView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new BrowserPage(profile, this))
{
    setPage(m_page);
}

QPointF BrowserWebView::pagePoint(QPointF viewPoint, qreal zoom, qreal magnification)
{
    const qreal scale = std::max(magnification, kLeastScale) * std::max(zoom, kLeastScale);
    return viewPoint / scale;
}

bool BrowserWebView::dressMenu(QMenu *menu, QPointF viewPoint)
{
    if (!overPicture(menu, page()))
        return false;
    m_menuPoint = pagePoint(viewPoint, zoomFactor());
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    auto *search = new QAction(QString::fromLatin1(kMenuTitle), menu);
    search->setObjectName(QStringLiteral("searchImage"));
    search->setIcon(QIcon(Brand::symbol(QString::fromLatin1(kMenuSymbol), palette().color(QPalette::Text),
                                        kMenuIconPixels, devicePixelRatioF())));
    connect(search, &QAction::triggered, this, &BrowserWebView::searchImageAtPoint);
    menu->insertAction(first, search);
    menu->insertSeparator(first);
    return true;
}

void BrowserWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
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
