/*
 * Steps the model back and forward through its search history and checks what each step restores
 * and what is let go. No real engine is needed: Engines_ puts its own flow picker into the shared
 * WebSearch, and searchByHand starts a search that gets no answer and adds one result named after
 * the words, so a title tells which search is showing. The picker holds a pointer to its Engines_,
 * which therefore has to outlive the searches of its test.
 */
#include "model/SearchModel.h"

#include "local/GeneratedPictures.h"
#include "model/SharedModel.h"
#include "platform/Classifier.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineError.h"
#include "runtime/EngineFlow.h"
#include "runtime/Hit.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "support/FreshProcess.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// The back and forward history. What a model that has never searched does is seen only in a
// new process: those tests run alone.

namespace {

class SearchModelHistory : public test::SharedModelTest
{
};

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
    // Counts runs as they start, before the gate, so a test can wait for a search that is under
    // way but held.
    int ran = 0;
    bool gated = false;

    // A static coroutine with its own parameters, so that the pointer and the query live in the
    // coroutine's frame over each pause; the captures of a coroutine lambda would belong to the
    // lambda object instead. The driver is held by reference and has to outlive the run.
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
                // Noted before the key is judged, so engines that get no flow count as asked too.
                asked << key;
                if (!withGoogle || key != u"google")
                    return std::nullopt;
                return EngineFlow([this](EngineDriver &driver, Query query) { return answer(this, driver, std::move(query)); });
            });
    }
};

// A classifier that knows "dog" and sees one in every picture.
class SeesDogs final : public Classifier
{
public:
    QStringList identifiers() const override { return {QStringLiteral("dog")}; }
    std::optional<QList<Label>> classify(const QImage &) override { return QList<Label>{{QStringLiteral("dog"), 0.9f}}; }
};

struct ClassifierInUse {
    explicit ClassifierInUse(std::shared_ptr<Classifier> classifier) { Classifier::use(std::move(classifier)); }
    // Reset in a destructor, so that a failed ASSERT, which returns from the test at once, doesn't
    // leave this classifier in use for later tests.
    ~ClassifierInUse() { Classifier::use(nullptr); }
};

// A word search that no engine answers; its one result comes in by hand.
void searchByHand(SearchModel &model, const QString &words)
{
    // The text in the field and the words of the query are separate, so both are set here. With no
    // flow to wait for, the model is not busy when this returns, and the visit counts as finished.
    model.setText(words);
    model.searchWords(words);
    model.add(QStringLiteral("google"), {row(words + QStringLiteral(".jpg"))});
    model.rebuild();
}

} // namespace

TEST_F(SearchModelHistory, KeepsTheThirtySearchesBeforeTheCurrentOneAndWalksBackWithoutAskingEngines)
{
    // Counts from a model that has never searched.
    if (!test::inFreshProcess())
        return;
    Engines_ engines;
    engines.install(false);
    EXPECT_FALSE(model.canBack());

    searchByHand(model, QStringLiteral("w1"));
    // Nothing had been searched before the first search.
    EXPECT_EQ(model.pastCount(), 0);
    EXPECT_FALSE(model.canBack());
    // After w32 there are 31 searches before the current one. With room for 30, w1 is dropped and
    // w2 to w31 stay, which is why the walk below runs from 31 down to 2.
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
    // The signal tells of a change in the answer, not of each step: of the thirty steps, just the
    // last turned it from true to false.
    EXPECT_EQ(backs.count(), 1);
    model.back();
    EXPECT_EQ(model.query().text, "w2");
    // At w2 nothing is behind and w3 to w32 are ahead, which makes 30. The extra back changed
    // nothing, and the forward step below makes it 1 and 29.
    EXPECT_EQ(model.pastCount() + model.aheadCount(), SearchModel::kMaxVisits);
    EXPECT_EQ(engines.asked.size(), askedBefore);

    model.forward();
    EXPECT_EQ(model.query().text, "w3");
    EXPECT_EQ(titles(model.flat()), QStringList{"w3.jpg"});
    EXPECT_TRUE(model.canBack());
    EXPECT_TRUE(model.canForward());
    EXPECT_EQ(model.pastCount() + model.aheadCount(), SearchModel::kMaxVisits);
}

TEST_F(SearchModelHistory, ANewSearchAfterGoingBackEmptiesTheForwardList)
{
    // Counts from a model that has never searched.
    if (!test::inFreshProcess())
        return;
    Engines_ engines;
    engines.install(false);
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

TEST_F(SearchModelHistory, GoingBackBringsBackTheModeTheWordsAndThePicture)
{
    Engines_ engines;
    engines.install(false);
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

TEST_F(SearchModelHistory, GoingBackClearsTheSelectionNoticeAndPicks)
{
    Engines_ engines;
    engines.install(false);
    searchByHand(model, QStringLiteral("a"));
    searchByHand(model, QStringLiteral("b"));
    // What is set from here on belongs to the view of b. After the step back its result is no
    // longer shown, so a selection, inline playback or reels position left over would point at a
    // result of another search.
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

TEST_F(SearchModelHistory, ASearchLeftWhileSearchingIsSearchedAgainWithoutANewEntry)
{
    // Counts from a model that has never searched.
    if (!test::inFreshProcess())
        return;
    test::useEngineHost();
    Engines_ engines;
    engines.install(true);
    engines.gated = true;
    model.searchWords("slow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engines.ran == 1; }, kWaitMs));
    ASSERT_TRUE(model.busy());

    // Opening the gate lets fast answer, and would also free the older run if it were still
    // waiting. The title check shows that no answer to slow gets in among the results.
    engines.gated = false;
    model.searchWords("fast");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, kWaitMs));
    EXPECT_EQ(titles(model.flat()), QStringList{"fast.jpg"});

    engines.gated = true;
    model.back();
    EXPECT_EQ(model.query().text, "slow");
    EXPECT_TRUE(model.busy());
    // Back at slow, nothing is behind and fast is ahead. A search entered as new would have put
    // something behind it and emptied the forward list.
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

TEST_F(SearchModelHistory, AVisitKeepsItsResultsAliveAndOthersAreDeleted)
{
    Engines_ engines;
    engines.install(false);
    searchByHand(model, QStringLiteral("kept"));
    // A QPointer turns null when its object is deleted, so it can be asked about a result that may
    // be gone.
    const QPointer<Hit> kept = model.flat().first();
    searchByHand(model, QStringLiteral("dropped"));
    const QPointer<Hit> dropped = model.flat().first();
    // A reload keeps no history entry: the results it replaces go.
    model.reload();
    // Objects given to deleteLater wait for the event loop; sending those events here deletes them
    // now, so that the checks don't depend on timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(dropped);

    model.back();
    ASSERT_EQ(model.flat().size(), 1);
    // The very object returns, not a copy, and the lookups by id and by key lead to it again.
    EXPECT_EQ(model.flat().first(), kept.data());
    EXPECT_EQ(model.byID(kept->id()), kept.data());
    EXPECT_EQ(model.byKey(row("kept.jpg").key()), kept.data());
}

TEST_F(SearchModelHistory, AVisitThatFallsOutOfTheHistoryTakesItsResultsWithIt)
{
    Engines_ engines;
    engines.install(false);
    QList<QPointer<Hit>> results;
    for (int n = 1; n <= 32; ++n) {
        searchByHand(model, QStringLiteral("w%1").arg(n));
        // Index 0 holds the result of w1 and index 31 that of w32, one less than the number in the
        // words.
        results << QPointer<Hit>(model.flat().first());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The first search's visit was dropped; the 30 after it and the current one live on.
    EXPECT_FALSE(results[0]);
    for (int n = 1; n < 32; ++n)
        EXPECT_TRUE(results[n]) << n;

    // Stepping moves visits between the lists without dropping any.
    for (int n = 0; n < 5; ++n)
        model.back();
    // Five steps back from index 31 reach 26, and one forward reaches 27. That leaves 1 to 26
    // behind and 28 to 31 ahead, so the new search below drops those four, while 27 joins the ones
    // behind.
    model.forward();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int n = 1; n < 32; ++n)
        EXPECT_TRUE(results[n]) << n;
    EXPECT_EQ(model.flat().first(), results[27].data());

    // A new search empties the forward list, and the results of its visits go.
    searchByHand(model, QStringLiteral("new"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int n = 28; n < 32; ++n)
        EXPECT_FALSE(results[n]) << n;
    for (int n = 1; n <= 27; ++n)
        EXPECT_TRUE(results[n]) << n;
}

TEST_F(SearchModelHistory, AFinishedVisitComesBackWithEveryEngineFinished)
{
    Engines_ engines;
    engines.install(false);
    searchByHand(model, QStringLiteral("a"));
    ASSERT_FALSE(model.busy());
    const EngineState failed = EngineState::finished(EngineError::timeout(QStringLiteral("no answer")));
    struct Case {
        const char *key;
        EngineState left;
        EngineState back;
    };
    // States that were not final come back as finished, since no engine is running for a finished
    // visit that is restored; a failure keeps its error.
    const Case cases[] = {
        {"waiting", EngineState::waiting(), EngineState::finished()},
        {"searching", EngineState::searching(), EngineState::finished()},
        {"robot", EngineState::robot(), EngineState::finished()},
        {"paused", EngineState::paused(), EngineState::finished()},
        {"done", EngineState::finished(), EngineState::finished()},
        {"failed", failed, failed},
    };
    for (const Case &c : cases)
        WebSearch::shared().onState(QString::fromUtf8(c.key), c.left);
    const QHash<QString, qint64> counts = model.counts();
    searchByHand(model, QStringLiteral("b"));
    model.back();
    EXPECT_FALSE(model.busy());
    EXPECT_TRUE(model.started());
    EXPECT_EQ(model.counts(), counts);
    // The fallback is waiting, which no case expects, so a state that went missing fails the
    // check.
    for (const Case &c : cases)
        EXPECT_EQ(model.states().value(QString::fromUtf8(c.key), EngineState::waiting()), c.back) << c.key;
}

TEST_F(SearchModelHistory, GoingBackTakesTheSubjectLabelsOfTheRestoredSearch)
{
    Engines_ engines;
    engines.install(false);
    ClassifierInUse use(std::make_shared<SeesDogs>());
    searchByHand(model, QStringLiteral("cats -dogs"));
    // The label comes from the excluded word: dogs after the minus sign matches dog, which the
    // classifier knows. The searches below exclude nothing and have no labels.
    ASSERT_EQ(model.sightLabels(), QStringList{"dog"});
    searchByHand(model, QStringLiteral("birds"));
    ASSERT_TRUE(model.sightLabels().isEmpty());
    model.searchPhoto(test::encoded(test::scene(3, QSize(120, 90)), "png"));
    ASSERT_TRUE(model.sightLabels().isEmpty());

    struct Step {
        bool back;
        QStringList labels;
    };
    // From the photo search the steps go back to birds, back to cats -dogs, then forward to birds
    // and to the photo.
    const Step steps[] = {{true, {}}, {true, {"dog"}}, {false, {}}, {false, {}}};
    for (const Step &step : steps) {
        step.back ? model.back() : model.forward();
        EXPECT_EQ(model.sightLabels(), step.labels) << model.query().text.toStdString();
    }
}

TEST_F(SearchModelHistory, ARestoredSearchHasItsUncheckedResultsLookedAt)
{
    Engines_ engines;
    engines.install(false);
    // Searched before any classifier was there: nothing was looked at.
    model.setText(QStringLiteral("cats -dogs"));
    model.searchWords(QStringLiteral("cats -dogs"));
    RawHit seen = row(QStringLiteral("cat.jpg"));
    // A data address gives the classifier a picture to look at without the network.
    seen.thumb = QStringLiteral("data:image/png;base64,")
        + QString::fromLatin1(test::encoded(test::scene(9, QSize(64, 48)), "png").toBase64());
    model.add(QStringLiteral("google"), {seen});
    model.rebuild();
    ASSERT_FALSE(model.looking());
    ASSERT_EQ(model.flat().size(), 1);
    const QPointer<Hit> hit = model.flat().first();
    EXPECT_FALSE(hit->shows.has_value());
    searchByHand(model, QStringLiteral("birds"));

    // The classifier arrives when the search is already in the history, so it is going back that
    // starts the look.
    ClassifierInUse use(std::make_shared<SeesDogs>());
    model.back();
    EXPECT_EQ(model.sightLabels(), QStringList{"dog"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.looking(); }, kWaitMs));
    ASSERT_TRUE(hit);
    // True means that the excluded subject was seen, and the rebuild below then leaves the result
    // out of the grid.
    EXPECT_EQ(hit->shows, std::optional<bool>(true));
    model.rebuild();
    EXPECT_TRUE(model.flat().isEmpty());
}
