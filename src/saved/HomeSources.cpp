// The home engines that read public JSON interfaces: Wikimedia Commons, Dailymotion and the
// Internet Archive. Their drivers load no page.
#include "saved/HomeFeed.h"

#include "engines/Engines.h"
#include "runtime/EngineDriver.h"
#include "runtime/Net.h"
#include "runtime/Sizes.h"
#include "runtime/Web.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {
const QString kCommonsSite = QStringLiteral("https://commons.wikimedia.org");
const QString kCommonsHost = QStringLiteral("commons.wikimedia.org");
// With formatversion=2 the pages come as an array, which objects() needs; the older format keys
// them by page id and would yield no hits. The iiurlwidth parameter is what makes the answer carry
// a thumburl.
const QString kCommonsApi = QStringLiteral(
    "/w/api.php?action=query&format=json&formatversion=2&generator=search&gsrnamespace=6"
    "&gsrsort=create_timestamp_desc&prop=imageinfo&iiprop=url|size|mime|timestamp&iiurlwidth=640");

const QString kDailymotionApi = QStringLiteral("https://api.dailymotion.com");
const QString kDailymotionVideos = QStringLiteral("https://www.dailymotion.com/video/");
const QString kDailymotionHost = QStringLiteral("dailymotion.com");

const QString kArchiveSite = QStringLiteral("https://archive.org");
const QString kArchiveHost = QStringLiteral("archive.org");
const QString kArchiveSearch =
    QStringLiteral("mediatype:movies AND collection:(feature_films OR animationandcartoons OR prelinger OR nasa OR classic_tv)");

// One search of commons(): the text and the count go into the address, and the kind is stamped on
// each hit, since it isn't read from the answer.
struct CommonsRequest {
    QString search;
    HitKind kind;
    int count;
};

// Newest featured pictures first, then the newest videos.
const QList<CommonsRequest> &commonsRequests()
{
    static const QList<CommonsRequest> requests{
        {QStringLiteral("incategory:Featured_pictures_on_Wikimedia_Commons"), HitKind::web, 60},
        {QStringLiteral("filetype:video"), HitKind::video, 40},
    };
    return requests;
}

// The objects of a list; nothing when the value is no list.
QList<QJsonObject> objects(const QJsonValue &value)
{
    // toArray() gives an empty array for any other type, so a missing key ends as an empty list,
    // and elements that are no objects are dropped.
    QList<QJsonObject> list;
    for (const QJsonValue &element : value.toArray()) {
        if (element.isObject())
            list << element.toObject();
    }
    return list;
}

// An identifier or a name as the archive gives it: a text, or a number as its digits.
QString plainText(const QJsonValue &value)
{
    // An identifier sent as the number 1984 becomes "1984". Types other than text and number give
    // an empty text, which archive() takes as a reason to skip the entry.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return RawHit::str(value);
    return {};
}

RawHit commonsHit(const QJsonObject &page, const QJsonObject &info, HitKind kind, qint64 rank)
{
    // Matches only the last dot and the word characters up to the end, so "File:Mill 2.5.jpg" is
    // shown as "Mill 2.5".
    static const QRegularExpression extension(QStringLiteral("\\.\\w+$"));
    const QString title = RawHit::str(page.value(u"title"));
    RawHit hit;
    // The title is copied first because replace() changes the string in place. The "File:" prefix
    // stays here, as it is part of the wiki page's name.
    hit.page = kCommonsSite + QStringLiteral("/wiki/") + Engines::enc(QString(title).replace(u' ', u'_'));
    hit.full = RawHit::str(info.value(u"url"));
    hit.thumb = RawHit::str(info.value(u"thumburl"));
    hit.title = QString(title).remove(QStringLiteral("File:")).remove(extension);
    hit.width = RawHit::int_(info.value(u"width"));
    hit.height = RawHit::int_(info.value(u"height"));
    hit.bytes = RawHit::int_(info.value(u"size"));
    // Only pictures get a format; it stays empty for videos.
    if (kind == HitKind::web)
        hit.format = Web::format(hit.full, RawHit::str(info.value(u"mime")));
    hit.date = RawHit::str(info.value(u"timestamp"));
    hit.when = RawHit::time(hit.date);
    hit.site = kCommonsHost;
    hit.kind = kind;
    hit.rank = rank;
    return hit;
}

// The instant in UTC as ISO-8601 text, shown by its day.
QString dayOf(qint64 seconds)
{
    // Without this test a count of 0 would show as 1 January 1970. From 1 up the day is taken in
    // UTC, so it doesn't depend on the machine's time zone: 86400 gives 2 January 1970.
    if (seconds < 1)
        return {};
    return Sizes::day(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate));
}

RawHit dailymotionHit(const QJsonObject &entry, qint64 rank)
{
    RawHit hit;
    hit.page = RawHit::str(entry.value(u"url"));
    // An entry without a usable url gets its address built from its id.
    if (hit.page.isEmpty())
        hit.page = kDailymotionVideos + RawHit::str(entry.value(u"id"));
    hit.thumb = RawHit::str(entry.value(u"thumbnail_720_url"));
    hit.title = RawHit::str(entry.value(u"title"));
    // The dot is part of the key: the answer is flat, with no nested owner object to step into.
    hit.by = RawHit::str(entry.value(u"owner.screenname"));
    hit.duration = RawHit::int_(entry.value(u"duration"));
    hit.views = RawHit::int_(entry.value(u"views_total"));
    hit.width = RawHit::int_(entry.value(u"width"));
    hit.height = RawHit::int_(entry.value(u"height"));
    const qint64 created = RawHit::int_(entry.value(u"created_time"));
    hit.when = double(created);
    hit.date = dayOf(created);
    hit.site = kDailymotionHost;
    hit.kind = HitKind::video;
    hit.rank = rank;
    return hit;
}

// Both addresses are built from the identifier, so the caller must pass one that isn't empty.
RawHit archiveHit(const QJsonObject &entry, const QString &identifier, qint64 rank)
{
    RawHit hit;
    hit.page = kArchiveSite + QStringLiteral("/details/") + identifier;
    hit.thumb = kArchiveSite + QStringLiteral("/services/img/") + identifier;
    hit.title = RawHit::str(entry.value(u"title"));
    const QJsonValue creator = entry.value(u"creator");
    // The creator may be a single value or a list; the list ["Ann", 12] becomes "Ann, 12".
    if (creator.isArray()) {
        QStringList names;
        for (const QJsonValue &name : creator.toArray())
            names << plainText(name);
        hit.by = names.join(QStringLiteral(", "));
    } else {
        hit.by = RawHit::str(creator);
    }
    const QString published = RawHit::str(entry.value(u"publicdate"));
    hit.date = Sizes::day(published);
    hit.when = RawHit::time(published);
    hit.site = kArchiveHost;
    hit.kind = HitKind::video;
    hit.rank = rank;
    return hit;
}

// One request of a runner; cancelling the run ends it, whatever the site does meanwhile.
QCoro::Task<QJsonObject> ask(EngineDriver &driver, QString address)
{
    return Net::json(std::move(address), driver.token);
}
} // namespace

// The searches run one after the other, and each answer is reported before the next is asked for,
// so the pictures don't wait for the videos. An exception from the first search ends the runner
// before the second. Ranks start again at 0 in each report.
QCoro::Task<> HomeFeed::commons(EngineDriver &driver, Query)
{
    for (const CommonsRequest &request : commonsRequests()) {
        const QJsonObject answer =
            co_await ask(driver, kCommonsSite + kCommonsApi + QStringLiteral("&gsrlimit=") + QString::number(request.count)
                                     + QStringLiteral("&gsrsearch=") + Engines::enc(request.search));
        QList<QJsonObject> pages = objects(answer.value(u"query").toObject().value(u"pages"));
        // The order of the pages isn't relied on; `index` holds each one's place in the search.
        // Pages with the indexes 3, 1, 2 are put back as 1, 2, 3, so that the ranks given below
        // follow the search.
        std::stable_sort(pages.begin(), pages.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return RawHit::int_(a.value(u"index")) < RawHit::int_(b.value(u"index"));
        });
        QList<RawHit> hits;
        for (const QJsonObject &page : std::as_const(pages)) {
            const QJsonValue infos = page.value(u"imageinfo");
            // at(0) on an empty array gives an undefined value, so a page without image details is
            // skipped by the next test.
            const QJsonValue info = infos.toArray().at(0);
            if (!info.isObject())
                continue;
            // The rank is the number of hits kept so far, so skipped pages leave no gap.
            hits << commonsHit(page, info.toObject(), request.kind, hits.size());
        }
        driver.report(hits);
    }
}

QCoro::Task<> HomeFeed::dailymotion(EngineDriver &driver, Query)
{
    // The answer holds only the fields named here, so a key that dailymotionHit() reads must be in
    // this list too.
    const QJsonObject answer = co_await ask(
        driver, kDailymotionApi
                    + QStringLiteral("/videos?fields=id,title,thumbnail_720_url,duration,views_total,created_time,"
                                     "owner.screenname,url,width,height&limit=60&sort=trending"));
    QList<RawHit> hits;
    for (const QJsonObject &entry : objects(answer.value(u"list")))
        hits << dailymotionHit(entry, hits.size());
    driver.report(hits);
}

QCoro::Task<> HomeFeed::archive(EngineDriver &driver, Query)
{
    const QJsonObject answer =
        co_await ask(driver, kArchiveSite + QStringLiteral("/advancedsearch.php?q=") + Engines::enc(kArchiveSearch)
                                 + QStringLiteral("&fl[]=identifier&fl[]=title&fl[]=publicdate&fl[]=creator"
                                                  "&sort[]=publicdate+desc&rows=40&output=json"));
    QList<RawHit> hits;
    // If `response` or `docs` is missing, each step yields an empty value, and the runner reports
    // an empty list instead of failing.
    for (const QJsonObject &entry : objects(answer.value(u"response").toObject().value(u"docs"))) {
        const QString identifier = plainText(entry.value(u"identifier"));
        if (!identifier.isEmpty())
            hits << archiveHit(entry, identifier, hits.size());
    }
    driver.report(hits);
}
