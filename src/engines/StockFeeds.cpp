/*
 * Collects picture rows in two ways. For Magnific and Imgur, readPages loads the search page and
 * one script run brings all the rows in a single report. For Wallhaven and StockSnap, a loop
 * fetches a JSON page, checks for cancellation, turns its entries into rows and reports them, then
 * pauses before the next page. Ranks run on across pages in those loops, and a failure on a later
 * page leaves the earlier pages' rows reported.
 */
#include "engines/Engines.h"

#include "runtime/EngineDriver.h"
#include "runtime/Net.h"
#include "runtime/Web.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

// The picture sites read several pages at once: Magnific's and Imgur's own results sources
// by one script from inside their search pages, Wallhaven's and StockSnap's JSON interfaces
// from our own code.
namespace {
constexpr double kLoadTimeout = 45;
constexpr double kReaderTimeout = 60;

const QString kWallhaven = QStringLiteral("https://wallhaven.cc");
const QString kWallhavenSite = QStringLiteral("wallhaven.cc");
constexpr double kWallhavenPause = 1.4;

const QString kStockSnap = QStringLiteral("https://stocksnap.io");
const QString kStockSnapPictures = QStringLiteral("https://cdn.stocksnap.io");
const QString kStockSnapSite = QStringLiteral("stocksnap.io");
constexpr double kStockSnapPause = 3;
// Matches the 960w picture that stockSnapRow links to, so the reported size is that file's and not
// the original's.
constexpr qint64 kStockSnapWidth = 960;
// A page shorter than this is the last one, whatever it says of further pages.
constexpr qsizetype kStockSnapFullPage = 40;
constexpr qsizetype kStockSnapKeywords = 6;

// Loads the site's search page and runs its reader once with `pages` for __PAGES__. The reader
// ends its paging itself where a later page may; when it fails, nothing it read is reported.
QCoro::Task<> readPages(EngineDriver &driver, Query query, QString address, QString reader, QString pages)
{
    co_await driver.load(address, kLoadTimeout);
    QString script = Engines::stockReader({QStringLiteral("stockPrelude"), reader});
    // Replaced after the prelude and reader are put together, so the placeholder is filled in
    // either of them.
    script.replace(QStringLiteral("__PAGES__"), pages);
    const QString answer = co_await driver.run(script, query, kReaderTimeout);
    driver.report(RawHit::list(answer, 0, HitKind::web));
}

// The objects of a list member; none when it is anything but a list of objects.
QList<QJsonObject> objects(const QJsonValue &value)
{
    QList<QJsonObject> list;
    if (!value.isArray())
        return list;
    // A single entry of another type voids the whole list. Both callers then see a page without
    // entries and stop paging.
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            return {};
        list << entry.toObject();
    }
    return list;
}

RawHit wallpaper(const QJsonObject &entry, qint64 rank)
{
    RawHit row;
    row.page = RawHit::str(entry.value(u"url"));
    row.full = RawHit::str(entry.value(u"path"));
    // A missing "thumbs" turns into an empty object here, so the chain needs no check of its own.
    row.thumb = RawHit::str(entry.value(u"thumbs").toObject().value(u"large"));
    row.title = QStringLiteral("Wallpaper ") + RawHit::str(entry.value(u"resolution"));
    row.site = kWallhavenSite;
    row.format = Web::format(row.full, RawHit::str(entry.value(u"file_type")));
    row.width = RawHit::int_(entry.value(u"dimension_x"));
    row.height = RawHit::int_(entry.value(u"dimension_y"));
    row.bytes = RawHit::int_(entry.value(u"file_size"));
    row.rank = rank;
    // The first ten characters are the day: "2024-05-06 07:08:09" gives "2024-05-06".
    row.date = RawHit::str(entry.value(u"created_at")).left(10);
    row.kind = HitKind::web;
    return row;
}

// Accepts an id sent as text or as a number. Anything else gives "", which makes stocksnap skip
// the entry, since the row's addresses are built from the id.
QString stockSnapId(const QJsonValue &value)
{
    return value.isString() || value.isDouble() ? RawHit::str(value) : QString();
}

// Joins the first kStockSnapKeywords words. One keyword that isn't a string empties the title,
// even when it stands after the sixth; a value that isn't a list gives an empty title too.
QString stockSnapTitle(const QJsonValue &keywords)
{
    QStringList texts;
    for (const QJsonValue &word : keywords.toArray()) {
        if (!word.isString())
            return {};
        texts << word.toString();
    }
    return texts.mid(0, kStockSnapKeywords).join(QStringLiteral(", "));
}

RawHit stockSnapRow(const QJsonObject &entry, const QString &id, qint64 rank)
{
    RawHit row;
    row.page = kStockSnap + QStringLiteral("/photo/") + id;
    row.full = kStockSnapPictures + QStringLiteral("/img-thumbs/960w/") + id + QStringLiteral(".jpg");
    row.thumb = kStockSnapPictures + QStringLiteral("/img-thumbs/280h/") + id + QStringLiteral(".jpg");
    row.title = stockSnapTitle(entry.value(u"keywords"));
    row.site = kStockSnapSite;
    const qint64 width = RawHit::int_(entry.value(u"img_width"));
    const qint64 height = RawHit::int_(entry.value(u"img_height"));
    // Without both sizes the row keeps its default width and height, and the division below can't
    // meet a zero.
    if (width >= 1 && height >= 1) {
        // Never scales up. An original of 6000 x 4000 gives 960 x 640, as 960 * 4000 / 6000 = 640,
        // while 800 x 600 stays as it is. The height is worked out from the width already capped,
        // so this order matters.
        row.width = std::min(width, kStockSnapWidth);
        row.height = std::llround(double(row.width) * double(height) / double(width));
    }
    row.rank = rank;
    const QString author = RawHit::str(entry.value(u"author_name"));
    // The site's literal text "undefined" counts as no author.
    row.by = author == u"undefined" ? QString() : author;
    row.kind = HitKind::web;
    return row;
}
} // namespace

QCoro::Task<> Engines::magnificPhotos(EngineDriver &driver, Query query)
{
    // Stored back into the query so that the address and the script's run use the same words.
    query.text = logoWords(query);
    const QString address = QStringLiteral("https://www.freepik.com/search?format=search&query=") + enc(query.text)
        + QStringLiteral("&type=photo");
    const QString pages = query.more ? QStringLiteral("10") : QStringLiteral("3");
    co_await readPages(driver, query, address, QStringLiteral("magnificPhotos"), pages);
}

QCoro::Task<> Engines::imgur(EngineDriver &driver, Query query)
{
    // As in magnificPhotos, the address and the script must search for the same words.
    query.text = logoWords(query);
    const QString address = QStringLiteral("https://imgur.com/search?q=") + enc(query.text);
    const QString pages = query.more ? QStringLiteral("8") : QStringLiteral("3");
    co_await readPages(driver, query, address, QStringLiteral("imgur"), pages);
}

QCoro::Task<> Engines::wallhaven(EngineDriver &driver, Query query)
{
    const QString words = enc(logoWords(query));
    const int limit = query.more ? 10 : 4;
    qint64 position = 0;
    for (int n = 1;; ++n) {
        const QJsonObject answer = co_await Net::json(kWallhaven + QStringLiteral("/api/v1/search?q=") + words
                                                      + QStringLiteral("&page=") + QString::number(n));
        // A search cancelled during the fetch stops here, before its rows are reported.
        driver.token.check();
        QList<RawHit> rows;
        // An entry without a file still holds its place in the site's order.
        for (const QJsonObject &entry : objects(answer.value(u"data"))) {
            // Taken before the file test: if the third of 24 entries has no path, the ranks are 0,
            // 1, 3 and so on, and the next page still starts at 24.
            const qint64 rank = position++;
            if (!RawHit::str(entry.value(u"path")).isEmpty())
                rows << wallpaper(entry, rank);
        }
        driver.report(rows);
        // Also ends the search when the page had entries but none with a file.
        if (rows.isEmpty())
            co_return;
        // The site's own page count can end the loop before the limit: with last_page 3, page 3 is
        // the last one asked for even when the limit is 10.
        const qint64 last = RawHit::int_(answer.value(u"meta").toObject().value(u"last_page"));
        if (n >= last || n == limit)
            co_return;
        co_await driver.pause(kWallhavenPause);
    }
}

QCoro::Task<> Engines::stocksnap(EngineDriver &driver, Query query)
{
    // Words that leave no terms end the search before any request, as the address would have
    // nothing to search for.
    QStringList terms = slugPieces(logoWords(query));
    if (terms.isEmpty())
        co_return;
    // Each term is encoded by itself, so the plus signs joining them in the address stay
    // separators.
    for (QString &term : terms)
        term = enc(term);
    const int limit = query.more ? 6 : 2;
    qint64 rank = 0;
    for (int n = 1;; ++n) {
        // StockSnap is asked as a browser asks it, with the session's own agent and language.
        const QString address = kStockSnap + QStringLiteral("/api/search-photos/") + terms.join(u'+')
                                + QStringLiteral("/relevance/desc/") + QString::number(n);
        const QList<QByteArray> headers;
        const Net::Reply reply = co_await Net::fetch(address, headers, std::nullopt, false);
        driver.token.check();
        const QJsonDocument document = Net::document(reply);
        // A reply that isn't a JSON object becomes an empty one, which yields no entries and ends
        // the loop at the page length test.
        const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
        const QList<QJsonObject> entries = objects(answer.value(u"results"));
        QList<RawHit> rows;
        for (const QJsonObject &entry : entries) {
            // Unlike in wallhaven, a skipped entry uses up no rank, so the ranks have no gaps.
            const QString id = stockSnapId(entry.value(u"img_id"));
            if (!id.isEmpty())
                rows << stockSnapRow(entry, id, rank++);
        }
        driver.report(rows);
        // Counts entries, not rows, so a full page with some unusable ids doesn't pass for the
        // last one.
        if (entries.size() < kStockSnapFullPage)
            co_return;
        // Goes on only while the site names a later page: on page 2, a nextPage of 3 continues and
        // a nextPage of 2 or less stops.
        if (n >= RawHit::int_(answer.value(u"nextPage")) || n == limit)
            co_return;
        co_await driver.pause(kStockSnapPause);
    }
}
