/*
 * Searches two picture collections over JSON and turns their answers into ranked rows. NASA's
 * answers carry whole items, so its flow goes page by page and reports after each one. The Met's
 * search gives bare ids: a few requesters share one MetRun, take ids from it and leave the raw
 * bodies there, while the flow polls until they are done. The rows are then built in the order of
 * the search and reported once.
 */
#include "engines/Engines.h"

#include "runtime/EngineDriver.h"
#include "runtime/Log.h"
#include "runtime/Net.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The public collections that answer JSON: NASA's image library and The Met's collection.
namespace {
using Clock = std::chrono::steady_clock;

const QString kNasaApi = QStringLiteral("https://images-api.nasa.gov");
const QString kNasaSite = QStringLiteral("https://images.nasa.gov");
const QString kNasaHost = QStringLiteral("images.nasa.gov");
// Must equal the page_size in the address nasa asks: a page with fewer items is taken as the last.
constexpr qsizetype kNasaPage = 100;

const QString kMetApi = QStringLiteral("https://collectionapi.metmuseum.org/public/collection/");
const QString kMetHost = QStringLiteral("metmuseum.org");
// The objects are the cost: four in flight, and a common word names thousands of them.
constexpr qsizetype kMetWindow = 4;
constexpr double kMetBudget = 60;
constexpr double kMetPoll = 0.1;

// --- NASA ---

QString linkText(const QJsonObject &link, const char *name)
{
    return RawHit::str(link.value(QLatin1String(name)));
}

// One row of an item, or none when it has no usable picture address.
std::optional<RawHit> nasaRow(const QJsonObject &record, const QJsonArray &links, qint64 rank)
{
    // The canonical link wins and leaves the row without a size; otherwise the widest link gives
    // both address and size.
    QString canonical;
    QString preview;
    std::optional<QJsonObject> widest;
    for (const QJsonValue &value : links) {
        const QJsonObject link = value.toObject();
        const QString rel = linkText(link, "rel");
        if (canonical.isEmpty() && rel == u"canonical")
            canonical = linkText(link, "href");
        if (preview.isEmpty() && rel == u"preview")
            preview = linkText(link, "href");
        const qint64 width = RawHit::int_(link.value(u"width"));
        // Links without a positive width never compete, and of equal widths the first stays: 640,
        // 1280, 1280 picks the second link.
        if (width > 0 && (!widest || width > RawHit::int_(widest->value(u"width"))))
            widest = link;
    }
    RawHit row;
    if (!canonical.isEmpty()) {
        row.full = canonical;
    } else if (widest) {
        row.full = linkText(*widest, "href");
        row.width = RawHit::int_(widest->value(u"width"));
        row.height = RawHit::int_(widest->value(u"height"));
    }
    // A preview alone makes no row, since it could only serve as the thumbnail.
    if (row.full.isEmpty())
        return std::nullopt;
    row.thumb = preview.isEmpty() ? row.full : preview;
    row.page = kNasaSite + QStringLiteral("/details/") + Engines::enc(RawHit::str(record.value(u"nasa_id")));
    row.title = RawHit::str(record.value(u"title"));
    row.site = kNasaHost;
    row.rank = rank;
    const QString photographer = RawHit::str(record.value(u"photographer"));
    row.by = photographer.isEmpty() ? RawHit::str(record.value(u"center")) : photographer;
    // Ten characters keep the day of a timestamp: "1969-07-20T00:00:00Z" becomes "1969-07-20".
    row.date = RawHit::str(record.value(u"date_created")).left(10);
    row.kind = HitKind::web;
    return row;
}

// --- The Met ---

// What the object requests share; the requests outlive a cancelled flow, so they hold it too.
struct MetRun {
    QList<qint64> ids;
    // Index of the first id no requester has taken yet.
    qsizetype next = 0;
    // Raw bodies by object id; an id whose request failed has no entry.
    QHash<qint64, QByteArray> records;
    Clock::time_point deadline;
    CancelToken token = CancelToken::none();
    // Requesters still running; the flow waits for this to reach zero.
    int working = 0;
};

// One of the window's requesters: asks for the next object while any is left and time remains.
QCoro::Task<> metRequester(std::shared_ptr<MetRun> run)
{
    while (run->next < run->ids.size() && Clock::now() < run->deadline && !run->token.isCancelled()) {
        // Taking the id and moving on happen with no suspension between, so requesters taking
        // turns on one thread never take the same position.
        const qint64 id = run->ids[run->next++];
        try {
            const QString address = kMetApi + QStringLiteral("v1/objects/") + QString::number(id);
            const QList<QByteArray> headers;
            const Net::Reply reply = co_await Net::fetch(address, headers, run->deadline);
            if (reply.status >= 200 && reply.status <= 299)
                run->records.insert(id, reply.body);
            else
                run->records.remove(id);
        } catch (const std::exception &) {
            // A failed object costs its own rows and nothing else: the requester goes on with the
            // next id.
            run->records.remove(id);
        }
    }
    --run->working;
}

// Rows of one object, its primary picture first; without a primary picture there are none, even if
// additional ones are listed.
QList<RawHit> metRows(const QJsonObject &object, bool more, qint64 rank)
{
    const QString primary = RawHit::str(object.value(u"primaryImage"));
    if (primary.isEmpty())
        return {};
    QStringList pictures{primary};
    const QJsonValue additional = object.value(u"additionalImages");
    if (more && additional.isArray()) {
        QStringList extra;
        for (const QJsonValue &value : additional.toArray()) {
            // One entry that isn't a text drops all the additional pictures. The second call
            // passes false for more, so it skips this branch and returns the primary picture's row
            // alone.
            if (!value.isString())
                return metRows(object, false, rank);
            extra << value.toString();
        }
        pictures << extra;
    }
    const QString small = RawHit::str(object.value(u"primaryImageSmall"));
    const QString artist = RawHit::str(object.value(u"artistDisplayName"));
    QString title = RawHit::str(object.value(u"title"));
    if (!artist.isEmpty())
        title += QStringLiteral(" - ") + artist;
    QList<RawHit> rows;
    for (qsizetype k = 0; k < pictures.size(); ++k) {
        RawHit row;
        row.page = RawHit::str(object.value(u"objectURL"));
        row.full = pictures[k];
        // The small picture belongs to the primary one. The others get theirs by swapping a path
        // segment, ".../original/a.jpg" to ".../web-large/a.jpg"; an address without that segment
        // stays as it is.
        row.thumb = k == 0 && !small.isEmpty() ? small
                                               : QString(pictures[k]).replace(QStringLiteral("/original/"),
                                                                              QStringLiteral("/web-large/"));
        row.title = title;
        row.site = kMetHost;
        row.rank = rank + k;
        row.by = artist;
        row.date = RawHit::str(object.value(u"objectDate"));
        row.kind = HitKind::web;
        rows << row;
    }
    return rows;
}
} // namespace

QCoro::Task<> Engines::nasa(EngineDriver &driver, Query query)
{
    const int last = query.more ? 5 : 2;
    // Runs on across pages, so that a later page ranks after an earlier one: after 100 items with
    // records, the second page starts at 100.
    qint64 rank = 0;
    for (int page = 1; page <= last; ++page) {
        const QJsonObject answer = co_await Net::json(kNasaApi + QStringLiteral("/search?media_type=image&page_size=100&page=")
                                                      + QString::number(page) + QStringLiteral("&q=") + enc(logoWords(query)));
        driver.token.check();
        const QJsonArray items = answer.value(u"collection").toObject().value(u"items").toArray();
        QList<RawHit> rows;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QJsonValue record = item.value(u"data").toArray().at(0);
            if (!record.isObject())
                continue;
            // Every item with a record holds its place in the library's order, row or not.
            if (auto row = nasaRow(record.toObject(), item.value(u"links").toArray(), rank++))
                rows << *row;
        }
        driver.report(rows);
        // Counts the items received, not the rows made: 100 items of which three gave no row still
        // lead to the next page.
        if (items.size() < kNasaPage)
            co_return;
    }
}

QCoro::Task<> Engines::met(EngineDriver &driver, Query query)
{
    co_await metWithin(driver, query, kMetBudget);
}

QCoro::Task<> Engines::metWithin(EngineDriver &driver, Query query, double seconds)
{
    const int limit = query.more ? 100 : 40;
    const QJsonObject search = co_await Net::json(kMetApi + QStringLiteral("v1.1/search?hasImages=true&limit=")
                                                  + QString::number(limit) + QStringLiteral("&q=") + enc(logoWords(query)));
    driver.token.check();
    auto run = std::make_shared<MetRun>();
    // The budget starts once the search has answered, so that request's time is not part of it.
    // With zero seconds no object is asked for.
    run->deadline = Clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    run->token = driver.token;
    // The interface doesn't hold to the limit it was asked for: thousands of ids may come.
    for (const QJsonValue &value : search.value(u"objectIDs").toArray()) {
        const qint64 id = RawHit::int_(value);
        // Unusable ids don't use up the limit; a later valid one takes the place.
        if (id > 0 && run->ids.size() < limit)
            run->ids << id;
    }
    if (run->ids.isEmpty())
        co_return;

    // Set before any requester starts, because one may run and count itself out during its very
    // first call. The loop below counts with its own k for the same reason.
    run->working = int(std::min(kMetWindow, run->ids.size()));
    std::vector<QCoro::Task<>> requesters;
    for (int k = run->working; k > 0; --k)
        requesters.push_back(metRequester(run));
    // The requesters run on their own; a short pause between looks lets a cancelled search
    // end at once instead of after the requests still in flight.
    while (run->working > 0)
        co_await driver.pause(kMetPoll);

    QList<RawHit> rows;
    int answered = 0;
    // Walks the ids rather than the hash, which has no order of its own, so rows follow the search
    // whichever reply came first.
    for (const qint64 id : std::as_const(run->ids)) {
        const auto record = run->records.constFind(id);
        if (record == run->records.constEnd())
            continue;
        // Counts any stored body, even one that then proves not to be a JSON object and gives no
        // rows.
        ++answered;
        const QJsonDocument document = QJsonDocument::fromJson(*record);
        // The rows so far give the next rank: an object with three pictures takes 0 to 2, and the
        // one after it starts at 3.
        if (document.isObject())
            rows << metRows(document.object(), query.more, rows.size());
    }
    // Said whenever the budget left objects out, whether they were never asked or never answered.
    if (answered < run->ids.size())
        Log::write(QStringLiteral("%1: %2 of %3 objects answered in time")
                       .arg(driver.engine().name)
                       .arg(answered)
                       .arg(run->ids.size()));
    driver.report(rows);
}
