/*
 * Builds a hit from its first sighting, folds later sightings into it with merge(), and derives
 * the texts a tile shows. Published fields go through setters that emit only on a real change;
 * merge() uses them too, except for width and height, which it sets as a pair. details() includes
 * badge() for anything but a video, and the badge follows the "sizeUnit" setting. askBytes()
 * starts a background probe whose answer comes back through setBytes().
 */
#include "runtime/Hit.h"

#include "runtime/EngineTable.h"
#include "runtime/Numbers.h"
#include "runtime/RawHit.h"
#include "runtime/Settings.h"
#include "runtime/Sizes.h"
#include "runtime/SizeUnit.h"
#include "runtime/Web.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
const QString kTimes = QStringLiteral(" \u00D7 ");

// An unknown side gives 0, so in merge() such a sighting never beats a known size: 800 × 0 counts
// as 0, 800 × 600 as 480000.
qint64 areaOf(qint64 width, qint64 height)
{
    if (width < 1 || height < 1)
        return 0;
    return Numbers::saturatingMul(width, height);
}

QString sizeUnit()
{
    return Settings::value(QStringLiteral("sizeUnit")).toString();
}

// Skips empty parts, so an unknown value leaves no stray separator behind.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(kSeparator);
}

// StrictMode rejects a malformed address instead of repairing it. Web addresses give an empty URL.
QUrl fileAddress(const QString &full)
{
    if (!full.startsWith(QStringLiteral("file://")))
        return {};
    const QUrl url(full, QUrl::StrictMode);
    return url.isValid() && url.isLocalFile() ? url : QUrl();
}

// The hit may be gone by the time the answer comes; a size learnt meanwhile is kept.
QCoro::Task<> fetchBytes(QPointer<Hit> hit, QString address, QString referer)
{
    // The coroutine is suspended here, so its parameters are held by value and the hit by
    // QPointer, which turns null when the hit is destroyed.
    const qint64 size = co_await SizeUnit::fileSize(address, referer);
    if (size >= 1 && hit && hit->bytes() == 0)
        hit->setBytes(size);
}

} // namespace

Hit::Hit(int id, const RawHit &raw, QObject *parent)
    : QObject(parent)
    , page(raw.page)
    , full(raw.full)
    , thumb(raw.thumb)
    , goto_(raw.goto_)
    , title(raw.title)
    , kind(raw.kind)
    , by(raw.by)
    , duration(raw.duration)
    , views(raw.views)
    , date(Sizes::day(raw.date))
    , group(raw.group)
    , when(raw.when)
    , keep(raw.keep)
    , m_id(id)
    , m_width(raw.width)
    , m_height(raw.height)
    , m_bytes(raw.bytes)
    , m_local(fileAddress(raw.full))
{
    // The site falls back from the given name to one derived from the page, then from the full
    // picture's address.
    site = !raw.site.isEmpty() ? raw.site : Web::site(!raw.page.isEmpty() ? raw.page : raw.full);
    m_format = !raw.format.isEmpty() ? raw.format : Web::format(raw.full, QString());
    // Without the flag the value stays unset, not false: a missing flag doesn't prove the picture
    // clean.
    if (raw.nsfw)
        m_sensitive = true;
}

// The value is stored before the signals go out, so observers read the new one. The other setters
// follow the same pattern.
void Hit::setWidth(qint64 width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit widthChanged();
    emit changed();
}

void Hit::setHeight(qint64 height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit heightChanged();
    emit changed();
}

void Hit::setBytes(qint64 bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    emit bytesChanged();
    emit changed();
}

void Hit::setFormat(const QString &format)
{
    if (format == m_format)
        return;
    m_format = format;
    emit formatChanged();
    emit changed();
}

void Hit::setLocal(const QUrl &local)
{
    if (local == m_local)
        return;
    m_local = local;
    emit localChanged();
    emit changed();
}

void Hit::setSensitive(std::optional<bool> sensitive)
{
    if (sensitive == m_sensitive)
        return;
    m_sensitive = sensitive;
    emit sensitiveChanged();
    emit changed();
}

qint64 Hit::area() const
{
    return areaOf(m_width, m_height);
}

void Hit::merge(const RawHit &raw, const QString &engine)
{
    const auto rank = ranks.constFind(engine);
    // Keeps the best rank per engine: ranks 7, 3 and 9 from one engine leave 3.
    if (rank == ranks.constEnd() || raw.rank < *rank)
        ranks.insert(engine, raw.rank);

    // Only gaps are filled, so the first non-empty text wins.
    for (auto [mine, theirs] : {std::pair{&page, &raw.page}, std::pair{&full, &raw.full},
                                std::pair{&goto_, &raw.goto_}, std::pair{&title, &raw.title},
                                std::pair{&site, &raw.site}, std::pair{&by, &raw.by}}) {
        if (mine->isEmpty())
            *mine = *theirs;
    }
    // Some engines show a tiny GIF until the real preview loads.
    if (thumb.isEmpty() || thumb.startsWith(QStringLiteral("data:image/gif")))
        thumb = raw.thumb;
    // Relies on the enum's order: a copy (0) outranks similar (1).
    kind = std::min(kind, raw.kind);

    // Width and height always come from one sighting, so they never describe two pictures.
    if (areaOf(raw.width, raw.height) > area()) {
        // Both change before either signal goes out, so no observer sees a mixed size.
        const bool widthMoved = raw.width != m_width;
        const bool heightMoved = raw.height != m_height;
        // 1200 × 900 replaces 800 × 600, while an equal area leaves the old size in place.
        m_width = raw.width;
        m_height = raw.height;
        if (widthMoved)
            emit widthChanged();
        if (heightMoved)
            emit heightChanged();
        emit changed();
    }
    // The first known byte count stays; passing another 0 changes nothing and emits nothing.
    if (m_bytes == 0)
        setBytes(raw.bytes);
    if (m_format.isEmpty())
        setFormat(raw.format);
    if (duration == 0)
        duration = raw.duration;
    views = std::max(views, raw.views);
    if (date.isEmpty())
        date = Sizes::day(raw.date);
    if (raw.nsfw)
        setSensitive(true);
}

bool Hit::vector() const
{
    return m_format == u"svg" || m_format == u"pdf" || m_format == u"eps" || m_format == u"ai";
}

// A hash has no useful order, so the table is walked instead. An engine no longer in the table is
// left out.
QStringList Hit::engines() const
{
    QStringList keys;
    for (const EngineInfo &row : Engines::all()) {
        if (ranks.contains(row.key))
            keys.append(row.key);
    }
    return keys;
}

QString Hit::details() const
{
    if (kind == HitKind::video) {
        return joined({by, views >= 1 ? Sizes::views(views) : QString(), date,
                       duration >= 1 ? Sizes::clock(duration) : QString()});
    }
    // Only the width is tested: a known width with an unknown height still shows.
    const QString pixels = m_width >= 1 ? QString::number(m_width) + kTimes + QString::number(m_height) : QString();
    // The badge already names a vector format.
    const QString format = vector() ? QString() : m_format.toUpper();
    return joined({pixels, badge(), format});
}

QString Hit::badgeUnit()
{
    return sizeUnit();
}

QString Hit::badge() const
{
    return badge(sizeUnit());
}

// For a picture, "mp" falls back to bytes when the size is unknown, "mb" shows bytes or nothing,
// and other units show both.
QString Hit::badge(const QString &unit) const
{
    if (kind == HitKind::video)
        return duration >= 1 ? Sizes::clock(duration) : QString();
    const QString bytes = m_bytes >= 1 ? Sizes::mb(m_bytes) : QString();
    if (vector())
        return joined({m_format.toUpper(), bytes});

    const qint64 pixels = area();
    const QString megapixels = pixels >= 1 ? Sizes::mp(pixels) : QString();
    if (unit == u"mp")
        return !megapixels.isEmpty() ? megapixels : bytes;
    if (unit == u"mb")
        return bytes;
    return joined({bytes, megapixels});
}

void Hit::askBytes()
{
    if (sizeUnit() != u"mb" || m_bytes != 0 || kind == HitKind::video || vector()
        || !full.startsWith(QStringLiteral("http")))
        return;
    QSet<QString> &asked = SizeUnit::asked();
    if (asked.contains(full))
        return;
    // Recorded before the probe starts, so calls while it runs ask nothing either.
    asked.insert(full);
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    fetchBytes(this, full, page);
}
