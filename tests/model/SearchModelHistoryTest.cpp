#include "model/SearchModel.h"

#include "engines/EngineFlow.h"
#include "local/GeneratedPictures.h"
#include "runtime/EngineDriver.h"
#include "runtime/Hit.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// The back and forward history. Each test runs in its own process, so the shared model
// starts fresh.

namespace {

constexpr int kWaitMs = 20000;

RawHit row(const QString &name)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/") + name;
    raw.thumb = raw.full + QStringLiteral("?thumb");
    raw.page = QStringLiteral("https://pages.example/") + name;
    raw.title = name;
    raw.rank = 1;
    raw.kind = HitKind::web;
    raw.width = 800;
    raw.height = 600;
    raw.bytes = 1000;
    return raw;
}

QStringList titles(const QList<Hit *> &hits)
{
    QStringList list;
    for (const Hit *hit : hits)
        list << hit->title;
    return list;
}

// Made-up engines: every engine the model asks for is noted; "google" answers one result
// named after the words, and waits for the gate first while `gated` holds.
struct Engines_ {
    QStringList asked;
    int ran = 0;
    bool gated = false;

    static QCoro::Task<> answer(Engines_ *self, EngineDriver &driver, Query query)
    {
        ++self->ran;
        while (self->gated)
            co_await driver.pause(0.02);
        driver.report({row(query.text + QStringLiteral(".jpg"))});
    }

    void install(bool withGoogle)
    {
        WebSearch::shared().setFlowPicker(
            [this, withGoogle](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
                asked << key;
                if (!withGoogle || key != u"google")
                    return std::nullopt;
                return EngineFlow([this](EngineDriver &driver, Query query) { return answer(this, driver, std::move(query)); });
            });
    }
};

// A word search that no engine answers; its one result comes in by hand.
void searchByHand(SearchModel &model, const QString &words)
{
    model.setText(words);
    model.searchWords(words);
    model.add(QStringLiteral("google"), {row(words + QStringLiteral(".jpg"))});
    model.rebuild();
}

} // namespace

TEST(SearchModelHistory, KeepsTheThirtySearchesBeforeTheCurrentOneAndWalksBackWithoutAskingEngines)
{
    Engines_ engines;
    engines.install(false);
    SearchModel &model = SearchModel::shared();
    EXPECT_FALSE(model.canBack());

    searchByHand(model, QStringLiteral("w1"));
    // Nothing had been searched before the first search.
    EXPECT_EQ(model.pastCount(), 0);
    EXPECT_FALSE(model.canBack());
    for (int n = 2; n <= 32; ++n)
        searchByHand(model, QStringLiteral("w%1").arg(n));
    EXPECT_EQ(model.pastCount(), SearchModel::kMaxVisits);
    EXPECT_TRUE(model.canBack());
    EXPECT_FALSE(model.canForward());

    const qsizetype askedBefore = engines.asked.size();
    QSignalSpy backs(&model, &SearchModel::canBackChanged);
    for (int n = 31; n >= 2; --n) {
        model.back();
        ASSERT_EQ(model.query().text, QStringLiteral("w%1").arg(n));
        EXPECT_EQ(model.text(), QStringLiteral("w%1").arg(n));
        EXPECT_EQ(titles(model.flat()), QStringList{QStringLiteral("w%1.jpg").arg(n)});
        EXPECT_FALSE(model.busy());
    }
    // The first search fell out of the history.
    EXPECT_FALSE(model.canBack());
    EXPECT_EQ(backs.count(), 1);
    model.back();
    EXPECT_EQ(model.query().text, "w2");
    EXPECT_EQ(model.pastCount() + model.aheadCount(), SearchModel::kMaxVisits);
    EXPECT_EQ(engines.asked.size(), askedBefore);

    model.forward();
    EXPECT_EQ(model.query().text, "w3");
    EXPECT_EQ(titles(model.flat()), QStringList{"w3.jpg"});
    EXPECT_TRUE(model.canBack());
    EXPECT_TRUE(model.canForward());
    EXPECT_EQ(model.pastCount() + model.aheadCount(), SearchModel::kMaxVisits);
}

TEST(SearchModelHistory, ANewSearchAfterGoingBackEmptiesTheForwardList)
{
    Engines_ engines;
    engines.install(false);
    SearchModel &model = SearchModel::shared();
    searchByHand(model, QStringLiteral("a"));
    searchByHand(model, QStringLiteral("b"));
    model.back();
    EXPECT_TRUE(model.canForward());
    QSignalSpy forward(&model, &SearchModel::canForwardChanged);
    searchByHand(model, QStringLiteral("c"));
    EXPECT_FALSE(model.canForward());
    EXPECT_EQ(forward.count(), 1);
    EXPECT_EQ(model.aheadCount(), 0);
    EXPECT_EQ(model.pastCount(), 1);
    model.back();
    EXPECT_EQ(model.query().text, "a");
}

TEST(SearchModelHistory, GoingBackBringsBackTheModeTheWordsAndThePicture)
{
    Engines_ engines;
    engines.install(false);
    SearchModel &model = SearchModel::shared();
    model.setModeQuietly("photos");
    model.searchPhoto(test::encoded(test::scene(7, QSize(120, 90)), "png"));
    ASSERT_FALSE(model.photo().isNull());
    const QString b64 = model.query().b64;
    model.setModeQuietly("videos");
    model.setText("clips");
    model.searchWords("clips");
    EXPECT_TRUE(model.photo().isNull());

    const qint64 generation = model.generation();
    model.back();
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_FALSE(model.photo().isNull());
    EXPECT_EQ(model.text(), "");
    EXPECT_EQ(model.query().b64, b64);
    EXPECT_EQ(model.generation(), generation + 1);

    model.forward();
    EXPECT_EQ(model.mode(), "videos");
    EXPECT_TRUE(model.photo().isNull());
    EXPECT_EQ(model.text(), "clips");
    EXPECT_TRUE(model.query().videos);
}

TEST(SearchModelHistory, GoingBackClearsTheSelectionNoticeAndPicks)
{
    Engines_ engines;
    engines.install(false);
    SearchModel &model = SearchModel::shared();
    searchByHand(model, QStringLiteral("a"));
    searchByHand(model, QStringLiteral("b"));
    Hit *shown = model.flat().first();
    model.click(shown, Qt::NoModifier);
    model.setSelecting(true);
    model.setNotice(QStringLiteral("Moved 1 picture"));
    model.setInlinePlaying(shown->id());
    model.openReels(shown);
    model.back();
    EXPECT_FALSE(model.selected());
    EXPECT_FALSE(model.notice());
    EXPECT_FALSE(model.inlinePlaying());
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.selecting());
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_FALSE(model.reelsAt());
}

TEST(SearchModelHistory, ASearchLeftWhileSearchingIsSearchedAgainWithoutANewEntry)
{
    test::useEngineHost();
    Engines_ engines;
    engines.install(true);
    SearchModel &model = SearchModel::shared();
    engines.gated = true;
    model.searchWords("slow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.ran == 1; }, kWaitMs));
    ASSERT_TRUE(model.busy());

    engines.gated = false;
    model.searchWords("fast");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, kWaitMs));
    EXPECT_EQ(titles(model.flat()), QStringList{"fast.jpg"});

    engines.gated = true;
    model.back();
    EXPECT_EQ(model.query().text, "slow");
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.pastCount(), 0);
    EXPECT_EQ(model.aheadCount(), 1);
    EXPECT_TRUE(model.canForward());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.ran == 3; }, kWaitMs));
    engines.gated = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, kWaitMs));
    EXPECT_EQ(titles(model.flat()), QStringList{"slow.jpg"});

    // The finished search comes back as it was, without running the engine again.
    model.forward();
    EXPECT_EQ(model.query().text, "fast");
    EXPECT_EQ(titles(model.flat()), QStringList{"fast.jpg"});
    EXPECT_EQ(engines.ran, 3);
    EXPECT_FALSE(model.busy());
}

TEST(SearchModelHistory, AVisitKeepsItsResultsAliveAndOthersAreDeleted)
{
    Engines_ engines;
    engines.install(false);
    SearchModel &model = SearchModel::shared();
    searchByHand(model, QStringLiteral("kept"));
    const QPointer<Hit> kept = model.flat().first();
    searchByHand(model, QStringLiteral("dropped"));
    const QPointer<Hit> dropped = model.flat().first();
    // A reload keeps no history entry: the results it replaces go.
    model.reload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(dropped);

    model.back();
    ASSERT_EQ(model.flat().size(), 1);
    EXPECT_EQ(model.flat().first(), kept.data());
    EXPECT_EQ(model.byID(kept->id()), kept.data());
    EXPECT_EQ(model.byKey(row("kept.jpg").key()), kept.data());
}
