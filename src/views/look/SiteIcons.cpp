#include "views/look/SiteIcons.h"

#include "fetch/Thumbs.h"
#include "views/look/Brand.h"
#include "views/look/SiteIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The longest side of an icon kept: what the service is asked for, and more than the tiles'
// squares (13 points, less a fifth on each side) take even at four pixels a point.
constexpr int kKeptSide = 64;

} // namespace

SiteIcons &SiteIcons::shared()
{
    static auto *icons = new SiteIcons;
    return *icons;
}

QImage SiteIcons::icon(const QString &host)
{
    if (host.isEmpty())
        return {};
    if (!m_asked.contains(host)) {
        m_asked.insert(host);
        load(QPointer<SiteIcons>(this), host);
    }
    return m_icons.value(host);
}

QCoro::Task<> SiteIcons::load(QPointer<SiteIcons> self, QString host)
{
    const QImage image = co_await Thumbs::shared().image(Brand::faviconAddress(host).toString(), QString());
    if (!self || image.isNull())
        co_return;
    // Kept for the whole run, one per host, and drawn in a square of a few dozen pixels at most:
    // a larger icon is kept at the size that still covers it.
    const QImage kept = image.width() > kKeptSide || image.height() > kKeptSide
                            ? image.scaled(kKeptSide, kKeptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : image;
    self->m_icons.insert(host, kept.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    emit self->arrived(host);
}

void SiteIcons::paint(QPainter &painter, const QRectF &square, const QString &address)
{
    const QString name = Brand::siteHost(address);
    const QImage image = icon(name);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("%1|%2x%3@%4|%5")
                            .arg(name)
                            .arg(square.width())
                            .arg(square.height())
                            .arg(ratio)
                            .arg(image.cacheKey());
    QPixmap drawn;
    if (const QPixmap *kept = m_drawn.object(key)) {
        drawn = *kept;
    } else {
        // Drawn once per host and size: a clipped, smoothed picture is dear to draw for every
        // tile of a scrolling grid.
        const QSize pixels(std::max(1, qRound(square.width() * ratio)), std::max(1, qRound(square.height() * ratio)));
        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter into(&canvas);
        SiteIcon::draw(into, QRectF(QPointF(0, 0), square.size()), image);
        into.end();
        drawn = QPixmap::fromImage(canvas);
        m_drawn.insert(key, new QPixmap(drawn));
    }
    painter.drawPixmap(square.topLeft(), drawn);
}

