/*
 * Drives the shared search model through words, pictures, local files, modes and sizes, and checks
 * the query, hits, sections, counts and log lines that come out. Engine tests fill a table of
 * made-up answers, start a search, wait until the model is no longer busy and then read the grid.
 * Others hand rows straight to the model and ask for a rebuild, or wait for the delayed one. Held
 * engines, probes and index work keep a search unfinished at a chosen moment, so that late results
 * can be tested. Model, settings and web search are shared objects, so order within a test
 * matters.
 */
#include "model/SearchModel.h"

#include "engines/Engines.h"
#include "local/GeneratedPictures.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "model/PlainResults.h"
#include "model/SharedModel.h"
#include "runtime/EngineDriver.h"
#include "runtime/Hit.h"
#include "runtime/Settings.h"
#include "runtime/WebSearch.h"
#include "saved/RecentResults.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/WaitFor.h"
#include "support/FreshProcess.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QImage>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using test::waitFor;

RawHit row(const QString &full, qint64 rank = 1, HitKind kind = HitKind::web)
{
    RawHit raw;
    raw.full = full;
    raw.thumb = full + QStringLiteral("?thumb");
    raw.page = QStringLiteral("https://pages.example/") + full.section(u'/', -1);
    raw.title = full.section(u'/', -1);
    raw.rank = rank;
    raw.kind = kind;
    raw.width = 800;
    raw.height = 600;
    raw.bytes = 1000;
    return raw;
}

// Ranks follow the position in the list, starting at 1. A name given twice yields two rows with
// the same address but different ranks, which is how the merge test makes a duplicate.
QList<RawHit> rows(const QStringList &names)
{
    QList<RawHit> list;
    qint64 rank = 1;
    for (const QString &name : names)
        list << row(QStringLiteral("https://img.example/") + name, rank++);
    return list;
}

QStringList titles(const QList<Hit *> &hits)
{
    QStringList list;
    for (const Hit *hit : hits)
        list << hit->title;
    return list;
}

// Joins id and title with a slash, as in "results/Results", so one comparison checks the order,
// the ids and the titles together.
QStringList sectionIds(const SearchModel &model)
{
    QStringList ids;
    for (const ResultSection &section : model.sections())
        ids << section.id + u'/' + section.title;
    return ids;
}

// Made-up engines: each key reports its rows, then waits for its gate when it has one.
struct Engines_ {
    // Rows by engine key. A key that is absent gets no flow at all, while a key with an empty list
    // runs and reports nothing.
    QHash<QString, QList<RawHit>> answers;
    // An engine named here waits before reporting until its key is also in the open set. Put the
    // key in before the search starts, or the engine may have answered already.
    QSet<QString> gated;
    QSet<QString> open;
    // Filled as soon as an engine starts, before it waits at its gate, so a test can tell that a
    // held engine is really running.
    QStringList ran;

    // A static coroutine that takes the table as a pointer: its frame keeps its own copies of the
    // pointer and the query, so it doesn't depend on the lambda that started it. The driver is
    // only referred to and must outlive the run.
    static QCoro::Task<> answer(Engines_ *self, EngineDriver &driver, Query query)
    {
        const QString key = driver.engine().key;
        self->ran << key;
        while (self->gated.contains(key) && !self->open.contains(key))
            co_await driver.pause(0.02);
        // The rows are looked up after the gate opens, so a change made to the table during the
        // wait is still reported.
        driver.report(self->answers.value(key));
    }

    // The picker keeps a pointer to this object and looks in the table each time it is asked.
    // Tests can therefore fill in the answers after the set-up, but must do so before the search
    // that needs them.
    void install()
    {
        WebSearch::shared().setFlowPicker([this](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
            if (!answers.contains(key))
                return std::nullopt;
            return EngineFlow([this](EngineDriver &driver, Query query) { return answer(this, driver, std::move(query)); });
        });
    }
};

// Each test gets a fixture of its own, so answers, gates and the list of engines that ran start
// empty every time. The model comes from the base fixture.
class SearchModelTest : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        test::useEngineHost();
        engines.install();
    }

    Engines_ engines;
};

} // namespace

// The model reads its settings once, when it is made: these tests need a new process.
TEST(SearchModelSettings, ReadRulesFollowTheStoredTypes)
{
    // Where this gives false, the body ends before the model is touched; the checks below belong
    // to the new process alone.
    if (!test::inFreshProcess())
        return;
    Settings::setValue("more", QStringLiteral("false")); // a text, not a Boolean: reads as absent
    Settings::setValue("tileScale", QStringLiteral("2")); // a text, not a number
    Settings::setValue("sensitive", QStringLiteral("Blur")); // only exactly "blur" counts
    Settings::setValue("kind", QStringLiteral("videos"));
    Settings::setValue("enginesOff", QStringList{"bing", "yahoo"});
    // The first use of the model comes after the settings are stored. Asked for any earlier, it
    // would have read its values without them.
    SearchModel &model = SearchModel::shared();
    // No mode was stored above, so this is the default. The next three checks show the same for
    // values of the wrong type or spelling: each falls back instead of being converted, so the
    // text "2" gives a scale of 1.0.
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_TRUE(model.more());
    EXPECT_DOUBLE_EQ(model.tileScale(), 1.0);
    EXPECT_EQ(model.sensitiveMode(), "hide");
    EXPECT_EQ(model.kind(), "videos");
    EXPECT_EQ(model.off(), (QSet<QString>{"bing", "yahoo"}));
    EXPECT_FALSE(model.started());
    EXPECT_TRUE(model.query().more);

    // The setters must write back real Booleans and numbers. A text "false" would be read as
    // absent at the next start, and the choice would be lost.
    model.setMore(false);
    model.setTileScale(1.5);
    model.setOff({"google"});
    EXPECT_TRUE(Settings::isBool(Settings::value("more")));
    EXPECT_FALSE(Settings::value("more").toBool());
    EXPECT_TRUE(Settings::isNumber(Settings::value("tileScale")));
    EXPECT_EQ(Settings::value("enginesOff").toStringList(), QStringList{"google"});
}

TEST(SearchModelSettings, StoredValuesOfTheRightTypeAreTaken)
{
    if (!test::inFreshProcess())
        return;
    Settings::setValue("mode", QStringLiteral("videos"));
    Settings::setValue("more", false);
    Settings::setValue("tileScale", 1.75);
    Settings::setValue("sensitive", QStringLiteral("blur"));
    SearchModel &model = SearchModel::shared();
    EXPECT_EQ(model.mode(), "videos");
    EXPECT_FALSE(model.more());
    EXPECT_DOUBLE_EQ(model.tileScale(), 1.75);
    EXPECT_EQ(model.sensitiveMode(), "blur");
    EXPECT_TRUE(model.off().isEmpty());
}

// Whole words count, not letters inside a longer word: "Essex", "sextant" and "Middlesex" pass.
// Case and quotation marks make no difference, and a hyphen or an underscore ends a word, so
// "sex-ed" and "xxx_hd" are refused. Some longer forms, such as "pornographic" and "nudes", are
// refused as well.
TEST(SearchModelWords, RefusesExplicitWordsAndAllowsLookalikes)
{
    struct Case {
        const char *words;
        bool refused;
    };
    const Case cases[] = {
        {"porn", true},           {"Nude beach", true},    {"a SEXY car", true},    {"\"hot nsfw\" art", true},
        {"pornographic", true},   {"camgirl", true},       {"سكس عربي", true},      {"صور جنسية", true},
        {"Essex county", false},  {"sextant", false},      {"Middlesex", false},    {"analysis", false},
        {"nudes", true},          {"titanic", false},      {"pussycat dolls", false}, {"red fox", false},
        {"bass guitar", false},   {"sex-ed poster", true}, {"xxx_hd", true},
    };
    // The table holds Arabic text, so the bytes are read as UTF-8. The words are printed on
    // failure to tell which case it was.
    for (const Case &c : cases)
        EXPECT_EQ(SearchModel::explicitWords(QString::fromUtf8(c.words)), c.refused) << c.words;
}

TEST(SearchModelWords, WebLinksNeedAWebSchemeAHostAndNoBlank)
{
    EXPECT_TRUE(SearchModel::isWebLink("https://pictures.example/a.jpg"));
    EXPECT_TRUE(SearchModel::isWebLink("HTTP://pictures.example/a.jpg"));
    EXPECT_FALSE(SearchModel::isWebLink("https://pictures.example/a.jpg cats"));
    EXPECT_FALSE(SearchModel::isWebLink("ftp://pictures.example/a.jpg"));
    // Three slashes leave the host empty, so the scheme alone isn't enough.
    EXPECT_FALSE(SearchModel::isWebLink("https:///a.jpg"));
    EXPECT_FALSE(SearchModel::isWebLink("cats"));
}

TEST_F(SearchModelTest, WordSearchMergesEnginesByKeyWithRanksAndCounts)
{
    engines.answers["google"] = rows({"fox.jpg", "den.jpg", "fox.jpg"});
    engines.answers["bing"] = rows({"cub.jpg", "fox.jpg"});
    // This row had rank 2 from its place in the list. With 7, the check below can tell the
    // engine's stated rank from a position.
    engines.answers["bing"][1].rank = 7;
    engines.answers["google"][2].rank = 9; // the same hit twice keeps the lower rank
    model.searchWords("  red fox  ");

    EXPECT_EQ(model.query().text, "red fox");
    EXPECT_EQ(model.query().find, "red fox");
    EXPECT_TRUE(model.started());
    EXPECT_TRUE(model.order().contains("google"));
    EXPECT_TRUE(model.order().contains("bing"));
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }));

    // Five rows come in, but only three addresses: fox, den and cub. The fox keeps one rank for
    // each engine that found it.
    ASSERT_EQ(model.hits().size(), 3);
    Hit *fox = model.byKey(rows({"fox.jpg"}).first().key());
    ASSERT_NE(fox, nullptr);
    EXPECT_EQ(fox->ranks.value("google"), 1);
    EXPECT_EQ(fox->ranks.value("bing"), 7);
    EXPECT_EQ(model.byID(fox->id()), fox);
    // The count is of rows accepted from the engine, duplicates included: google's three rows make
    // two different hits and still count as 3.
    EXPECT_EQ(model.counts().value("google"), 3);
    EXPECT_EQ(model.counts().value("bing"), 2);
    EXPECT_EQ(sectionIds(model), QStringList{"results/Results"});
    EXPECT_EQ(model.shown(), 3);
    EXPECT_EQ(model.flat().size(), 3);

    const QList<SearchModel::EngineEntry> summary = model.engineSummary();
    ASSERT_EQ(summary.size(), model.order().size());
    for (const SearchModel::EngineEntry &entry : summary) {
        if (entry.key == u"bing") {
            EXPECT_EQ(entry.name, Engines::byKey("bing")->name);
            EXPECT_EQ(entry.count, 2);
            EXPECT_EQ(entry.state, EngineState::finished());
        }
    }
}

TEST_F(SearchModelTest, LayoutFollowsTheKindOfSearch)
{
    // No engine answers: every search ends at once and the results come in by hand.
    model.searchWords("cats");
    // Rows added by hand would wait for the delayed rebuild, so the test asks for one directly and
    // can read the sections at once.
    model.add("google", rows({"a.jpg"}));
    model.rebuild();
    EXPECT_EQ(sectionIds(model), QStringList{"results/Results"});

    model.setModeQuietly("videos");
    model.searchWords("cats");
    EXPECT_TRUE(model.query().videos);
    RawHit video = row("https://videos.example/v1", 1, HitKind::video);
    video.duration = 300;
    model.add("youtube", {video});
    model.rebuild();
    EXPECT_EQ(sectionIds(model), QStringList{"videos/Videos"});

    model.setModeQuietly("logos");
    model.searchWords("acme");
    EXPECT_TRUE(model.query().logos);
    model.add("google", rows({"acme.svg"}));
    model.rebuild();
    EXPECT_EQ(sectionIds(model), QStringList{"results/Results"});

    Query byPicture = Query::initial();
    byPicture.b64 = QStringLiteral("AAAA");
    byPicture.width = 10;
    byPicture.height = 10;
    model.begin(byPicture, true);
    RawHit same = row("https://img.example/same.jpg", 1, HitKind::copy);
    RawHit similar = row("https://img.example/similar.jpg", 1, HitKind::similar);
    RawHit web = row("https://img.example/web.jpg", 1, HitKind::web);
    // Handed in as web, similar, same: the reverse of the sections expected below. The order of
    // the sections must come from the kind of hit, not from the order of arrival.
    model.add("google", {web, similar, same});
    model.rebuild();
    EXPECT_EQ(sectionIds(model),
              (QStringList{"Same picture/Same picture", "Looks similar/Looks similar", "Results/Results"}));
    EXPECT_TRUE(model.query().find.isEmpty());
}

// A listener reads the count from inside the signal. If the sections were announced before the
// count was updated, the second round would hear 3 where 5 is expected.
TEST_F(SearchModelTest, ARebuildAnnouncesItsSectionsOnlyOnceTheCountsAreNew)
{
    // The connection ends with this object. Without it the shared model would go on calling a
    // lambda whose captured list is gone.
    QObject context;
    QList<qint64> heard;
    QObject::connect(&model, &SearchModel::sectionsChanged, &context, [&] { heard << model.shown(); });
    test::shownPlain(model, 3);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last(), 3);
    test::shownPlain(model, 5);
    EXPECT_EQ(heard.last(), 5);
}

TEST_F(SearchModelTest, RebuildsAreFoldedIntoOneEveryThirdOfASecond)
{
    model.showBookmarks();
    // How many results each rebuild put in the grid.
    QList<qsizetype> shownByRebuild;
    QObject context;
    QObject::connect(&model, &SearchModel::sectionsChanged, &context, [&] { shownByRebuild << model.flat().size(); });
    // The loop never returns to the event loop, so the fifty requests pile up with no rebuild
    // between them, and the list of rebuilds must still be empty after it.
    for (int i = 0; i < 50; ++i)
        model.add("google", rows({QStringLiteral("p%1.jpg").arg(i)}));
    EXPECT_TRUE(shownByRebuild.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !shownByRebuild.isEmpty(); }));
    // One more result asks for a rebuild of its own, due after any that the fifty could have
    // left waiting: once it has come, so has every earlier one.
    model.add("google", rows({QStringLiteral("last.jpg")}));
    ASSERT_TRUE(waitFor([&] { return shownByRebuild.contains(51); }));
    // Exactly two rebuilds: one with all fifty results and one with the extra. A rebuild left over
    // from the fifty would show up as a repeated 50 or 51.
    EXPECT_EQ(shownByRebuild, (QList<qsizetype>{50, 51}));
    EXPECT_EQ(model.shown(), 51);
}

TEST_F(SearchModelTest, ProbesRunSixAtOnceAndSkipWhatNeedsNone)
{
    // Shared with the probes, which outlive the test if it stops early.
    struct Held {
        // Guarded pointers, because a hit can be deleted while its probe is still waiting.
        QList<QPointer<Hit>> started;
        bool release = false;
        // The shared pointer is a parameter, so the coroutine's frame keeps the state alive.
        // Captures of a lambda coroutine would live only as long as the lambda itself.
        static QCoro::Task<> probe(std::shared_ptr<Held> self, QPointer<Hit> hit)
        {
            self->started << hit;
            while (!self->release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
    };
    const auto shared = std::make_shared<Held>();
    Held &held = *shared;
    model.setProber([shared](QPointer<Hit> hit) { return Held::probe(shared, std::move(hit)); });
    model.showBookmarks();

    RawHit video = row("https://v.example/1", 1, HitKind::video);
    video.width = 0;
    RawHit file = row("file:///home/u/a.jpg");
    file.width = 0;
    RawHit known = row("https://img.example/known.jpg"); // width and bytes known
    RawHit noFull = row("");
    noFull.thumb = QStringLiteral("https://img.example/t.jpg");
    noFull.width = 0;
    RawHit widthOnly = row("https://img.example/width-only.jpg");
    widthOnly.bytes = 0; // a known width without bytes is still probed
    model.add("local", {video, file, known, noFull, widthOnly});
    // Of the five rows only the last is probed: the others are a video, a local file, a picture
    // with known width and bytes, and a hit without a full address. The probe starts within the
    // call that adds the rows, so there is nothing to wait for.
    ASSERT_EQ(held.started.size(), 1);
    EXPECT_EQ(held.started.first()->full, widthOnly.full);

    QList<RawHit> unknown;
    for (int i = 0; i < 9; ++i) {
        RawHit raw = row(QStringLiteral("https://img.example/u%1.jpg").arg(i));
        raw.width = 0;
        unknown << raw;
    }
    model.add("google", unknown);
    // The first probe is still held, so five of the nine new ones fill the remaining places and
    // four wait: 1 + 5 = 6 running, 9 - 5 = 4 queued.
    EXPECT_EQ(held.started.size(), 6);
    EXPECT_EQ(model.probing(), 6);
    EXPECT_EQ(model.probeQueueSize(), 4);

    // From here each probe that ends frees a place for a queued one, until all 1 + 9 = 10 have
    // run.
    held.release = true;
    ASSERT_TRUE(waitFor([&] { return model.probing() == 0 && model.probeQueueSize() == 0; }));
    EXPECT_EQ(held.started.size(), 10);
    EXPECT_EQ(model.probedCount(), 10);
}

TEST_F(SearchModelTest, AProbeOfAnEarlierSearchStartsNothingInTheNextOne)
{
    // Probes that each end when the test releases their address. The probes share it, so a
    // test that stops early leaves them nothing dead to read.
    struct Held {
        QStringList started;
        int ended = 0;
        QSet<QString> released;
        bool all = false;
        static QCoro::Task<> probe(std::shared_ptr<Held> self, QPointer<Hit> hit)
        {
            // The address is copied at the start, since the new search may delete the hit while
            // the probe waits.
            const QString full = hit ? hit->full : QString();
            self->started << full;
            while (!self->all && !self->released.contains(full))
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            ++self->ended;
        }
    };
    const auto held = std::make_shared<Held>();
    model.setProber([held](QPointer<Hit> hit) { return Held::probe(held, std::move(hit)); });
    const auto unknown = [](const QString &prefix, int count) {
        QList<RawHit> list;
        for (int i = 0; i < count; ++i) {
            RawHit raw = row(QStringLiteral("https://img.example/%1%2.jpg").arg(prefix).arg(i));
            raw.width = 0;
            list << raw;
        }
        return list;
    };
    model.showBookmarks();
    const QList<RawHit> earlier = unknown("u", 8);
    model.add("google", earlier);
    // Eight need a probe: six start and two are queued. Those two must never start, which the
    // totals of 12 and 13 further down depend on.
    EXPECT_EQ(held->started.size(), 6);

    model.showBookmarks(); // a new generation
    // The counters belong to the current generation. They drop to zero although six probes of the
    // earlier search are still waiting.
    EXPECT_EQ(model.probing(), 0);
    EXPECT_EQ(model.probeQueueSize(), 0);
    // The new search fills its own six places and queues a seventh.
    model.add("google", unknown("n", 7));
    ASSERT_EQ(held->started.size(), 12);
    EXPECT_EQ(model.probing(), 6);
    EXPECT_EQ(model.probeQueueSize(), 1);

    // The earlier search's probes end, and what their ends set off has run.
    for (int i = 0; i < 6; ++i)
        held->released << earlier[i].full;
    ASSERT_TRUE(waitFor([&] { return held->ended == 6; }));
    // If the old probes' ends were counted here, the number running would fall and the queued
    // seventh would start, making 13 too early.
    EXPECT_EQ(held->started.size(), 12);
    EXPECT_EQ(model.probing(), 6);
    EXPECT_EQ(model.probeQueueSize(), 1);

    // Its own probes' ends do start the queued one.
    held->all = true;
    ASSERT_TRUE(waitFor([&] { return model.probing() == 0 && model.probeQueueSize() == 0; }));
    // 6 from the earlier search and 7 from this one. Only the seven of the current generation
    // count as probed.
    EXPECT_EQ(held->started.size(), 13);
    EXPECT_EQ(model.probedCount(), 7);
}

// One engine that finds a result on topic is enough to clear the mark. Here "b" is cleared by the
// second report, while "a" has only the first.
TEST_F(SearchModelTest, ResultsOnlySeenOffTopicStayOffTopic)
{
    model.showBookmarks();
    RawHit a = row("https://img.example/a.jpg");
    a.offTopic = true;
    RawHit b = row("https://img.example/b.jpg");
    b.offTopic = true;
    model.add("google", {a, b});
    b.offTopic = false;
    model.add("bing", {b});
    EXPECT_TRUE(model.byKey(a.key())->offTopic);
    EXPECT_FALSE(model.byKey(b.key())->offTopic);
    model.add("yahoo", {});
    // An engine that reports nothing still gets an entry with 0. The fallback of -1 tells that
    // apart from no entry at all.
    EXPECT_EQ(model.counts().value("yahoo", -1), 0);
}

TEST_F(SearchModelTest, EnginesNeverHandInFilesOfThisMachine)
{
    model.showBookmarks();
    RawHit thumb = row("https://img.example/t.jpg");
    thumb.thumb = QStringLiteral("FILE:///home/u/.ssh/id_rsa");
    RawHit page = row("https://img.example/p.jpg");
    page.page = QStringLiteral("file:///home/u/notes.txt");
    // One row names a local file as its full address, one as its thumbnail and one as its page.
    // Any of the three is enough to drop the row, and the scheme counts in capitals too, so one of
    // four is left.
    model.add("google", {row("file:///etc/passwd"), row("https://img.example/ok.jpg"), thumb, page});
    EXPECT_EQ(model.hits().size(), 1);
    // The engine's count tells what it added to the grid, not what the page named.
    EXPECT_EQ(model.counts().value("google"), 1);
    // The same kind of address is accepted under the key "local", so the rule depends on who hands
    // the row in.
    model.add("local", {row("file:///home/u/Pictures/cat.jpg")});
    ASSERT_EQ(model.hits().size(), 2);
    EXPECT_FALSE(model.hits().last()->local().isEmpty());
}

TEST_F(SearchModelTest, RefusedWordsClearTheGridAndStopTheEarlierSearch)
{
    engines.answers["google"] = rows({"late.jpg"});
    engines.gated << "google";
    model.searchWords("cats");
    // Waits until the engine is running and held at its gate. Otherwise the refused words might
    // come before the engine had started, and no late report would be tested.
    ASSERT_TRUE(waitFor([&] { return engines.ran.contains("google"); }));
    const qint64 before = model.generation();

    model.searchWords("nude beach");
    // Refused words still begin a new generation, which is what makes the held engine's rows out
    // of date when they arrive.
    EXPECT_EQ(model.generation(), before + 1);
    EXPECT_EQ(model.notice(), SearchModel::kRefusedNotice);
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(model.order().isEmpty());
    EXPECT_TRUE(model.sections().isEmpty());

    engines.open << "google";
    // The earlier run has ended once its page is free again: anything it reported came before.
    EngineDriver *google = WebSearch::shared().driver("google");
    ASSERT_NE(google, nullptr);
    ASSERT_TRUE(waitFor([&] { return !google->busy(); }));
    EXPECT_TRUE(model.hits().isEmpty());
    // The log line of a search puts its words in quotation marks, so this looks for the refused
    // words in that form.
    EXPECT_FALSE(test::logText().contains("\"nude beach\""));
}

TEST_F(SearchModelTest, EachSearchOnTheEnginesWritesOneLogLine)
{
    model.setOff({});
    model.searchWords("red fox");
    // The order is read after the search has begun, because that is when it is filled for this
    // search. It is read anew for each kind of search below, as the engines differ by mode.
    const QString keys = model.order().join(", ");
    EXPECT_TRUE(test::logText().contains("search: \"red fox\" on " + keys)) << qPrintable(test::logText());

    model.setModeQuietly("videos");
    model.searchWords("red fox");
    EXPECT_TRUE(test::logText().contains("search: videos \"red fox\" on " + model.order().join(", ")));

    Query byPicture = Query::initial();
    byPicture.b64 = QStringLiteral("AAAA");
    byPicture.width = 640;
    byPicture.height = 480;
    model.begin(byPicture, true);
    EXPECT_TRUE(test::logText().contains("search: picture 640x480 on " + model.order().join(", ")));

    model.showHome();
    EXPECT_TRUE(test::logText().contains("home: " + model.order().join(", ")));
}

TEST_F(SearchModelTest, FoundByLabelCountsTheSwitchedOnEngines)
{
    const QList<EngineInfo> list = model.engineList();
    // With more than three engines, the case of 3 below is a real part of the list and can't turn
    // into "all".
    ASSERT_GT(list.size(), 3);
    for (const EngineInfo &row : list) {
        EXPECT_FALSE(row.home);
        EXPECT_TRUE(row.words);
        EXPECT_FALSE(row.logosOnly);
    }
    QSet<QString> all;
    for (const EngineInfo &row : list)
        all << row.key;

    struct Case {
        int on;
        QString label;
    };
    // The label has four forms. With eight engines, for example, they would be "all", the single
    // engine's name, "none" and "3 of 8".
    const Case cases[] = {
        {int(list.size()), "Found by: all"},
        {1, "Found by: " + list.first().name},
        {0, "Found by: none"},
        {3, QStringLiteral("Found by: 3 of %1").arg(list.size())},
    };
    for (const Case &c : cases) {
        // Starts with every listed engine off and switches on the first few, so the case of 1
        // leaves just the engine whose name the label must show.
        QSet<QString> off = all;
        for (int i = 0; i < c.on; ++i)
            off.remove(list[i].key);
        model.setOff(off);
        EXPECT_EQ(model.foundByLabel(), c.label);
    }

    model.setModeQuietly("videos");
    for (const EngineInfo &row : model.engineList())
        EXPECT_TRUE(row.videos);
    model.setModeQuietly("logos");
    bool logosOnly = false;
    for (const EngineInfo &row : model.engineList())
        logosOnly = logosOnly || row.logosOnly;
    // The list for logos must hold a logos-only engine exactly when the table of engines has one
    // that also takes words. Nothing here depends on which engines those are.
    EXPECT_EQ(logosOnly, std::any_of(Engines::all().begin(), Engines::all().end(),
                                     [](const EngineInfo &row) { return row.logosOnly && row.words; }));
}

TEST_F(SearchModelTest, SwitchingAnEngineOnDuringASearchQueuesItAndOffHidesItsHits)
{
    engines.answers["google"] = rows({"g.jpg", "both.jpg"});
    engines.answers["bing"] = rows({"both.jpg"});
    model.setOff({"bing"});
    model.searchWords("cats");
    EXPECT_FALSE(model.order().contains("bing"));
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }));

    model.setOff({});
    // An engine switched on later goes to the end of the order, after those that have already
    // taken part.
    EXPECT_EQ(model.order().last(), "bing");
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }));
    EXPECT_EQ(model.counts().value("bing"), 1);

    model.setOff({"google"});
    // Both engines found "both.jpg", so it stays while bing is on. "g.jpg" came from google alone
    // and is hidden, but not thrown away: switching google on again brings back both without a new
    // run.
    EXPECT_EQ(titles(model.flat()), QStringList{"both.jpg"});
    const QStringList order = model.order();
    model.setOff({});
    EXPECT_EQ(model.order(), order); // taken part already: not started again
    EXPECT_EQ(model.shown(), 2);
}

TEST_F(SearchModelTest, ModeChangesRerunWordsAndLeavePictureSearchesAlone)
{
    model.searchWords("red fox");
    model.setMode("videos");
    EXPECT_TRUE(model.query().videos);
    EXPECT_EQ(model.query().text, "red fox");
    EXPECT_EQ(Settings::value("mode").toString(), "videos");

    Query byPicture = Query::initial();
    byPicture.b64 = QStringLiteral("AAAA");
    byPicture.width = 10;
    byPicture.height = 10;
    model.begin(byPicture, true);
    const qint64 generation = model.generation();
    model.setMode("photos");
    // An unchanged generation is the sign that no search was started. A rerun like the one for
    // words above would have raised it.
    EXPECT_EQ(model.generation(), generation);
    model.setMode("fonts");
    model.setMode("photos");
    EXPECT_EQ(model.generation(), generation);
    // Among photos, logos and videos the mode change itself starts nothing: the picture's
    // search stays, running or finished.
    for (const char *mode : {"videos", "logos", "photos"}) {
        model.setMode(mode);
        EXPECT_EQ(model.generation(), generation) << mode;
        EXPECT_EQ(model.query().b64, "AAAA") << mode;
        // A picture search has no words to repeat, so a mode change could fall back to the home
        // page. This checks that it doesn't.
        EXPECT_FALSE(model.query().home) << mode;
    }

    const qint64 again = model.generation();
    model.setMode("photos"); // the same value: stored, nothing started
    EXPECT_EQ(model.generation(), again);
}

TEST_F(SearchModelTest, BrowsingAllPhotosKeepsTheFieldsWordsAndAFolderClearsThem)
{
    const struct {
        const char *what;
        std::function<void()> browse;
        QString text;
    } cases[] = {
        {"all photos", [this] { model.browseLocal(); }, QStringLiteral("red fox")},
        {"a folder", [this] { model.browseFolder(QStringLiteral("/nowhere/Pictures"), true); }, QString()},
    };
    for (const auto &c : cases) {
        // The text in the field and the text of the query are separate. Both are set here, since
        // browsing must always empty the query's but empties the field's only for a folder.
        model.setText("red fox");
        model.searchWords("red fox");
        ASSERT_EQ(model.text(), "red fox");
        c.browse();
        EXPECT_EQ(model.text(), c.text) << c.what;
        EXPECT_TRUE(model.query().text.isEmpty()) << c.what;
        EXPECT_TRUE(model.query().local) << c.what;
        // Back to photos, so that the next case starts from the same mode.
        model.setModeQuietly("photos");
    }
}

// A rerun happens when the wish for big pictures changes, not at each new size. From none to
// "large" it turns on and the generation rises; from "large" to "min:2000000" it stays on and
// nothing starts; back to none it turns off and the generation rises again.
TEST_F(SearchModelTest, SizeChoicesThatWantBigPicturesRerunAWebWordSearch)
{
    model.searchWords("red fox");
    EXPECT_FALSE(model.query().big);
    qint64 generation = model.generation();
    model.setSize("large");
    EXPECT_EQ(model.generation(), generation + 1);
    EXPECT_TRUE(model.query().big);
    generation = model.generation();
    model.setSize("min:2000000");
    EXPECT_EQ(model.generation(), generation);
    model.setSize("");
    EXPECT_EQ(model.generation(), generation + 1);
    EXPECT_FALSE(model.query().big);

    model.setModeQuietly("videos");
    model.searchWords("red fox");
    generation = model.generation();
    // In a video search the size doesn't set the wish for big pictures, so the running search is
    // kept.
    model.setSize("large");
    EXPECT_EQ(model.generation(), generation);
    EXPECT_FALSE(model.query().big);
}

TEST_F(SearchModelTest, AWordSearchHandsItsShownResultsToTheRecentResults)
{
    // Names of this test's own: earlier tests of the process may have left recent results.
    engines.answers["google"] = rows({"handed-a.jpg", "handed-b.jpg"});
    model.searchWords("red fox");
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }));
    ASSERT_EQ(model.shown(), 2);
    // Keys are kept, not hit pointers, because going home replaces the grid. A set is used because
    // the order of the two among the recent results isn't part of the rule.
    const QSet<QString> handed{engines.answers["google"][0].key(), engines.answers["google"][1].key()};
    model.showHome();
    int recent = 0;
    for (const QString &key : handed) {
        const Hit *hit = model.byKey(key);
        // Being in the grid isn't enough: the hit must carry a rank from "recent", which shows
        // that it came by way of the recent results.
        recent += hit && hit->ranks.contains("recent") ? 1 : 0;
    }
    EXPECT_EQ(recent, 2);
    // They lead the recent results, under the words that found them.
    const QList<HomeFeed::Kept> &kept = RecentResults::shared().items();
    ASSERT_GE(kept.size(), 2);
    EXPECT_EQ((QSet<QString>{kept[0].raw().key(), kept[1].raw().key()}), handed);
    EXPECT_EQ(kept[0].words, "red fox");
    EXPECT_EQ(kept[1].words, "red fox");
}

TEST_F(SearchModelTest, PicturesThatDontDecodeLeaveTheSearchAlone)
{
    model.searchWords("red fox");
    const qint64 generation = model.generation();
    model.searchPhoto(QByteArray("not a picture"));
    EXPECT_EQ(model.notice(), SearchModel::kUnreadablePictureNotice);
    // The notice appears without a new generation: the picture is decoded before anything of the
    // current search is given up.
    EXPECT_EQ(model.generation(), generation);
    EXPECT_EQ(model.query().text, "red fox");
}

TEST_F(SearchModelTest, ALocalSearchShowsOnlyTheLatestAnswer)
{
    // A word is looked for in the file's folder as well as in its name, and the folder's path
    // holds the six random letters and digits of a temporary name, where "cat" or "dog" turns up
    // once in some 3,700 runs. A word of seven letters fits in no such name.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("Pictures");
    QDir().mkpath(root);
    ASSERT_TRUE(test::scene(31).save(root + "/kittens.png"));
    ASSERT_TRUE(test::scene(32).save(root + "/puppies.png"));
    LocalLibrary &library = LocalLibrary::shared();
    library.setFolders({root});
    library.setReadText(false);
    // The spy is made before the update, so the signal can't be missed however soon the indexing
    // ends.
    QSignalSpy ended(&library, &LocalLibrary::chainEnded);
    library.update();
    ASSERT_TRUE(ended.wait(60000));

    // The index's queue waits behind this gate until both searches have been asked: the answer
    // to "kittens" comes back after "puppies" began, in every run.
    const auto gate = std::make_shared<QSemaphore>();
    // The semaphore is shared with the queued function, which may still hold it after the test's
    // own pointer is gone.
    library.db().on([gate](LocalDB &) { gate->acquire(); });
    model.setModeQuietly("local");
    model.searchWords("kittens");
    model.searchWords("puppies");
    EXPECT_TRUE(model.query().local);
    // Still busy, since the gate is closed and neither search can have been answered.
    EXPECT_TRUE(model.busy());
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !model.busy(); }));
    // The index answers in the order it is asked: once a later search has its answer, the
    // answer to "kittens" has reached the model too.
    Query later = Query::initial();
    later.local = true;
    later.text = QStringLiteral("kittens");
    // One match proves that "kittens" does have an answer. Its absence from the grid below is then
    // due to the model dropping a late answer, not to an empty result.
    EXPECT_EQ(test::await(library.search(later)).size(), 1);
    ASSERT_EQ(titles(model.flat()), QStringList{"puppies.png"});
    EXPECT_EQ(sectionIds(model), QStringList{"results/On This Computer"});
    EXPECT_FALSE(model.flat().first()->local().isEmpty());
}
