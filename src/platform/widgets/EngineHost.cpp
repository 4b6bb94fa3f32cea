#include "platform/widgets/EngineHost.h"

#include "platform/widgets/WebSurface.h"

#include <QWebEnginePage>
#include <QWebEngineView>

EngineHost::EngineHost()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    // Shown, so pages keep their timers and lazy loading, but never drawn on a screen.
    setAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Mirvo Media engine pages"));
    setGeometry(-40000, -40000, kWidth, kHeight);
    // Made for its views from the start: the surface Qt would otherwise make anew for the
    // first one is shown on the desktop, whatever WA_DontShowOnScreen says.
    WebSurface::prepare(*this);
    show();
    PageHost::install(this);
}

EngineHost &EngineHost::shared()
{
    static EngineHost *host = new EngineHost;
    return *host;
}

QWebEngineView *EngineHost::viewFor(QWebEnginePage *page)
{
    QPointer<QWebEngineView> &view = m_views[page];
    if (!view) {
        view = new QWebEngineView;
        view->setPage(page);
        QObject::connect(page, &QObject::destroyed, this, [this, page] { m_views.remove(page); });
    }
    return view;
}

QWebEngineView *EngineHost::take(QWebEnginePage *page)
{
    return viewFor(page);
}

void EngineHost::place(QWebEnginePage *page)
{
    placeAt(page, QSize(kWidth, kHeight));
}

void EngineHost::placeSmall(QWebEnginePage *page)
{
    placeAt(page, QSize(kSmallSide, kSmallSide));
}

void EngineHost::placeAt(QWebEnginePage *page, QSize size)
{
    QWebEngineView *view = viewFor(page);
    if (view->parentWidget() != this)
        view->setParent(this);
    view->setGeometry(QRect(QPoint(0, 0), size));
    view->show();
    if (!isVisible())
        show();
    lower();
}

void EngineHost::rest(QWebEnginePage *page)
{
    QWebEngineView *view = m_views.value(page);
    if (view && view->parentWidget() == this)
        view->hide();
}

void EngineHost::wake(QWebEnginePage *page)
{
    QWebEngineView *view = m_views.value(page);
    if (!view || view->parentWidget() != this || !view->isHidden())
        return;
    view->show();
    // The view tells the page it is seen only once it is drawn; the page is live from now on.
    page->setVisible(true);
}

QWebEngineView *EngineHost::view(QWebEnginePage *page) const
{
    return m_views.value(page);
}
