/*
 * Checks the Dailymotion and Niconico video engines against canned answers: which addresses they
 * ask for, when they stop paging, what row an item turns into and when a failure becomes the
 * engine's own. A test fills a table of answers, keyed by sort and page for one site and by offset
 * for the other, serves it, runs the flow through search, and then compares the logged requests
 * and the rows of the Outcome. Places not in a table answer an error status. The request helpers
 * read the whole log, so the loops clear it before running a case.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kDailymotionHost = QStringLiteral("api.dailymotion.com");
const QString kNiconicoHost = QStringLiteral("snapshot.search.nicovideo.jp");
const QString kNiconicoPath = QStringLiteral("/api/v2/snapshot/video/contents/search");

// Compared with the start of the raw address, so the order of the fields and the encoding of the
// words count. The sort and the page follow it.
const QString kDailymotionAsk =
    QStringLiteral("/videos?fields=id,title,thumbnail_1080_url,thumbnail_720_url,duration,views_total,created_time,"
                   "owner.screenname,owner.username,url,width,height&limit=100&search=red%20cats");
const QString kNiconicoAsk =
    QStringLiteral("/api/v2/snapshot/video/contents/search?q=red%20cats&targets=title,description,tags"
                   "&fields=contentId,title,viewCounter,lengthSeconds,thumbnailUrl,startTime&_sort=-viewCounter"
                   "&_limit=100&_context=MirvoImages");

// A video row in one line: rank, page, thumbnail, title, site, channel, length, views, date, size.
QString video(const RawHit &hit)
{
    // Empty fields stay in place, so a row without a date shows two blanks between its bars. The
    // kind stands last.
    return QString::number(hit.rank) + u' '
        + QStringList{hit.page, hit.thumb, hit.title, hit.site, hit.by, QString::number(hit.duration),
                      QString::number(hit.views), hit.date,
                      QString::number(hit.width) + u'x' + QString::number(hit.height), bingyahoo::kindName(hit.kind)}
              .join(QStringLiteral(" | "));
}

QStringList pagesOf(const Outcome &outcome)
{
    QStringList pages;
    for (const RawHit &hit : outcome.rows)
        pages << hit.page;
    return pages;
}

// Dailymotion's pages: for a sort and a page number, the answer; a missing page answers 500.
using DailymotionPages = QMap<QPair<QString, int>, FixtureWeb::Answer>;

QJsonObject motion(const QString &id)
{
    return QJsonObject{{"id", id}, {"url", "https://www.dailymotion.com/video/" + id}, {"title", "Video " + id}};
}

// `more` is a JSON value and not a bool, so that a test can send a text in its place, or leave the
// key out with QJsonValue::Undefined.
FixtureWeb::Answer motionPage(const QStringList &ids, QJsonValue more = true)
{
    QJsonArray list;
    for (const QString &id : ids)
        list.append(motion(id));
    QJsonObject answer{{"list", list}};
    if (!more.isUndefined())
        answer.insert("has_more", more);
    return json(answer);
}

void serveDailymotion(const DailymotionPages &pages)
{
    FixtureWeb::shared().handle(kDailymotionHost, QStringLiteral("/videos"), [pages](const FixtureWeb::Request &request) {
        const QUrlQuery query = request.query();
        const QPair<QString, int> at{query.queryItemValue("sort"), query.queryItemValue("page").toInt()};
        return pages.value(at, FixtureWeb::Answer{500, "{}", "application/json", {}});
    });
}

// Every sort page full and with more to come, each id its page's own.
DailymotionPages endless()
{
    DailymotionPages pages;
    for (const QString sort : {"relevance", "visited"}) {
        // Ten pages are as many as the relevance sort asks for with `more`. An eleventh request
        // would get the 500 and still stand in the log, so the limit seen is the engine's and not
        // the table's.
        for (int page = 1; page <= 10; ++page)
            pages.insert({sort, page}, motionPage({QStringLiteral("%1%2").arg(sort).arg(page)}));
    }
    return pages;
}

QStringList sortPages()
{
    QStringList asked;
    for (const auto &request : requests(kDailymotionHost, "/videos")) {
        // A wrong address is noted as a failure, but the loop goes on, so the caller still gets
        // the full list to compare.
        EXPECT_TRUE(request.target().startsWith(kDailymotionAsk + "&sort=")) << request.target().toStdString();
        asked << request.query().queryItemValue("sort") + u' ' + request.query().queryItemValue("page");
    }
    return asked;
}

QJsonObject nico(const QString &id)
{
    // The thumbnail ends in two runs of digits joined by a point, the form that gains .M in the
    // item test; the paging tests don't look at it.
    return QJsonObject{{"contentId", id}, {"title", "Nico " + id}, {"thumbnailUrl", "https://nicovideo.cdn.nimg.jp/thumbnails/1/1.2"}};
}

// Marks a missing total. 0 would not do, as it could be a real claim.
constexpr int kNoTotal = -1;

// A Niconico page of `count` items named after the offset, and the total the site claims.
FixtureWeb::Answer nicoPage(int offset, int count, int total)
{
    QJsonArray data;
    // The id continues from the offset: the third item of the page at 100 is sm102. With full
    // pages in order a row's rank and its number agree, which the paging test relies on.
    for (int i = 0; i < count; ++i)
        data.append(nico(QStringLiteral("sm%1").arg(offset + i)));
    QJsonObject meta{{"status", 200}};
    if (total != kNoTotal)
        meta.insert("totalCount", total);
    return json(QJsonObject{{"data", data}, {"meta", meta}});
}

// Niconico's pages by offset; a missing one answers 503.
void serveNiconico(const QMap<int, FixtureWeb::Answer> &pages)
{
    FixtureWeb::shared().handle(kNiconicoHost, kNiconicoPath, [pages](const FixtureWeb::Request &request) {
        // A request without _offset reads as 0 and would get the first page; nicoOffsets catches
        // that by requiring the parameter.
        return pages.value(request.query().queryItemValue("_offset").toInt(),
                           FixtureWeb::Answer{503, "{}", "application/json", {}});
    });
}

QList<int> nicoOffsets()
{
    QList<int> offsets;
    for (const auto &request : requests(kNiconicoHost, kNiconicoPath)) {
        EXPECT_TRUE(request.target().startsWith(kNiconicoAsk + "&_offset=")) << request.target().toStdString();
        offsets << request.query().queryItemValue("_offset").toInt();
    }
    return offsets;
}
} // namespace

class VideoInterfaces : public ::testing::Test
{
protected:
    // The fixture web is shared, so what an earlier test left in it has to go before the next one
    // starts.
    void SetUp() override { web.reset(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(VideoInterfaces, DailymotionAsksRelevanceThenMostVisitedUpToTheirPageLimits)
{
    // Without `more` the limits are three pages of relevance and one of most visited, with it ten
    // and two. The served pages keep promising more, so nothing but these limits ends a sort here.
    const struct {
        bool more;
        QStringList asked;
    } cases[] = {
        {false, {"relevance 1", "relevance 2", "relevance 3", "visited 1"}},
        {true,
         {"relevance 1", "relevance 2", "relevance 3", "relevance 4", "relevance 5", "relevance 6", "relevance 7",
          "relevance 8", "relevance 9", "relevance 10", "visited 1", "visited 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.more);
        web.clearRequests();
        serveDailymotion(endless());

        const Outcome outcome = search(&Engines::dailymotionVideos, "dailymotion", words("red cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(sortPages(), c.asked);
        ASSERT_EQ(outcome.rows.size(), c.asked.size());
        for (qsizetype i = 0; i < outcome.rows.size(); ++i) {
            EXPECT_EQ(outcome.rows[i].rank, i);
            // The served ids are sort and page run together, so dropping the blank from "visited
            // 1" gives the id expected at that rank. The copy is needed because remove changes the
            // text it is called on.
            EXPECT_EQ(outcome.rows[i].page, "https://www.dailymotion.com/video/" + QString(c.asked[i]).remove(u' '));
        }
    }
}

TEST_F(VideoInterfaces, DailymotionItemsBecomeVideoRows)
{
    // The first item offers two thumbnails and two channel names, and the 1080 picture and the
    // screen name win. Its title loses the outer blanks, and 1714564800 seconds become
    // 2024-05-01T12:00:00Z. In the second, numbers sent as text are read, and the time 0 gives an
    // empty date and not 1970. In the third, the number 77 serves as id and builds the page
    // address, while the array and the object read as empty or 0.
    const QJsonArray list{
        QJsonObject{{"id", "x8a"}, {"url", "https://www.dailymotion.com/video/x8a"}, {"title", " Red cat "},
                    {"thumbnail_1080_url", "https://s1.dmcdn.net/v/big.jpg"}, {"thumbnail_720_url", "https://s1.dmcdn.net/v/mid.jpg"},
                    {"owner.screenname", "Cat Channel"}, {"owner.username", "catchannel"}, {"duration", 125},
                    {"views_total", 4567}, {"created_time", 1714564800}, {"width", 1920}, {"height", 1080}},
        // No page address, no big thumbnail, no screen name, no time: the fallbacks.
        QJsonObject{{"id", "x8b"}, {"url", ""}, {"title", "Plain"}, {"thumbnail_720_url", "https://s1.dmcdn.net/v/b.jpg"},
                    {"owner.username", "someone"}, {"duration", "61"}, {"views_total", "12"}, {"created_time", 0}},
        // An item of strange shape gives empty fields, never an error.
        QJsonObject{{"id", 77}, {"title", QJsonArray{1}}, {"duration", QJsonObject{}}},
    };
    DailymotionPages pages;
    pages.insert({"relevance", 1}, json(QJsonObject{{"list", list}, {"has_more", false}}));
    pages.insert({"visited", 1}, motionPage({}, false));
    serveDailymotion(pages);

    const Outcome outcome = search(&Engines::dailymotionVideos, "dailymotion", words("red cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(bingyahoo::lines(outcome.rows, video),
              (QStringList{
                  "0 https://www.dailymotion.com/video/x8a | https://s1.dmcdn.net/v/big.jpg | Red cat | dailymotion.com | "
                  "Cat Channel | 125 | 4567 | 2024-05-01T12:00:00Z | 1920x1080 | video",
                  "1 https://www.dailymotion.com/video/x8b | https://s1.dmcdn.net/v/b.jpg | Plain | dailymotion.com | someone | "
                  "61 | 12 |  | 0x0 | video",
                  "2 https://www.dailymotion.com/video/77 |  |  | dailymotion.com |  | 0 | 0 |  | 0x0 | video",
              }));
}

TEST_F(VideoInterfaces, DailymotionEndsASortWithoutMoreAndReportsAVideoOnce)
{
    // has_more must be the JSON value true: a missing one or the text "true" ends the sort as
    // false does. An empty list ends it as well, even with has_more true. In the last case a and b
    // come back in the second sort and are dropped, so c gets rank 2 and the ranks have no gap.
    const struct {
        const char *name;
        DailymotionPages pages;
        QStringList asked;
        QStringList found;
    } cases[] = {
        {"has_more false", {{{"relevance", 1}, motionPage({"a"}, false)}, {{"visited", 1}, motionPage({"b"})}},
         {"relevance 1", "visited 1"}, {"a", "b"}},
        {"has_more missing", {{{"relevance", 1}, motionPage({"a"}, QJsonValue::Undefined)}, {{"visited", 1}, motionPage({"b"})}},
         {"relevance 1", "visited 1"}, {"a", "b"}},
        {"has_more a text", {{{"relevance", 1}, motionPage({"a"}, "true")}, {{"visited", 1}, motionPage({"b"})}},
         {"relevance 1", "visited 1"}, {"a", "b"}},
        {"an empty list", {{{"relevance", 1}, motionPage({"a"})}, {{"relevance", 2}, motionPage({})}, {{"visited", 1}, motionPage({"b"})}},
         {"relevance 1", "relevance 2", "visited 1"}, {"a", "b"}},
        // The most visited videos are mostly the relevant ones again.
        {"a video in both sorts", {{{"relevance", 1}, motionPage({"a", "b"}, false)}, {{"visited", 1}, motionPage({"b", "c", "a"})}},
         {"relevance 1", "visited 1"}, {"a", "b", "c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serveDailymotion(c.pages);

        const Outcome outcome = search(&Engines::dailymotionVideos, "dailymotion", words("red cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(sortPages(), c.asked);
        QStringList expected;
        for (const QString &id : c.found)
            expected << "https://www.dailymotion.com/video/" + id;
        EXPECT_EQ(pagesOf(outcome), expected);
        for (qsizetype i = 0; i < outcome.rows.size(); ++i)
            EXPECT_EQ(outcome.rows[i].rank, i);
    }
}

TEST_F(VideoInterfaces, DailymotionFailsOnlyWhenNothingWasReported)
{
    // What counts is whether a row was reported before the failure, not which sort failed. With
    // relevance empty and visited answering 500 the engine fails; with one row from relevance the
    // same 500 is passed over and the search ends normally. The 500 comes from leaving a page out
    // of the table, as in the first case, where the table is empty.
    const struct {
        const char *name;
        DailymotionPages pages;
        QStringList asked;
        // Empty for a search that ended normally, otherwise the kind of error, a colon and its
        // message.
        QString end;
        qsizetype rows;
    } cases[] = {
        // Nothing reported yet: the failure of any sort is the engine's.
        {"the first page fails", {}, {"relevance 1"}, "other: the site answered 500", 0},
        {"relevance empty, visited fails", {{{"relevance", 1}, motionPage({}, false)}}, {"relevance 1", "visited 1"},
         "other: the site answered 500", 0},
        {"not JSON", {{{"relevance", 1}, FixtureWeb::Answer{200, "<html>", "text/html", {}}}}, {"relevance 1"},
         "other: the answer was not JSON: illegal value", 0},
        // After a row the failure ends its sort, and the next sort still runs.
        {"a later relevance page fails", {{{"relevance", 1}, motionPage({"a"})}, {{"visited", 1}, motionPage({"b"})}},
         {"relevance 1", "relevance 2", "visited 1"}, "", 2},
        {"visited fails", {{{"relevance", 1}, motionPage({"a"}, false)}}, {"relevance 1", "visited 1"}, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serveDailymotion(c.pages);

        const Outcome outcome = search(&Engines::dailymotionVideos, "dailymotion", words("red cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        EXPECT_EQ(sortPages(), c.asked);
        EXPECT_EQ(outcome.rows.size(), c.rows);
    }
}

TEST_F(VideoInterfaces, NiconicoPagesByHundredsWhileFullAndShortOfTheTotal)
{
    // Another page is asked for while the last one had 100 items and the next offset is below the
    // total. So 99 items end the search at 199 rows, and a total of 100 ends it after the first
    // page. Without a total there is no second page either. In the first five cases the table goes
    // on beyond the expected end, so asking too far would bring extra rows.
    const struct {
        const char *name;
        bool more;
        QMap<int, FixtureWeb::Answer> pages;
        QList<int> offsets;
        qsizetype rows;
    } cases[] = {
        {"two pages without more", false, {{0, nicoPage(0, 100, 5000)}, {100, nicoPage(100, 100, 5000)}, {200, nicoPage(200, 100, 5000)}},
         {0, 100}, 200},
        {"five pages with more", true,
         {{0, nicoPage(0, 100, 5000)}, {100, nicoPage(100, 100, 5000)}, {200, nicoPage(200, 100, 5000)},
          {300, nicoPage(300, 100, 5000)}, {400, nicoPage(400, 100, 5000)}, {500, nicoPage(500, 100, 5000)}},
         {0, 100, 200, 300, 400}, 500},
        {"a short page", true, {{0, nicoPage(0, 100, 5000)}, {100, nicoPage(100, 99, 5000)}, {200, nicoPage(200, 100, 5000)}},
         {0, 100}, 199},
        {"the total reached", true, {{0, nicoPage(0, 100, 100)}, {100, nicoPage(100, 100, 5000)}}, {0}, 100},
        {"no total", true, {{0, nicoPage(0, 100, kNoTotal)}, {100, nicoPage(100, 100, 5000)}}, {0}, 100},
        // What the first page brought stands when a later one fails.
        {"a later page fails", true, {{0, nicoPage(0, 100, 5000)}}, {0, 100}, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serveNiconico(c.pages);

        const Outcome outcome = search(&Engines::niconicoVideos, "niconico", words("red cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(nicoOffsets(), c.offsets);
        ASSERT_EQ(outcome.rows.size(), c.rows);
        for (qsizetype i = 0; i < outcome.rows.size(); ++i) {
            EXPECT_EQ(outcome.rows[i].rank, i);
            EXPECT_EQ(outcome.rows[i].page, QStringLiteral("https://www.nicovideo.jp/watch/sm%1").arg(i));
        }
    }
}

TEST_F(VideoInterfaces, NiconicoItemsBecomeVideoRows)
{
    // Entities are resolved once, so a doubly escaped ampersand keeps one layer. The two items
    // without a usable id are skipped before ranks are given, so sm10 gets rank 1. Of the
    // thumbnails, 9.1234 has the small form and gains .M, while 10.5.M, 11.jpg and the address
    // with a query stay as they are. The start time is handed on with its own offset from UTC.
    const QJsonArray data{
        QJsonObject{{"contentId", "sm9"}, {"title", "Cats &amp; dogs &amp;amp; more"}, {"viewCounter", 123456},
                    {"lengthSeconds", 319}, {"thumbnailUrl", "https://nicovideo.cdn.nimg.jp/thumbnails/9/9.1234"},
                    {"startTime", "2007-03-06T00:33:00+09:00"}},
        // Without an id no row, and its place isn't counted.
        QJsonObject{{"title", "No id"}, {"thumbnailUrl", "https://nicovideo.cdn.nimg.jp/thumbnails/8/8.1"}},
        QJsonObject{{"contentId", ""}, {"title", "Empty id"}},
        // Only a last segment of two runs of digits joined by a point is the small picture.
        QJsonObject{{"contentId", "sm10"}, {"title", "Big already"}, {"thumbnailUrl", "https://nicovideo.cdn.nimg.jp/thumbnails/10/10.5.M"},
                    {"viewCounter", "77"}, {"lengthSeconds", "5"}},
        QJsonObject{{"contentId", "so11"}, {"title", "Odd thumbnail"}, {"thumbnailUrl", "https://img.example/t/11.jpg"}},
        QJsonObject{{"contentId", "sm12"}, {"title", "Query"}, {"thumbnailUrl", "https://nicovideo.cdn.nimg.jp/thumbnails/12/12.3?x=1"}},
    };
    serveNiconico({{0, json(QJsonObject{{"data", data}, {"meta", QJsonObject{{"totalCount", 6}}}})}});

    const Outcome outcome = search(&Engines::niconicoVideos, "niconico", words("red cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(bingyahoo::lines(outcome.rows, video),
              (QStringList{
                  "0 https://www.nicovideo.jp/watch/sm9 | https://nicovideo.cdn.nimg.jp/thumbnails/9/9.1234.M | "
                  "Cats & dogs &amp; more | nicovideo.jp |  | 319 | 123456 | 2007-03-06T00:33:00+09:00 | 0x0 | video",
                  "1 https://www.nicovideo.jp/watch/sm10 | https://nicovideo.cdn.nimg.jp/thumbnails/10/10.5.M | Big already | "
                  "nicovideo.jp |  | 5 | 77 |  | 0x0 | video",
                  "2 https://www.nicovideo.jp/watch/so11 | https://img.example/t/11.jpg | Odd thumbnail | nicovideo.jp |  | 0 | "
                  "0 |  | 0x0 | video",
                  "3 https://www.nicovideo.jp/watch/sm12 | https://nicovideo.cdn.nimg.jp/thumbnails/12/12.3?x=1 | Query | "
                  "nicovideo.jp |  | 0 | 0 |  | 0x0 | video",
              }));
}

TEST_F(VideoInterfaces, NiconicosFirstPageFailureIsTheEngines)
{
    // The search below runs with `more`, so further pages would be allowed, yet a failing first
    // page ends it after the request at offset 0.
    const struct {
        const char *name;
        FixtureWeb::Answer first;
        QString end;
    } cases[] = {
        {"refused", FixtureWeb::Answer{503, "{}", "application/json", {}}, "other: the site answered 503"},
        {"not JSON", FixtureWeb::Answer{200, "oops", "text/plain", {}}, "other: the answer was not JSON: illegal value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serveNiconico({{0, c.first}});

        const Outcome outcome = search(&Engines::niconicoVideos, "niconico", words("red cats", true));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        EXPECT_EQ(nicoOffsets(), QList<int>{0});
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}

TEST_F(VideoInterfaces, AreTheVideoFlowsOfTheirKeys)
{
    // Both sorts end on their first page, and one item of a claimed total of one does the same for
    // Niconico, so neither flow has a further page to ask for.
    serveDailymotion({{{"relevance", 1}, motionPage({"a"}, false)}, {{"visited", 1}, motionPage({}, false)}});
    serveNiconico({{0, nicoPage(0, 1, 1)}});

    // The flow is looked up by its key here instead of being named, and the site in the page
    // addresses shows which one came back.
    const Outcome motionOutcome = search(*Engines::videoFlow("dailymotion"), "dailymotion", words("red cats"));
    const Outcome nicoOutcome = search(*Engines::videoFlow("niconico"), "niconico", words("red cats"));

    EXPECT_EQ(pagesOf(motionOutcome), QStringList{"https://www.dailymotion.com/video/a"});
    EXPECT_EQ(pagesOf(nicoOutcome), QStringList{"https://www.nicovideo.jp/watch/sm0"});
}
