/*
 * Exercises RelatedVideos in two layers. The static functions, which pick title words, score
 * likely matches, build the site query and choose the site engine, are called directly on
 * hand-built hits. The rest goes through load(), whose site search is answered either by canned
 * HTTP replies from the shared FixtureWeb or by made-up engine flows plugged into a local
 * WebSearch. Those searches finish on the event loop, so a test loads, waits for a condition while
 * events run, and only then reads the site's rows. FixtureWeb and the shared web outlive a single
 * test, so the fixture class clears them around each one.
 */
#include "video/RelatedVideos.h"

#include "fetch/Thumbs.h"
#include "runtime/EngineDriver.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FileOpens.h"
#include "support/FixtureWeb.h"
#include "support/OwnedHits.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using test::FixtureWeb;

namespace {

// Rows count as videos unless a test overwrites the kind, and an empty author leaves the title as
// the only thing to match on.
RawHit video(const QString &page, const QString &title, const QString &by = {})
{
    RawHit raw;
    raw.page = page;
    raw.title = title;
    raw.by = by;
    raw.kind = HitKind::video;
    return raw;
}

// A QSet has no fixed order, so it is sorted before being compared with a literal list. The order
// is by code unit, not by alphabet: digits come before letters, and "тумане" before "ёжик" because
// ё is encoded after т.
QStringList sorted(QSet<QString> set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Keeps the order of the hits, so comparing the result checks order and duplicates as well as
// membership.
QStringList pages(const QList<Hit *> &hits)
{
    QStringList list;
    for (const Hit *hit : hits)
        list << hit->page;
    return list;
}

// A made-up site engine that waits at `gate`, then answers one row named after its key.
QCoro::Task<> gated(EngineDriver &driver, Query query, std::shared_ptr<QPromise<void>> gate, std::shared_ptr<bool> resumed,
                    QString key, std::shared_ptr<int> began)
{
    // Counted before the wait, so a test can tell that the search is under way while its gate is
    // still shut.
    ++*began;
    co_await gate->future();
    if (resumed)
        *resumed = true;
    // Nothing suspends between setting the flag and this report. The engine key in the address
    // shows which search a row came from.
    driver.report({video(QStringLiteral("https://site.example/%1/late").arg(key), query.text)});
}

// Runs the event loop until the condition holds, which lets replies and coroutines make progress
// meanwhile. It returns false once the time is up, so callers assert on the result rather than
// read half-finished state.
bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    return QTest::qWaitFor(done, ms);
}

} // namespace

TEST(RelatedVideos, TitleWordsAreLowerCasedPiecesOfThreeOrMoreWithoutStopWords)
{
    // Hyphens and underscores split words just as spaces do. In the first title "of" is too short
    // and "the", "best" and "video" are stop words, which leaves "2024" and "cats". Length is
    // counted in characters and not bytes, so "в" is dropped while "猫の動画" stays as one piece.
    const struct {
        const char *title;
        QStringList words;
    } cases[] = {
        {"The Best Cats VIDEO of 2024!", {"2024", "cats"}},
        {"red-fox_den (official)", {"den", "fox", "red"}},
        {"Ёжик в тумане", {"тумане", "ёжик"}},
        {"猫の動画 cats", {"cats", "猫の動画"}},
        {"the and for video part", {}},
        {"ab cd ef", {}},
        {"", {}},
    };
    for (const auto &each : cases)
        EXPECT_EQ(sorted(RelatedVideos::words(QString::fromUtf8(each.title))), each.words) << each.title;
    // Pins the size of the stop word list, so adding or removing a word has to be a deliberate
    // change here too.
    EXPECT_EQ(RelatedVideos::common().size(), 44);
}

TEST(RelatedVideos, LikeVideosScoreSharedWordsAndTheSameAuthorAndKeepTheirOrderOnTies)
{
    test::OwnedHits hits;
    Hit &playing = hits.add(video("https://v.example/0", "Red fox hunting in snow", "Wild Channel"), {});
    Hit &one = hits.add(video("https://v.example/1", "A fox in the city"), {});                // fox: 1
    // Shares no title word with the playing video, so its rank comes from the author alone,
    // matched without regard to case.
    Hit &author = hits.add(video("https://v.example/2", "Owls at night", "wild channel"), {});  // author: 10
    Hit &two = hits.add(video("https://v.example/3", "Snow fox"), {});                         // fox, snow: 2
    Hit &tie = hits.add(video("https://v.example/4", "Hunting dogs"), {});                     // hunting: 1
    hits.add(video("https://v.example/5", "Cooking pasta"), {});                               // 0
    // The title shares red, fox, hunting and snow, which would outrank the other title matches.
    // Only the kind keeps this row out.
    RawHit picture = video("https://v.example/6", "Red fox hunting in snow");
    picture.kind = HitKind::web;
    hits.add(picture, {});                                                                      // no video

    const QList<Hit *> found = RelatedVideos::similar(playing, hits.all());
    // The two hits scoring 1 stay in the order they were added, so the sort has to be stable. The
    // hit scoring 0 is left out rather than put last.
    EXPECT_EQ(test::ids(found), (QList<int>{author.id(), two.id(), one.id(), tie.id()}));

    // Never the playing video itself, and at most forty.
    test::OwnedHits many;
    Hit &first = many.add(video("https://v.example/a", "lanterns"), {});
    for (int i = 0; i < 50; ++i)
        many.add(video(QStringLiteral("https://v.example/b%1").arg(i), "lanterns"), {});
    const QList<Hit *> capped = RelatedVideos::similar(first, many.all());
    EXPECT_EQ(capped.size(), RelatedVideos::kMaxResults);
    EXPECT_FALSE(capped.contains(&first));
    // All fifty candidates tie on "lanterns", so the cap must keep the earliest ones. Id 1 is the
    // playing video, which makes id 2 the first allowed.
    EXPECT_EQ(capped.first()->id(), 2);
}

TEST(RelatedVideos, TheSiteQueryIsTheFirstEightWordsOfTheTitleWithoutAddressesElseTheAuthor)
{
    // Unlike the scoring words, the query keeps stop words, short words and capitals, and loses
    // only addresses and outer punctuation such as the "!". A title of nothing but single letters
    // gives way to the author, and with no author either the text is empty.
    const struct {
        const char *title;
        const char *by;
        const char *text;
    } cases[] = {
        {"The Best Cats VIDEO of 2024!", "", "The Best Cats VIDEO of 2024"},
        {"one two three four five six seven eight nine ten", "", "one two three four five six seven eight"},
        {"see https://x.example/a?b=1 now", "", "see now"},
        {"https://only.example/address", "Maker", "Maker"},
        {"https://only.example/address", "", ""},
        {"a b c", "Some One", "Some One"},
    };
    for (const auto &each : cases) {
        test::OwnedHits hits;
        const Query query = RelatedVideos::query(hits.add(video("https://v.example/1", each.title, each.by), {}));
        EXPECT_EQ(query.text, QString::fromUtf8(each.text)) << each.title;
        EXPECT_TRUE(query.videos);
        EXPECT_FALSE(query.more);
        EXPECT_TRUE(query.b64.isEmpty() && query.kind.isEmpty() && query.folder.isEmpty());
    }
}

TEST(RelatedVideos, TheSiteEngineComesFromTheSiteTableOnWholeHostLabelsElseFromTheResultsEngines)
{
    // Matching on bare endings would take netflix.com for x.com and sidekick.com for kick.com,
    // hence the rows that expect no engine. QHash has no fixed iteration order, so the row with
    // three engines passes reliably only if the choice does not depend on it.
    const struct {
        const char *page;
        QHash<QString, qint64> engines;
        QSet<QString> off;
        const char *engine; // "" for none
    } cases[] = {
        {"https://www.youtube.com/watch?v=abcdefghijk", {}, {}, "youtube"},
        {"https://m.youtube.com/shorts/abcdefghijk", {}, {}, "youtube"},
        {"https://youtu.be/abcdefghijk", {}, {}, "youtube"},
        {"https://www.dailymotion.com/video/x8", {}, {}, "dailymotion"},
        {"https://vk.com/video-1_2", {}, {}, "vkvideo"},
        {"https://commons.wikimedia.org/wiki/File:A.webm", {}, {}, "commons"},
        {"https://twitter.com/a/status/1", {}, {}, "x"},
        // A host that merely ends with the letters of a site is not that site.
        {"https://www.netflix.com/title/1", {}, {}, ""},
        {"https://sidekick.com/v/1", {}, {}, ""},
        // Off the table: the first of its engines that searches videos.
        {"https://videos.example/1", {{"mixkit", 1}, {"youtube", 2}, {"brave", 3}}, {}, "youtube"},
        {"https://videos.example/1", {{"brave", 1}}, {}, ""},
        // A switched-off site engine is no engine, even when another engine found it.
        {"https://www.dailymotion.com/video/x8", {{"youtube", 1}}, {"dailymotion"}, ""},
        {"https://videos.example/1", {{"youtube", 1}, {"dailymotion", 2}}, {"youtube"}, ""},
    };
    for (const auto &each : cases) {
        test::OwnedHits hits;
        const Hit &hit = hits.add(video(QString::fromUtf8(each.page), "cats"), each.engines);
        // The engine is chosen first and checked against the switched-off set afterwards. In the
        // last case youtube is chosen and is off, so the answer is none, and dailymotion is not
        // tried in its place.
        const std::optional<EngineInfo> row = RelatedVideos::engine(hit, each.off);
        EXPECT_EQ(row ? row->key : QString(), QString::fromUtf8(each.engine)) << each.page;
    }
    // Every country domain of Pinterest, and nothing that only ends like it.
    EXPECT_EQ(RelatedVideos::siteKey("www.pinterest.co.uk"), "pinterest");
    EXPECT_EQ(RelatedVideos::siteKey("pinterest.de"), "pinterest");
    EXPECT_EQ(RelatedVideos::siteKey("notpinterest.com"), "");
    EXPECT_EQ(RelatedVideos::siteKey("dropbox.com"), "");
}

// The related videos of a Dailymotion video come from Dailymotion's own search, served by the
// fixture web at its real address.
class RelatedSiteSearch : public ::testing::Test
{
protected:
    // Handlers and recorded requests left by another test would otherwise be counted here, and one
    // test expects no requests at all.
    void SetUp() override
    {
        test::useEngineHost();
        FixtureWeb::shared().reset();
    }
    void TearDown() override
    {
        // The shared web outlives the test, so a search still running is stopped before its
        // handlers are removed.
        RelatedVideos::sharedWeb().cancel();
        FixtureWeb::shared().reset();
    }

    // The page address is built from the id, so item("x1") becomes the row ending in /video/x1
    // that the tests look for.
    static QJsonObject item(const QString &id)
    {
        return QJsonObject{{"id", id}, {"url", "https://www.dailymotion.com/video/" + id}, {"title", "Cats " + id},
                           {"thumbnail_720_url", "https://s1.dmcdn.net/" + id + ".jpg"}};
    }

    static void serve(const QStringList &ids, int status = 200)
    {
        QJsonArray list;
        for (const QString &id : ids)
            list.append(item(id));
        const QByteArray body = QJsonDocument(QJsonObject{{"list", list}, {"has_more", false}}).toJson();
        // The handler runs after serve() has returned, so it holds its own copies of the body and
        // status. A status other than 200 is answered with an empty object in place of the list.
        FixtureWeb::shared().handle("api.dailymotion.com", "/videos", [body, status](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{status, status == 200 ? body : QByteArray("{}"), "application/json", {}};
        });
    }

    // Owns the playing video and the results, which RelatedVideos is handed as pointers. As a
    // fixture member it outlives the RelatedVideos local to each test body.
    test::OwnedHits hits;
};

TEST_F(RelatedSiteSearch, TheSitesVideosArriveOnceEachWithoutThePlayingOneUnderNegativeIds)
{
    // The site lists the playing video too, and both sorts list the same videos.
    serve({"x1", "x2", "xplaying", "x3"});
    Hit &playing = hits.add(video("https://www.dailymotion.com/video/xplaying", "Red cats in the snow"), {});
    RelatedVideos related;
    related.load(&playing, {}, {});
    EXPECT_EQ(related.siteName(), "Dailymotion");
    // Busy is already true when load() returns, so waiting for it to turn false cannot succeed
    // before the search has begun.
    EXPECT_TRUE(related.siteBusy());
    ASSERT_TRUE(waitFor([&] { return !related.siteBusy(); }));

    EXPECT_EQ(pages(related.site()),
              (QStringList{"https://www.dailymotion.com/video/x1", "https://www.dailymotion.com/video/x2",
                           "https://www.dailymotion.com/video/x3"}));
    // Negative ids keep the site's rows apart from ordinary hits, which have positive ids.
    for (const Hit *hit : related.site())
        EXPECT_LT(hit->id(), 0);
    EXPECT_GT(related.site()[0]->id(), related.site()[1]->id()) << "counting down";
    EXPECT_TRUE(related.siteProblem().isEmpty());
    // The text is percent-encoded in the address, so it is fully decoded before the comparison.
    const QUrlQuery asked = FixtureWeb::shared().requests().first().query();
    EXPECT_EQ(asked.queryItemValue("search", QUrl::FullyDecoded), "Red cats in the snow");
}

// The site's answer names files of this machine: those rows never become related videos, and
// showing the related videos as the column does never reads the file.
TEST_F(RelatedSiteSearch, ARowNamingALocalFileIsDroppedAndTheFileIsNeverRead)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.png");
    {
        // The block closes the file before the watch begins, so writing the picture is not counted
        // as an open.
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(&file, "PNG"));
    }
    test::FileOpens opens(secret);
    // If the watch could not be set up, a count of zero at the end would prove nothing.
    ASSERT_TRUE(opens.watching());
    // One row has the local address only as its thumbnail and the other only as its page, so each
    // field is tested by itself. They sit between x1 and x2, which shows that dropping a row does
    // not end the list.
    QJsonObject byThumb = item("xthumb");
    byThumb["thumbnail_720_url"] = QUrl::fromLocalFile(secret).toString();
    QJsonObject byPage = item("xpage");
    byPage["url"] = QUrl::fromLocalFile(secret).toString();
    const QByteArray body =
        QJsonDocument(QJsonObject{{"list", QJsonArray{item("x1"), byThumb, byPage, item("x2")}}, {"has_more", false}}).toJson();
    FixtureWeb::shared().handle("api.dailymotion.com", "/videos", [body](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, body, "application/json", {}};
    });
    Hit &playing = hits.add(video("https://www.dailymotion.com/video/xplaying", "Red cats in the snow"), {});
    RelatedVideos related;
    related.load(&playing, {}, {});
    ASSERT_TRUE(waitFor([&] { return !related.siteBusy(); }));
    EXPECT_EQ(pages(related.site()),
              (QStringList{"https://www.dailymotion.com/video/x1", "https://www.dailymotion.com/video/x2"}));

    Thumbs thumbs(dir.filePath("thumbs"));
    for (Hit *hit : related.site()) {
        EXPECT_EQ(Thumbs::of(*hit), Thumbs::Of::web);
        EXPECT_TRUE(hit->local().isEmpty());
        // Waiting for each image gives a file read the chance to happen before the opens are
        // counted. Whether the image loads does not matter here.
        test::await(thumbs.image(hit->thumb, hit->page, Thumbs::of(*hit)));
    }
    EXPECT_EQ(opens.count(), 0);
}

TEST_F(RelatedSiteSearch, AFailureBeforeAnyVideoIsTheProblemLine)
{
    serve({}, 500);
    Hit &playing = hits.add(video("https://www.dailymotion.com/video/xplaying", "Red cats"), {});
    RelatedVideos related;
    related.load(&playing, {}, {});
    ASSERT_TRUE(waitFor([&] { return !related.siteBusy(); }));
    EXPECT_TRUE(related.site().isEmpty());
    // Only the site's name at the front is fixed; the wording after it is free to change.
    EXPECT_TRUE(related.siteProblem().startsWith("Dailymotion: ")) << related.siteProblem().toStdString();
}

TEST_F(RelatedSiteSearch, NoEngineOrNoWordsStartsNoSearchAndLoadingTheSameResultAgainDoesNothing)
{
    // The host is not in the site table and the hit has no engines, so no site search is possible.
    // The list of similar videos still works, as it needs only the results.
    Hit &elsewhere = hits.add(video("https://videos.example/1", "Red cats"), {});
    Hit &like = hits.add(video("https://videos.example/2", "Cats asleep"), {});
    // This one does have a site engine, but its title is just an address and it has no author, so
    // the query text is empty.
    Hit &noWords = hits.add(video("https://www.dailymotion.com/video/x9", "https://a.example/b"), {});
    RelatedVideos related;
    related.load(&elsewhere, hits.all(), {});
    EXPECT_TRUE(related.siteName().isEmpty());
    EXPECT_FALSE(related.siteBusy());
    EXPECT_EQ(related.results(), QList<Hit *>{&like});

    // The same result again keeps what it has, whatever the results are now.
    related.load(&elsewhere, {}, {});
    // The second call passed no results, so working the list out again would have emptied it.
    EXPECT_EQ(related.results(), QList<Hit *>{&like});

    related.load(&noWords, hits.all(), {});
    EXPECT_TRUE(related.siteName().isEmpty());
    EXPECT_TRUE(related.results().isEmpty());
    EXPECT_TRUE(FixtureWeb::shared().requests().isEmpty());

    // Another result and then the first again work it all out anew.
    related.load(&elsewhere, {}, {});
    // Only the last loaded result is remembered. Having loaded another in between, this call
    // starts over with the empty results it was given.
    EXPECT_TRUE(related.results().isEmpty());
}

// The site search of the video before is still answering when another video loads: what it
// sends late must not land in the new video's list.
TEST(RelatedVideos, RowsOfTheVideoBeforeArrivingAfterASwitchAreDropped)
{
    test::useEngineHost();
    auto first = std::make_shared<QPromise<void>>();
    auto second = std::make_shared<QPromise<void>>();
    first->start();
    second->start();
    auto firstResumed = std::make_shared<bool>(false);
    auto began = std::make_shared<int>(0);
    WebSearch web;
    // The dailymotion search waits at the first gate and any other at the second, so the test
    // decides which one answers when. The picker captures locals by reference, and they are
    // declared before the web so that they outlive it.
    web.setFlowPicker([&](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
        const bool isFirst = key == u"dailymotion";
        auto gate = isFirst ? first : second;
        // The flow runs after the picker has returned, so it captures by value. Passing the shared
        // pointers on as parameters stores them in the coroutine itself, where they survive the
        // wait even if this lambda is gone.
        return EngineFlow([gate, isFirst, firstResumed, key, began](EngineDriver &driver, Query query) {
            return gated(driver, std::move(query), gate, isFirst ? firstResumed : nullptr, key, began);
        });
    });
    test::OwnedHits hits;
    Hit &a = hits.add(video("https://www.dailymotion.com/video/xa", "Cats"), {});
    Hit &b = hits.add(video("https://www.nicovideo.jp/watch/sm1", "Dogs"), {});
    RelatedVideos related(&web);
    related.load(&a, {}, {});
    // The first site's search is under way, waiting for its answer, when the switch comes.
    ASSERT_TRUE(waitFor([&] { return *began == 1; }));
    related.load(&b, {}, {});
    EXPECT_EQ(related.siteName(), "Niconico");

    // The second gate stays shut until the first search has resumed, so the late row is sent while
    // the new video's list is still waiting. Had it been accepted, the final comparison would find
    // a dailymotion page next to the niconico one.
    first->finish();
    ASSERT_TRUE(waitFor([&] { return *firstResumed; }));
    second->finish();
    ASSERT_TRUE(waitFor([&] { return !related.site().isEmpty(); }));
    EXPECT_EQ(pages(related.site()), QStringList{"https://site.example/niconico/late"});
    web.cancel();
}

TEST(RelatedVideos, OnlyVideoRowsCountAndAtMostSixtyStay)
{
    test::useEngineHost();
    WebSearch web;
    web.setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        // The co_return below is what makes this lambda a coroutine, as it awaits nothing. It
        // captures nothing either, so it does not depend on the lambda object staying alive.
        return EngineFlow([](EngineDriver &driver, Query) -> QCoro::Task<> {
            QList<RawHit> rows;
            for (int i = 0; i < 70; ++i)
                rows << video(QStringLiteral("https://www.dailymotion.com/video/v%1").arg(i), "Cats");
            RawHit picture = video("https://www.dailymotion.com/picture", "Cats");
            picture.kind = HitKind::web;
            rows.prepend(picture);
            // The same video twice in one batch is listed once.
            rows.insert(2, rows[1]);
            driver.report(rows);
            co_return;
        });
    });
    test::OwnedHits hits;
    Hit &playing = hits.add(video("https://www.dailymotion.com/video/xa", "Cats"), {});
    RelatedVideos related(&web);
    related.load(&playing, {}, {});
    ASSERT_TRUE(waitFor([&] { return !related.siteBusy(); }));
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(related.site().size(), RelatedVideos::kMaxSite);
    EXPECT_EQ(related.site().first()->page, "https://www.dailymotion.com/video/v0");
    EXPECT_EQ(related.site()[1]->page, "https://www.dailymotion.com/video/v1");
    // The limit counts rows that are kept. Cutting the batch to sixty before dropping the picture
    // and the repeated v0 would have ended the list at v57.
    EXPECT_EQ(related.site().last()->page, "https://www.dailymotion.com/video/v59");
}
