/*
 * Both engines fetch one page of results at a time, turn its items into rows and report them
 * before asking for the next, so what was reported stands when a later request fails. A running
 * offset carries the numbering from page to page. A cancellation is always passed on, while
 * another failure is thrown only near the start: Dailymotion goes by whether it has any hits yet,
 * Niconico by whether it is on the first page. Dailymotion also walks through several sort orders
 * and drops videos it has already taken.
 */
#include "engines/Engines.h"

#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"
#include "runtime/Net.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <exception>

// The video sites whose public JSON search interface the application reads itself, without
// a page: Dailymotion and Niconico. Each page of items is written as the rows a page script
// would answer and read back through RawHit::list, so these engines rank and filter exactly
// as the scripted ones do.
namespace {
const QString kDailymotionApi = QStringLiteral("https://api.dailymotion.com");
const QString kDailymotionVideos = QStringLiteral("https://www.dailymotion.com/video/");
const QString kDailymotionSite = QStringLiteral("dailymotion.com");
// dailymotionRow() reads its values by these same names, so a field used there must be asked for
// here. Two thumbnails and two owner names are requested because either() falls back from one to
// the other.
const QString kDailymotionFields =
    QStringLiteral("id,title,thumbnail_1080_url,thumbnail_720_url,duration,views_total,created_time,owner.screenname,"
                   "owner.username,url,width,height");
constexpr double kDailymotionGap = 1;

const QString kNiconicoApi = QStringLiteral("https://snapshot.search.nicovideo.jp");
const QString kNiconicoWatch = QStringLiteral("https://www.nicovideo.jp/watch/");
const QString kNiconicoSite = QStringLiteral("nicovideo.jp");
constexpr int kNiconicoPageSize = 100;
// Pages are counted from 0 and the last one is included: 1 means two pages, up to 200 items, and 4
// means five pages, up to 500.
constexpr int kNiconicoLastPage = 1;
constexpr int kNiconicoMoreLastPage = 4;
constexpr double kNiconicoGap = 0.5;

// The two numbers are page limits, for an ordinary search and for one with more results.
struct Sort {
    QString name;
    int pages;
    int morePages;
};

// Relevance first, then the most watched, which brings in what relevance ranks low.
const QList<Sort> &dailymotionSorts()
{
    // At 100 items a page this allows up to 300 and 100 items ordinarily, and 1000 and 200 with
    // more results, before repeats are dropped.
    static const QList<Sort> sorts{{QStringLiteral("relevance"), 3, 10}, {QStringLiteral("visited"), 1, 2}};
    return sorts;
}

QString text(const QJsonObject &item, const QString &key)
{
    return RawHit::str(item.value(key));
}

// Either text, the second when the first is empty.
QString either(const QJsonObject &item, const QString &first, const QString &second)
{
    const QString value = text(item, first);
    return value.isEmpty() ? text(item, second) : value;
}

QJsonObject dailymotionRow(const QJsonObject &item)
{
    QString page = text(item, QStringLiteral("url"));
    // An item without an address gets one made from its id.
    if (page.isEmpty())
        page = kDailymotionVideos + text(item, QStringLiteral("id"));
    // The time is in seconds since 1970: 86400 becomes 1970-01-02T00:00:00Z. A value below 1 is
    // written as an empty date instead of a false one.
    const qint64 created = RawHit::int_(item.value(u"created_time"));
    const QString date =
        created < 1 ? QString() : QDateTime::fromSecsSinceEpoch(created, Qt::UTC).toString(Qt::ISODate);
    return QJsonObject{
        {"kind", "video"},
        {"page", page},
        {"thumb", either(item, QStringLiteral("thumbnail_1080_url"), QStringLiteral("thumbnail_720_url"))},
        {"title", text(item, QStringLiteral("title"))},
        {"site", kDailymotionSite},
        {"by", either(item, QStringLiteral("owner.screenname"), QStringLiteral("owner.username"))},
        {"dur", RawHit::int_(item.value(u"duration"))},
        {"views", RawHit::int_(item.value(u"views_total"))},
        {"date", date},
        {"full", ""},
        {"w", RawHit::int_(item.value(u"width"))},
        {"h", RawHit::int_(item.value(u"height"))},
    };
}

QJsonObject niconicoRow(const QJsonObject &item)
{
    // The thumbnail address ending in "/<id>.<version>" names the small picture; ".M" asks
    // the site for its larger one.
    static const QRegularExpression plainThumb(QStringLiteral("/\\d+\\.\\d+$"));
    QString thumb = text(item, QStringLiteral("thumbnailUrl"));
    // An address ending in just "/123", or one that already has ".M", does not match and stays as
    // it is.
    if (plainThumb.match(thumb).hasMatch())
        thumb += QStringLiteral(".M");
    // The request asks for no author or picture size, so those keys are written blank or zero to
    // keep the same row shape as dailymotionRow().
    return QJsonObject{
        {"kind", "video"},
        {"page", kNiconicoWatch + text(item, QStringLiteral("contentId"))},
        {"thumb", thumb},
        {"title", text(item, QStringLiteral("title")).replace(QStringLiteral("&amp;"), QStringLiteral("&"))},
        {"site", kNiconicoSite},
        {"by", ""},
        {"dur", RawHit::int_(item.value(u"lengthSeconds"))},
        {"views", RawHit::int_(item.value(u"viewCounter"))},
        {"date", text(item, QStringLiteral("startTime"))},
        {"full", ""},
        {"w", 0},
        {"h", 0},
    };
}

QString written(const QJsonArray &rows)
{
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// One page of an interface; the driver's cancellation wins over the page's own outcome.
QCoro::Task<QJsonObject> fetch(EngineDriver &driver, QString address)
{
    // A search that is already cancelled sends no request.
    driver.token.check();
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        answer = co_await Net::json(address);
    } catch (...) {
        // The failure is held back so that the check below runs first. If the search was cancelled
        // during the request, the cancellation is thrown and this failure is dropped.
        failure = std::current_exception();
    }
    driver.token.check();
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}
} // namespace

QCoro::Task<> Engines::dailymotionVideos(EngineDriver &driver, Query query)
{
    const QString base = kDailymotionApi + QStringLiteral("/videos?fields=") + kDailymotionFields
        + QStringLiteral("&limit=100&search=") + enc(query.text);
    qint64 offset = 0;
    // Shared by all sort orders, so a video found by relevance keeps that place when it turns up
    // again among the most watched.
    QSet<QString> taken;
    for (const Sort &sort : dailymotionSorts()) {
        const int pages = query.more ? sort.morePages : sort.pages;
        for (int page = 1; page <= pages; ++page) {
            // Only an answering site is asked gently; the first request goes out at once.
            if (offset > 0)
                co_await driver.pause(kDailymotionGap);
            QJsonObject answer;
            try {
                answer = co_await fetch(driver,
                                        base + QStringLiteral("&sort=") + sort.name + QStringLiteral("&page=")
                                            + QString::number(page));
            } catch (const Cancelled &) {
                // This has to stand before the general handler, which would otherwise take a
                // cancellation for a failed page and go on to the next sort order.
                throw;
            } catch (...) {
                if (offset == 0)
                    throw;
                // Leaves only this sort order: if page 2 of relevance fails, page 1 of the most
                // watched is still asked for.
                break;
            }
            const QJsonArray items = answer.value(u"list").toArray();
            QJsonArray rows;
            for (const QJsonValue &value : items) {
                const QJsonObject item = value.toObject();
                const QString id = text(item, QStringLiteral("id"));
                if (taken.contains(id))
                    continue;
                taken.insert(id);
                rows.append(dailymotionRow(item));
            }
            // Repeats were left out before numbering, so they leave no gaps: after 100 hits, the
            // next page starts at 100.
            const QList<RawHit> hits = RawHit::list(written(rows), offset);
            driver.report(hits);
            offset += hits.size();
            // Anything but a JSON true, a missing value included, ends this sort order. The items
            // are tested rather than the rows, so a page made up wholly of repeats does not stop
            // the paging.
            if (answer.value(u"has_more") != QJsonValue(true) || items.isEmpty())
                break;
        }
    }
}

QCoro::Task<> Engines::niconicoVideos(EngineDriver &driver, Query query)
{
    // The _limit here must equal kNiconicoPageSize, which is used both to work out each page's
    // start and to recognise a short page.
    const QString base = kNiconicoApi + QStringLiteral("/api/v2/snapshot/video/contents/search?q=") + enc(query.text)
        + QStringLiteral("&targets=title,description,tags"
                         "&fields=contentId,title,viewCounter,lengthSeconds,thumbnailUrl,startTime"
                         "&_sort=-viewCounter&_limit=100&_context=MirvoImages");
    const int lastPage = query.more ? kNiconicoMoreLastPage : kNiconicoLastPage;
    qint64 offset = 0;
    for (int page = 0;; ++page) {
        QJsonObject answer;
        try {
            // The start is worked out from the page number, 200 for page 2, and not from the hits
            // kept, because the site also counts the items that were skipped.
            answer = co_await fetch(driver, base + QStringLiteral("&_offset=") + QString::number(page * kNiconicoPageSize));
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            // What the first page brought stands when a later one fails.
            if (page == 0)
                throw;
            co_return;
        }
        const QJsonArray items = answer.value(u"data").toArray();
        QJsonArray rows;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            // Without an id there is no watch address to build, so the item is skipped.
            if (!text(item, QStringLiteral("contentId")).isEmpty())
                rows.append(niconicoRow(item));
        }
        const QList<RawHit> hits = RawHit::list(written(rows), offset, HitKind::video);
        driver.report(hits);
        offset += hits.size();

        const qint64 total = RawHit::int_(answer.value(u"meta").toObject().value(u"totalCount"));
        // A short page means the results have run out. When the total is exactly 100 and all are
        // kept, the offset reaches it after the first page, which saves a request for an empty
        // one.
        if (items.size() < kNiconicoPageSize || offset >= total || page >= lastPage)
            co_return;
        co_await driver.pause(kNiconicoGap);
    }
}
