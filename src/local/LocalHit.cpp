/*
 * Turns a file found by a local search into the raw hit shown for it. raw() derives address,
 * title, site and kind from the path, copies the measurements and rounds the duration through
 * seconds().
 */
#include "local/LocalHit.h"

#include "local/LocalAnalyzer.h"
#include "runtime/Web.h"

#include <QUrl>

#include <cmath>

namespace {
QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}
} // namespace

RawHit LocalHit::raw(qint64 rank) const
{
    RawHit hit;
    hit.full = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    hit.thumb = hit.full;
    hit.title = lastComponent(path);
    hit.site = site(path);
    hit.format = Web::format(hit.full, QString());
    hit.width = w;
    hit.height = h;
    hit.bytes = size;
    hit.rank = rank;
    hit.duration = seconds(dur);
    // The extension counts too, so a video whose flag was never set is still shown as one.
    hit.kind = video || videoFile(path) ? HitKind::video : HitKind::web;
    hit.when = mtime;
    return hit;
}

QString LocalHit::site(const QString &path)
{
    const QString folder = path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
    const QStringList names = folder.split(u'/', Qt::SkipEmptyParts);
    return names.mid(std::max<qsizetype>(0, names.size() - 2)).join(u'/');
}

qint64 LocalHit::seconds(double value)
{
    // Beyond ±2^62 the rounding itself can overflow; no real duration comes near.
    if (!std::isfinite(value) || std::abs(value) >= 4.6e18)
        return 0;
    return std::llround(value);
}

bool LocalHit::videoFile(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the name is searched, so a dot in a folder doesn't count; "clip.MP4" is looked up as
    // "mp4".
    return dot >= 0 && LocalAnalyzer::videoExtensions().contains(name.mid(dot + 1).toLower());
}
