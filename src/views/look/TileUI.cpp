/*
 * Loads a tile's picture, has it checked and blurred where needed, and hands out pixmaps cut to
 * the tile's box. load() starts the coroutine run(), which ends in set(); picture() then serves
 * the paints from a one-entry cache. Every load and drop raises m_generation, and a coroutine that
 * finds another number after a wait gives up without storing its result.
 */
#include "views/look/TileUI.h"

#include "fetch/Thumbs.h"
#include "model/SensitiveCheck.h"
#include "runtime/Hit.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QPainter>
#include <QPainterPath>

namespace {

// The lambda holds its own QImage, which shares the pixels, so the worker doesn't depend on the
// tile staying alive.
QFuture<QImage> blurLater(const QImage &image)
{
    return Pool::run(*QThreadPool::globalInstance(), [image] { return SensitiveCheck::blurred(image); });
}

} // namespace

TileUI::TileUI(QObject *parent)
    : QObject(parent)
{
}

TileUI::~TileUI() = default;

void TileUI::load(Hit *hit, bool veil)
{
    if (m_hit != hit) {
        // Without this the former result would go on calling hitChanged() for a tile that now
        // shows another.
        if (m_hit)
            disconnect(m_hit, nullptr, this, nullptr);
        m_hit = hit;
        if (hit)
            connect(hit, &Hit::changed, this, &TileUI::hitChanged);
    }
    m_veil = veil;
    ++m_generation;
    if (!hit) {
        m_loading = false;
        return;
    }
    m_thumb = hit->thumb;
    // A reload over a picture already shown doesn't count as loading, so the old picture stays
    // until set() replaces it.
    m_loading = m_image.isNull();
    run(QPointer<TileUI>(this), QPointer<Hit>(hit), veil, m_generation);
}

void TileUI::drop()
{
    ++m_generation;
    m_loading = false;
    set({}, {});
}

void TileUI::hitChanged()
{
    if (m_hit && m_hit->thumb != m_thumb) {
        load(m_hit, m_veil);
    } else if (m_hit && m_hit->sensitive().value_or(false) && !m_image.isNull() && m_blurred.isNull()) {
        // Flagged after its picture was shown (by another check, or a bookmark's mark).
        veilLater(QPointer<TileUI>(this), m_image, m_generation);
    }
    emit changed();
}

void TileUI::set(const QImage &image, const QImage &blurred, Shaped shaped)
{
    // Equal cache keys mean the same image data, so a reload that brings the same pictures keeps
    // the finished pixmap.
    const bool same = m_image.cacheKey() == image.cacheKey() && m_blurred.cacheKey() == blurred.cacheKey();
    m_image = image;
    m_blurred = blurred;
    m_shaped = std::move(shaped);
    if (!same) {
        m_cached = QPixmap();
        m_cachedFor.reset();
    }
    emit changed();
}

void TileUI::expect(QSize box, qreal ratio, bool fill, double radius)
{
    m_expected = Box{box, ratio, fill, radius};
}

QCoro::Task<> TileUI::run(QPointer<TileUI> self, QPointer<Hit> hit, bool veil, quint64 generation)
{
    // Must be asked again after each wait: the tile or the result may be gone, or a newer load may
    // have begun.
    const auto cancelled = [&] { return !self || !hit || self->m_generation != generation; };
    // Copied before the first wait, since the result may be deleted during it.
    const QString thumb = hit->thumb;
    const QString full = hit->full;
    const QString page = hit->page;
    const Thumbs::Of of = Thumbs::of(*hit);
    SensitiveCheck::shared().expect(hit);
    QImage image = co_await Thumbs::shared().image(thumb, page, of);
    if (image.isNull() && !full.isEmpty() && !cancelled())
        image = co_await Thumbs::shared().image(full, page, of);
    if (cancelled())
        co_return;
    // With the veil on, the verdict is awaited before anything is shown; without it, the check
    // runs after set() below and the blurred copy follows later.
    if (veil && !image.isNull()) {
        co_await SensitiveCheck::shared().check(hit, image);
        if (cancelled())
            co_return;
    }
    QImage blurred;
    if (!image.isNull() && hit->sensitive().value_or(false)) {
        const QFuture<QImage> blurring = blurLater(image);
        blurred = co_await blurring;
        if (cancelled())
            co_return;
    }
    Shaped shaped;
    if (!image.isNull() && self->m_expected && !self->m_expected->size.isEmpty()) {
        // The box and both images are captured by value, so the worker reads nothing of the tile.
        const QFuture<Shaped> shaping = Pool::run(*QThreadPool::globalInstance(), [image, blurred, box = *self->m_expected] {
            return Shaped{shape(image, box), blurred.isNull() ? QImage() : shape(blurred, box)};
        });
        shaped = co_await shaping;
        if (cancelled())
            co_return;
    }
    self->m_loading = false;
    self->m_failed = image.isNull();
    self->set(image, blurred, std::move(shaped));
    if (!veil && !image.isNull()) {
        co_await SensitiveCheck::shared().check(hit, image);
        if (cancelled())
            co_return;
        if (hit->sensitive().value_or(false) && self->m_blurred.isNull())
            co_await veilLater(self, image, generation);
    }
}

QCoro::Task<> TileUI::veilLater(QPointer<TileUI> self, QImage image, quint64 generation)
{
    const QFuture<QImage> blurring = blurLater(image);
    const QImage blurred = co_await blurring;
    // The blur belongs to one picture: it is dropped when the tile has moved on or shows other
    // image data by now.
    if (self && self->m_generation == generation && self->m_image.cacheKey() == image.cacheKey())
        self->set(self->m_image, blurred);
}

QImage TileUI::shape(const QImage &source, const Box &box)
{
    // Scaled once to the tile's own device pixels, so painting a row costs a copy per tile.
    const QSizeF shown = box.fill ? QSizeF(box.size) : QSizeF(source.size()).scaled(QSizeF(box.size), Qt::KeepAspectRatio);
    // A 100 by 50 box at ratio 1.5 gives 150 by 75 pixels; at least one pixel is kept each way so
    // that the canvas is valid.
    const QSize pixels(std::max(1, qRound(shown.width() * box.ratio)), std::max(1, qRound(shown.height() * box.ratio)));
    const QImage scaled = source.scaled(pixels, box.fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation);
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), box.radius * box.ratio, box.radius * box.ratio);
    painter.setClipPath(rounded);
    if (box.fill)
        painter.fillRect(canvas.rect(), Qt::black);
    // When filling, the scaled picture can be larger than the canvas; the offset turns negative
    // and cuts both sides equally. 200 pixels on a canvas of 150 start at -25.
    painter.drawImage(QPointF((pixels.width() - scaled.width()) / 2.0, (pixels.height() - scaled.height()) / 2.0), scaled);
    painter.end();
    return canvas;
}

QPixmap TileUI::picture(QSize box, qreal ratio, bool fill, bool veiled, double radius)
{
    const bool blurred = veiled && !m_blurred.isNull();
    const QImage &source = blurred ? m_blurred : m_image;
    if (source.isNull() || box.isEmpty())
        return {};
    const Box asked{box, ratio, fill, radius};
    // The source's key is part of the match, so veiling or unveiling the tile makes a new pixmap
    // even for the same box.
    const std::pair<Box, qint64> wanted{asked, source.cacheKey()};
    if (m_cachedFor == wanted)
        return m_cached;

    // Made already when this is the box that was expected.
    QImage &made = blurred ? m_shaped.blurred : m_shaped.shown;
    if (m_expected == asked && !made.isNull()) {
        m_cached = QPixmap::fromImage(std::move(made));
        // The prepared copy is used up here; if another box takes the cache afterwards, this one
        // is shaped from the source again.
        made = QImage();
    } else {
        m_cached = QPixmap::fromImage(shape(source, asked));
    }
    m_cached.setDevicePixelRatio(ratio);
    m_cachedFor = wanted;
    return m_cached;
}
