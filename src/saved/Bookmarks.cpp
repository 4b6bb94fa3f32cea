/*
 * Keeps bookmarked results and saved searches in memory and in one JSON file. Loading fills both
 * lists and a set of keys, which answers whether a result is marked. The user's changes first ask
 * writable(), then edit a list, call save() and emit signals; save() rebuilds the key set and
 * writes the whole file, so an edit to the items isn't complete without it. Items are stored as
 * plain fields and become RawHit rows on demand, and keys are computed from those rows.
 */
#include "saved/Bookmarks.h"

#include "local/LocalHit.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/RawHit.h"
#include "runtime/SetAside.h"
#include "runtime/WebRows.h"
#include "saved/StoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrl>

#include <cmath>

namespace {

// The file counts its dates in seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceEpochMs = 978307200000;

double fileSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime fromFileSeconds(double seconds)
{
    // Rounded rather than cut off, because the product of a double can fall just below a whole
    // millisecond. For 1.5 the result is 1500 + 978307200000 = 978307201500 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + kReferenceEpochMs,
                                          QTimeZone::utc());
}

QString text(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

qint64 integer(const QJsonObject &object, QStringView key, qint64 fallback)
{
    return StoreFile::integer(object.value(key)).value_or(fallback);
}

// Seconds far outside any real date would overflow the milliseconds of a QDateTime.
bool plausibleSeconds(const QJsonValue &value)
{
    // The limit of 1e13 seconds is 1e16 milliseconds, well inside a qint64, so fromFileSeconds()
    // can round it and add the reference without overflow.
    return value.isDouble() && std::isfinite(value.toDouble()) && std::abs(value.toDouble()) < 1e13;
}

// Every key is read on its own; a missing or mistyped one takes its default.
Bookmarks::Saved readItem(const QJsonObject &object, const QDateTime &now)
{
    Bookmarks::Saved item;
    item.page = text(object, u"page");
    item.full = text(object, u"full");
    item.thumb = text(object, u"thumb");
    item.goto_ = text(object, u"goto");
    item.title = text(object, u"title");
    item.site = text(object, u"site");
    item.format = text(object, u"format");
    item.by = text(object, u"by");
    item.date = text(object, u"date");
    item.kind = integer(object, u"kind", 2);
    item.width = integer(object, u"width", 0);
    item.height = integer(object, u"height", 0);
    item.bytes = integer(object, u"bytes", 0);
    item.duration = integer(object, u"duration", 0);
    item.views = integer(object, u"views", 0);
    const QJsonValue added = object.value(u"added");
    // An item without a usable date is kept and dated with the time of loading; `now` is passed in
    // so that all such items of one load share the same date.
    item.added = plausibleSeconds(added) ? fromFileSeconds(added.toDouble()) : now;
    return item;
}

// A saved search needs all three of its values.
std::optional<Bookmarks::Search> readSearch(const QJsonObject &object)
{
    const QJsonValue text = object.value(u"text");
    const QJsonValue mode = object.value(u"mode");
    const QJsonValue added = object.value(u"added");
    // Only the types of text and mode are checked, so empty strings pass. Unlike an item, a search
    // gets no defaults; load() drops it when this returns none.
    if (!text.isString() || !mode.isString() || !plausibleSeconds(added))
        return std::nullopt;
    return Bookmarks::Search{text.toString(), mode.toString(), fromFileSeconds(added.toDouble())};
}

// The keys and the date unit must match readItem(): a key renamed only here would come back as its
// default on the next load.
QJsonObject itemJson(const Bookmarks::Saved &item)
{
    return QJsonObject{
        {QStringLiteral("page"), item.page},
        {QStringLiteral("full"), item.full},
        {QStringLiteral("thumb"), item.thumb},
        {QStringLiteral("goto"), item.goto_},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("site"), item.site},
        {QStringLiteral("format"), item.format},
        {QStringLiteral("by"), item.by},
        {QStringLiteral("date"), item.date},
        {QStringLiteral("kind"), item.kind},
        {QStringLiteral("width"), item.width},
        {QStringLiteral("height"), item.height},
        {QStringLiteral("bytes"), item.bytes},
        {QStringLiteral("duration"), item.duration},
        {QStringLiteral("views"), item.views},
        {QStringLiteral("added"), fileSeconds(item.added)},
    };
}

// Must match readSearch(), which drops the whole search when one of these keys is missing.
QJsonObject searchJson(const Bookmarks::Search &search)
{
    return QJsonObject{
        {QStringLiteral("text"), search.text},
        {QStringLiteral("mode"), search.mode},
        {QStringLiteral("added"), fileSeconds(search.added)},
    };
}

QJsonArray arrayOf(const QJsonObject &file, QStringView key)
{
    // A missing or mistyped section counts as empty, so the other section is still read.
    const QJsonValue value = file.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

} // namespace

RawHit Bookmarks::Saved::raw() const
{
    RawHit hit;
    hit.page = page;
    hit.full = full;
    hit.thumb = thumb;
    hit.goto_ = goto_;
    hit.title = title;
    hit.site = site;
    hit.format = format;
    hit.width = width;
    hit.height = height;
    hit.bytes = bytes;
    hit.by = by;
    hit.date = date;
    hit.duration = duration;
    hit.views = views;
    // The file may hold any number, so the range is checked before the cast; a kind of 7, for
    // example, becomes web.
    hit.kind = kind >= 0 && kind <= 3 ? HitKind(kind) : HitKind::web;
    // Counted from the Unix epoch, unlike the dates in the file: 1.5 in the file becomes
    // 978307201.5 here.
    hit.when = double(added.toMSecsSinceEpoch()) / 1000.0;
    return hit;
}

QString Bookmarks::Search::label() const
{
    QString name = mode;
    if (mode == u"photos")
        name = QStringLiteral("Photos");
    else if (mode == u"logos")
        name = QStringLiteral("Logos");
    else if (mode == u"videos")
        name = QStringLiteral("Videos");
    else if (mode == u"local")
        name = QStringLiteral("This Computer");
    // A mode without a display name is shown as its own word: "cats" with "photos" gives "cats
    // (Photos)", with "maps" it gives "cats (maps)".
    return text + QStringLiteral(" (") + name + u')';
}

size_t qHash(const Bookmarks::Search &search, size_t seed)
{
    // Has to agree with equality: two searches that compare equal must have the same three values
    // here.
    return qHashMulti(seed, search.text, search.mode, search.added);
}

const QString Bookmarks::kUnreadableNotice =
    QStringLiteral("Bookmarks can't be changed: bookmarks.json couldn't be read, so it is left as it is.");

Bookmarks::Bookmarks(QString file, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
{
    load();
}

Bookmarks &Bookmarks::shared()
{
    // Never destroyed: views and the search model hold on to it until the process ends.
    static Bookmarks *store = new Bookmarks(QDir(Paths::support()).filePath(QStringLiteral("bookmarks.json")));
    return *store;
}

// Goes through RawHit::key() so that a shown result and a stored item, whose key comes from raw(),
// are compared by the same rule. Should RawHit::key() come to depend on a further field, that
// field must be copied here too, or marked results would no longer be found.
QString Bookmarks::key(const Hit &hit)
{
    RawHit raw;
    raw.page = hit.page;
    raw.full = hit.full;
    raw.thumb = hit.thumb;
    raw.kind = hit.kind;
    return raw.key();
}

void Bookmarks::load()
{
    const std::optional<QByteArray> bytes = StoreFile::read(m_file);
    if (!bytes) {
        // A file that is there but can't be read now may read again later (a passing I/O
        // error, a permission the user can mend): writing the next change over it would lose
        // every bookmark in it.
        if (QFileInfo::exists(m_file)) {
            // Makes writable() refuse the user's changes. A file that simply doesn't exist leaves
            // this unset, and the store starts empty and can be changed.
            m_unreadable = true;
            Log::write(QFileInfo(m_file).fileName() + QStringLiteral(" couldn't be read; it is left as it is and not written over"));
        }
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    // Valid JSON whose top level isn't an object counts as damaged too. The store then starts
    // empty but stays writable, so the next change writes a new file.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Kept aside rather than overwritten by the next save: the user's bookmarks may
        // still be recovered from it by hand.
        SetAside::damaged(m_file, *bytes);
        return;
    }

    const QJsonObject file = document.object();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonValue &element : arrayOf(file, u"items")) {
        if (element.isObject())
            m_items.append(readItem(element.toObject(), now));
    }
    for (const QJsonValue &element : arrayOf(file, u"searches")) {
        if (const std::optional<Search> search = element.isObject() ? readSearch(element.toObject()) : std::nullopt)
            m_searches.append(*search);
    }
    // Filled here because loading doesn't call save(), the other place that builds the keys.
    for (const Saved &item : std::as_const(m_items))
        m_keys.insert(item.raw().key());
}

void Bookmarks::save()
{
    // Rebuilt from the items rather than adjusted, since toggle() and moved() change the items
    // without touching the keys.
    m_keys.clear();
    QJsonArray items;
    for (const Saved &item : std::as_const(m_items)) {
        m_keys.insert(item.raw().key());
        items.append(itemJson(item));
    }
    QJsonArray searches;
    for (const Search &search : std::as_const(m_searches))
        searches.append(searchJson(search));
    const QJsonObject file{{QStringLiteral("items"), items}, {QStringLiteral("searches"), searches}};
    StoreFile::write(m_file, QJsonDocument(file).toJson(QJsonDocument::Compact));
}

bool Bookmarks::writable()
{
    if (!m_unreadable)
        return true;
    // The refusal is announced here, so callers simply return.
    emit notice(kUnreadableNotice);
    return false;
}

void Bookmarks::toggle(const Hit &hit)
{
    if (!writable())
        return;
    const QString key = Bookmarks::key(hit);
    QString line;
    if (m_keys.contains(key)) {
        // Removes every item with this key, so duplicates that came from the file go together; one
        // left behind would keep the result marked.
        m_items.removeIf([&key](const Saved &item) { return item.raw().key() == key; });
        line = QStringLiteral("Bookmark removed.");
    } else {
        Saved item;
        item.page = hit.page;
        item.full = hit.full;
        item.thumb = hit.thumb;
        item.goto_ = hit.goto_;
        item.title = hit.title;
        item.site = hit.site;
        item.by = hit.by;
        item.date = hit.date;
        item.duration = hit.duration;
        item.views = hit.views;
        item.format = hit.format();
        item.width = hit.width();
        item.height = hit.height();
        item.bytes = hit.bytes();
        item.kind = qint64(hit.kind);
        item.added = QDateTime::currentDateTimeUtc();
        // New bookmarks go first, and raws() ranks them in that order.
        m_items.prepend(item);
        line = QStringLiteral("Bookmarked. The star button shows your bookmarks.");
    }
    // Comes before the signals, so that a directly connected slot calling isMarked() already sees
    // the new keys.
    save();
    emit changed();
    emit notice(line);
}

bool Bookmarks::isMarked(const Hit &hit) const
{
    return m_keys.contains(key(hit));
}

QList<RawHit> Bookmarks::raws() const
{
    QList<RawHit> hits;
    hits.reserve(m_items.size());
    for (const Saved &item : m_items) {
        RawHit hit = item.raw();
        // A bookmarked file of this machine names its file; a bookmarked web result follows the
        // rule of every web row and names none, whatever the file says.
        const bool ofThisMachine = QUrl(hit.full).isLocalFile();
        // Only `full` decides whether the item is a local file. An item with a web address there
        // but "file:" in its page is left out of the answer, though it stays in the store.
        if (!ofThisMachine && WebRows::namesFile(hit))
            continue;
        // The rank is the position among the rows kept: if the second of three items is left out,
        // the others get 0 and 1.
        hit.rank = hits.size();
        hits.append(hit);
    }
    return hits;
}

void Bookmarks::saveSearch(const QString &text, const QString &mode)
{
    const QString words = text.trimmed();
    // The empty text is tested first, so that it is ignored without the notice writable() may
    // emit.
    if (words.isEmpty() || !writable())
        return;
    // Saving the same words in the same mode again moves that search to the front with a new date;
    // the same words in another mode remain a separate search.
    m_searches.removeIf([&](const Search &search) { return search.text == words && search.mode == mode; });
    m_searches.prepend(Search{words, mode, QDateTime::currentDateTimeUtc()});
    save();
    emit changed();
    emit notice(QStringLiteral("Search saved: the star button runs it again."));
}

void Bookmarks::removeSearch(const Search &search)
{
    if (!writable())
        return;
    const qsizetype removed = m_searches.removeAll(search);
    save();
    // Views are told only when a search really went; one that is no longer in the list causes no
    // signal.
    if (removed > 0)
        emit changed();
}

void Bookmarks::moved(const QList<std::pair<QString, QString>> &pairs)
{
    // Source paths are cleaned here and again at the lookup, so "/a/./b.png" finds "/a/b.png". If
    // a source occurs twice, the later pair wins. No writable() check is made: after an unreadable
    // load the item list is empty and toggle() adds nothing, so the save below isn't reached.
    QHash<QString, QString> places;
    for (const auto &[from, to] : pairs)
        places.insert(QDir::cleanPath(from), to);
    bool changedAny = false;
    for (Saved &item : m_items) {
        const QUrl address(item.full);
        if (!address.isLocalFile())
            continue;
        const auto place = places.constFind(QDir::cleanPath(address.toLocalFile()));
        if (place == places.cend())
            continue;
        // As the moved result itself now reads, so that it is found marked at its new place.
        const QUrl now = QUrl::fromLocalFile(*place);
        // Encoded in full, so a file named "my cat.png" ends in "my%20cat.png".
        item.full = now.toString(QUrl::FullyEncoded);
        item.thumb = item.full;
        item.title = now.fileName();
        item.site = LocalHit::site(*place);
        changedAny = true;
    }
    if (!changedAny)
        return;
    // Also replaces the old keys, which were computed from the former addresses.
    save();
    emit changed();
}
