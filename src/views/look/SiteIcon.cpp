/*
 * Shows a site's picture on a white rounded square. The constructor fixes the widget's size and
 * starts load(), a coroutine that stores the picture when it comes, repaints and emits arrived().
 * Painting goes through the static draw(), which reads no member, so the same look can be drawn on
 * another painter.
 */
#include "views/look/SiteIcon.h"

#include "fetch/Thumbs.h"
#include "views/look/Brand.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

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
    // The widget may be deleted while the fetch waits, so the guarded pointer is tested before a
    // member is touched.
    if (!self || picture.isNull())
        co_return;
    self->m_picture = picture;
    self->update();
    emit self->arrived();
}

void SiteIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter, rect(), m_picture);
}

void SiteIcon::draw(QPainter &painter, const QRectF &square, const QImage &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = std::min(square.width(), square.height());
    QPainterPath rounded;
    rounded.addRoundedRect(square, side * kCornerShare, side * kCornerShare);
    painter.fillPath(rounded, Qt::white);
    // Until the picture comes, and when it never does, the square stays empty.
    if (!picture.isNull()) {
        // A square of 20 gives an inset of 4 and an inner box of 12; a 24 by 12 picture is then
        // drawn 12 by 6, centred.
        const double inset = side * kInsetShare;
        const QRectF inside = square.adjusted(inset, inset, -inset, -inset);
        QRectF target(QPointF(), QSizeF(picture.size()).scaled(inside.size(), Qt::KeepAspectRatio));
        target.moveCenter(inside.center());
        painter.drawImage(target, picture);
    }
    painter.restore();
}
