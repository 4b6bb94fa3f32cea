// The home cache and the record it shares with the recent results.
#include "saved/HomeFeed.h"

#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/SetAside.h"
#include "saved/StoreFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Both cached() and keep() take the path from here, so what one writes is what the other reads.
QString cacheFile()
{
    return QDir(Paths::support()).filePath(QStringLiteral("home-web.json"));
}

// A missing key comes back as an undefined value, which is no string, so it fails like a wrong
// type and `into` keeps what it had. An empty string passes.
bool readText(const QJsonObject &object, QStringView key, QString &into)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

bool readInteger(const QJsonObject &object, QStringView key, qint64 &into)
{
    const std::optional<qint64> value = StoreFile::integer(object.value(key));
    if (!value)
        return false;
    into = *value;
    return true;
}

// One bad record spoils the whole list: a half-read list would be rewritten as if whole.
bool decode(const QByteArray &bytes, QList<HomeFeed::Kept> &records)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty file fails here as a parse error, and so does valid JSON whose root is an object,
    // since the records lie in a bare array.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    const QJsonArray array = document.array();
    records.reserve(array.size());
    for (const QJsonValue &element : array) {
        const std::optional<HomeFeed::Kept> record =
            element.isObject() ? HomeFeed::Kept::read(element.toObject()) : std::nullopt;
        // The records appended before the bad one stay in `records`, so a caller must drop the
        // list on false, as Kept::load does.
        if (!record)
            return false;
        records.append(*record);
    }
    return true;
}

} // namespace

// The kind becomes its plain number so that it can go into JSON. `words` isn't set here and stays
// empty until a caller fills it.
HomeFeed::Kept::Kept(const Hit &hit)
    : page(hit.page)
    , full(hit.full)
    , thumb(hit.thumb)
    , title(hit.title)
    , site(hit.site)
    , format(hit.format())
    , by(hit.by)
    , date(hit.date)
    , kind(qint64(hit.kind))
    , width(hit.width())
    , height(hit.height())
    , bytes(hit.bytes())
    , duration(hit.duration)
    , views(hit.views)
    , when(hit.when)
{
}

RawHit HomeFeed::Kept::raw(qint64 rank) const
{
    RawHit hit;
    hit.page = page;
    hit.full = full;
    hit.thumb = thumb;
    hit.title = title;
    hit.site = site;
    hit.format = format;
    hit.width = width;
    hit.height = height;
    hit.bytes = bytes;
    hit.rank = rank;
    hit.by = by;
    hit.date = date;
    hit.duration = duration;
    hit.views = views;
    // The range is checked before the cast: 3 passes, while 4 or -1 gives web. The record keeps
    // its own number, and json() writes that back unchanged.
    hit.kind = kind >= 0 && kind <= 3 ? HitKind(kind) : HitKind::web;
    hit.when = when;
    return hit;
}

// The keys must match those in read() one for one. A key that read() demands but this doesn't
// write would make any file with a record in it fail on its next load and be moved aside.
QJsonObject HomeFeed::Kept::json() const
{
    return QJsonObject{
        {QStringLiteral("page"), page},
        {QStringLiteral("full"), full},
        {QStringLiteral("thumb"), thumb},
        {QStringLiteral("title"), title},
        {QStringLiteral("site"), site},
        {QStringLiteral("format"), format},
        {QStringLiteral("by"), by},
        {QStringLiteral("date"), date},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("views"), views},
        {QStringLiteral("when"), when},
        {QStringLiteral("words"), words},
    };
}

std::optional<HomeFeed::Kept> HomeFeed::Kept::read(const QJsonObject &object)
{
    Kept record;
    const QJsonValue when = object.value(u"when");
    // The chain stops at the first key that fails and leaves `record` partly filled, so it is
    // returned only when the chain has run through. Keys beyond these sixteen are ignored.
    const bool complete = readText(object, u"page", record.page)
        && readText(object, u"full", record.full)
        && readText(object, u"thumb", record.thumb)
        && readText(object, u"title", record.title)
        && readText(object, u"site", record.site)
        && readText(object, u"format", record.format)
        && readText(object, u"by", record.by)
        && readText(object, u"date", record.date)
        && readInteger(object, u"kind", record.kind)
        && readInteger(object, u"width", record.width)
        && readInteger(object, u"height", record.height)
        && readInteger(object, u"bytes", record.bytes)
        && readInteger(object, u"duration", record.duration)
        && readInteger(object, u"views", record.views)
        && readText(object, u"words", record.words) && when.isDouble();
    if (!complete)
        return std::nullopt;
    record.when = when.toDouble();
    return record;
}

QList<HomeFeed::Kept> HomeFeed::Kept::load(const QString &file)
{
    const std::optional<QByteArray> bytes = StoreFile::read(file);
    if (!bytes)
        return {};
    QList<Kept> records;
    if (!decode(*bytes, records)) {
        // The next write would replace it: it goes aside first, with what the user had in it.
        SetAside::damaged(file, *bytes);
        return {};
    }
    return records;
}

void HomeFeed::Kept::store(const QList<Kept> &records, const QString &file)
{
    QJsonArray array;
    for (const Kept &record : records)
        array.append(record.json());
    // An empty list is written as [], which load() accepts as a file with no records.
    StoreFile::write(file, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<RawHit> HomeFeed::cached()
{
    const QList<Kept> records = Kept::load(cacheFile());
    QList<RawHit> hits;
    hits.reserve(records.size());
    // The size before each append is the rank, so the first record gets 0 and the third gets 2.
    for (const Kept &record : records)
        hits.append(record.raw(hits.size()));
    return hits;
}

void HomeFeed::keep(const QList<Hit *> &hits)
{
    QList<Kept> records;
    // The cap also bounds the loop: of 450 hits the first 300 are kept, of 12 all 12. The new list
    // replaces the stored one; nothing is merged.
    const qsizetype count = qMin(hits.size(), kCacheLimit);
    records.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        records.append(Kept(*hits[i]));
    Kept::store(records, cacheFile());
}
