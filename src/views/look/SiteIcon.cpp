#include "views/look/SiteIcon.h"

#include "fetch/Thumbs.h"
#include "views/look/Brand.h"

#include <QPainter>
#include <QPainterPath>

SiteIcon::SiteIcon(const QString &host, int size, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    load(QPointer<SiteIcon>(this), Brand::faviconAddress(host).toString());
}

QCoro::Task<> SiteIcon::load(QPointer<SiteIcon> self, QString address)
{
    const QImage picture = co_await Thumbs::shared().image(address, QString());
    if (!self || picture.isNull())
        co_return;
    self->m_picture = picture;
    self->update();
    emit self->arrived();
}

void SiteIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = rect();
    const double side = square.width();
    QPainterPath rounded;
    rounded.addRoundedRect(square, side * 0.28, side * 0.28);
    painter.fillPath(rounded, Qt::white);
    // Until the picture comes, and when it never does, the square stays empty.
    if (m_picture.isNull())
        return;
    const QRectF inside = square.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
    QSizeF fitted = QSizeF(m_picture.size()).scaled(inside.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(inside.center());
    painter.drawImage(target, m_picture);
}
