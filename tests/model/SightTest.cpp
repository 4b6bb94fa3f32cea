/*
 * Exercises how excluded words in a search become subjects for a picture classifier, and how
 * results showing such a subject leave the grid. The first tests call Sight directly with a fake
 * classifier; the later ones drive the shared SearchModel through searchWords, add and rebuild
 * while a flow picker that returns nothing keeps engines from supplying results. Classifier::use
 * and SearchModel::shared are process-wide state, so a classifier is installed for one scope only,
 * and before the search that needs its labels. Sweeps run asynchronously: a test waits until
 * looking() is false before it reads the marks.
 */
#include "model/Sight.h"

#include "fetch/TestPictures.h"
#include "model/SearchModel.h"
#include "platform/Classifier.h"
#include "runtime/EngineFlow.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/LocalHttpServer.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QWaitCondition>
#include <gtest/gtest.h>

namespace {

// A classifier that knows a few identifiers and sees one label in every picture.
class Seeing final : public Classifier
{
public:
    Seeing(QStringList known, Label seen)
        : m_known(std::move(known))
        , m_seen(std::move(seen))
    {
    }
    QStringList identifiers() const override { return m_known; }
    std::optional<QList<Label>> classify(const QImage &) override
    {
        return QList<Label>{{QStringLiteral("background"), 0.9f}, m_seen};
    }

private:
    QStringList m_known;
    Label m_seen;
};

// Installs a classifier for one scope. The destructor leaves none in use rather than putting back
// an earlier one, so these scopes must not be nested.
struct ClassifierInUse {
    explicit ClassifierInUse(std::shared_ptr<Classifier> classifier) { Classifier::use(std::move(classifier)); }
    ~ClassifierInUse() { Classifier::use(nullptr); }
};

// Seeing ignores the pixels, so the content is arbitrary; the picture only has to be non-null, as
// a null one counts as showing nothing.
QImage picture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

TEST(Sight, ExcludedWordsBecomeTheIdentifiersTheClassifierKnows)
{
    // The set is passed in, so this test needs no classifier. Plurals and joined capitals are
    // matched to the underscore form ("SeaLions" gives sea_lion), the longer identifier wins over
    // its last word ("hot dogs" gives hot_dog, not dog as well), an unknown leading word is
    // dropped ("angry dogs" gives dog), and duplicates collapse.
    const QSet<QString> known{"dog", "hot_dog", "cat", "box", "sea_lion"};
    const struct {
        QStringList words;
        QStringList labels;
    } cases[] = {
        {{"dogs"}, {"dog"}},
        {{"hot dogs"}, {"hot_dog"}},
        {{"dog", "dogs"}, {"dog"}},
        {{"boxes", "cats"}, {"box", "cat"}},
        {{"SeaLions"}, {"sea_lion"}},
        {{"angry dogs"}, {"dog"}},
        {{"!!!"}, {}},
        {{"ships"}, {}},
        {{}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sight::labels(c.words, known), c.labels) << c.words.join(u',').toStdString();
}

// Relies on the earlier tests having left no classifier in use.
TEST(Sight, WithoutAClassifierNoWordIsASubject)
{
    EXPECT_TRUE(Sight::known().isEmpty());
    EXPECT_TRUE(Sight::labels({"dogs"}).isEmpty());
    EXPECT_FALSE(test::await(Sight::shows(picture(), {"dog"})));
}

TEST(Sight, ALabelCountsFromItsConfidenceOnward)
{
    // The limit is inclusive: 0.15 counts, 0.1499 doesn't.
    for (const auto &[confidence, shows] : {std::pair{0.15f, true}, std::pair{0.1499f, false}, std::pair{0.9f, true}}) {
        ClassifierInUse use(std::make_shared<Seeing>(QStringList{"dog", "cat"}, Classifier::Label{"dog", confidence}));
        EXPECT_EQ(Sight::labels({"dogs"}), QStringList{"dog"});
        EXPECT_EQ(test::await(Sight::shows(picture(), {"dog"})), shows) << confidence;
        // The classifier knows "cat" but doesn't report it for this picture; knowing an identifier
        // is not enough. A null picture or an empty list of subjects also gives false, whatever
        // the confidence.
        EXPECT_FALSE(test::await(Sight::shows(picture(), {"cat"})));
        EXPECT_FALSE(test::await(Sight::shows(QImage(), {"dog"})));
        EXPECT_FALSE(test::await(Sight::shows(picture(), {})));
    }
}

TEST(Sight, ASearchWithoutSubjectsNeverSweeps)
{
    test::useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    SearchModel &model = SearchModel::shared();
    // No classifier is in use yet, so "-dogs" yields no subject. The same text gives "dog" once
    // one is installed below.
    model.searchWords(QStringLiteral("cats -dogs"));
    EXPECT_TRUE(model.sightLabels().isEmpty());
    EXPECT_FALSE(model.looking());

    ClassifierInUse use(std::make_shared<Seeing>(QStringList{"dog"}, Classifier::Label{"dog", 1}));
    model.searchWords(QStringLiteral("cats -dogs"));
    EXPECT_EQ(model.sightLabels(), QStringList{"dog"});
    // Without the excluded word, the subject of the previous search must not linger.
    model.searchWords(QStringLiteral("cats"));
    EXPECT_TRUE(model.sightLabels().isEmpty());
}

TEST(Sight, TheSweepMarksEveryResultItCanLoadAndTheGridHidesTheOnesShowingTheSubject)
{
    test::useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    test::LocalHttpServer server;
    QList<RawHit> rows;
    for (int i = 0; i < 20; ++i) {
        const QByteArray path = "/thumb" + QByteArray::number(i) + ".png";
        server.answer(path, {200, test::encoded(test::textured(30 + i, 20), "png"), "image/png", {}});
        RawHit raw;
        raw.full = QStringLiteral("https://img.example/full%1.jpg").arg(i);
        raw.thumb = server.base() + QString::fromLatin1(path);
        raw.title = QStringLiteral("cat %1").arg(i);
        raw.rank = i + 1;
        rows << raw;
    }
    // The server was given no answer for this path, so the thumbnail fails to load. Such a result
    // ends up marked false, not unmarked.
    RawHit missing;
    missing.full = QStringLiteral("https://img.example/missing.jpg");
    missing.thumb = server.base() + QStringLiteral("/missing.png");
    missing.title = QStringLiteral("cat missing");
    rows << missing;
    // With neither a thumbnail nor a full picture there is nothing to load, so the mark stays
    // unset.
    RawHit nowhere;
    nowhere.page = QStringLiteral("https://pages.example/nowhere");
    nowhere.title = QStringLiteral("cat nowhere");
    rows << nowhere;

    ClassifierInUse use(std::make_shared<Seeing>(QStringList{"dog"}, Classifier::Label{"dog", 0.5f}));
    SearchModel &model = SearchModel::shared();
    model.searchWords(QStringLiteral("cats -dogs"));
    model.add(QStringLiteral("test"), rows);
    EXPECT_TRUE(model.looking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.looking(); }, 60000));

    int seen = 0;
    for (const Hit *hit : model.hits()) {
        if (hit->title == u"cat missing")
            EXPECT_EQ(hit->shows, std::optional<bool>(false));
        else if (hit->title == u"cat nowhere")
            EXPECT_FALSE(hit->shows.has_value());
        else
            seen += hit->shows == std::optional<bool>(true) ? 1 : 0;
    }
    EXPECT_EQ(seen, 20);
    // The grid is rebuilt explicitly so that flat() reflects the marks the sweep has just set.
    model.rebuild();
    QStringList shown;
    for (const Hit *hit : model.flat())
        shown << hit->title;
    // The twenty that show the excluded subject leave the grid; the one that couldn't be
    // looked at stays.
    EXPECT_TRUE(shown.contains("cat missing"));
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(shown.contains(QStringLiteral("cat %1").arg(i))) << i;
}

namespace {

// Knows "dog" and never sees it, so no result leaves the grid while the sweeps run; records
// which picture it was shown, each a solid colour that names its result's number. It holds
// the first picture until it is let go: a classifier's thread that is already running (an
// earlier test's, or a quick one) could otherwise end the first sweep before more results come.
class Counting final : public Classifier
{
public:
    QStringList identifiers() const override { return {QStringLiteral("dog")}; }
    std::optional<QList<Label>> classify(const QImage &picture) override
    {
        // Reverses numbered(): 1000 is stored as red 232 and green 3, and 232 + 256 * 3 gives 1000
        // again.
        const QRgb pixel = picture.pixel(0, 0);
        QMutexLocker lock(&m_lock);
        // Recorded before the wait, so the held picture is already first in the list.
        m_seen << qRed(pixel) + 256 * qGreen(pixel);
        // The deadline keeps a thread from waiting forever if letGo() is never called. The wait
        // releases the lock, so letGo() and seen() can still take it.
        const QDeadlineTimer deadline(60000);
        while (m_holding && !deadline.hasExpired())
            m_let.wait(&m_lock, deadline);
        // Zero lies below the 0.15 limit, so the result is marked false and stays in the grid.
        return QList<Label>{{QStringLiteral("dog"), 0.0f}};
    }
    QList<int> seen() const
    {
        QMutexLocker lock(&m_lock);
        return m_seen;
    }
    void letGo()
    {
        QMutexLocker lock(&m_lock);
        // Stays false from here on, so later pictures pass without waiting.
        m_holding = false;
        m_let.wakeAll();
    }

private:
    mutable QMutex m_lock;
    QWaitCondition m_let;
    bool m_holding = true;
    QList<int> m_seen;
};

// Gives a picture whose colour carries the number, as a data URL that needs no server. PNG is
// lossless, so the colour survives exactly; green must fit in a byte, which limits numbers to
// 65535.
QString numbered(int number)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(number % 256, number / 256, 77));
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(test::encoded(image, "png").toBase64());
}

} // namespace

TEST(Sight, AThousandResultsAreEachCheckedOnceOverTheNextSweepsShownOnesFirst)
{
    test::useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    auto counting = std::make_shared<Counting>();
    ClassifierInUse use(counting);
    // A failed ASSERT returns early, so the guard releases the held thread on every way out.
    // Declared after the classifier's scope, it runs before the classifier is taken out of use.
    const auto letGo = qScopeGuard([&counting] { counting->letGo(); });
    SearchModel &model = SearchModel::shared();
    model.searchWords(QStringLiteral("cats -dogs"));
    ASSERT_EQ(model.sightLabels(), QStringList{"dog"});

    // A first result starts a sweep; the thousand that come while it runs wait for the next.
    const auto row = [](int number, const QString &title) {
        RawHit raw;
        raw.full = QStringLiteral("https://img.example/%1.jpg").arg(number);
        raw.thumb = numbered(number);
        raw.title = title;
        raw.rank = number + 1;
        return raw;
    };
    model.add(QStringLiteral("test"), {row(1000, QStringLiteral("cat first"))});
    ASSERT_TRUE(model.looking());
    // The first hundred are hidden by the excluded word in their titles, so they come after
    // every shown result although they arrived first.
    QList<RawHit> rows;
    for (int i = 0; i < 1000; ++i)
        rows << row(i, i < 100 ? QStringLiteral("dogs %1").arg(i) : QStringLiteral("cat %1").arg(i));
    model.add(QStringLiteral("test"), rows);
    model.rebuild();
    // The first result plus the 900 titled "cat"; the 100 titled "dogs" are hidden by their words
    // alone.
    ASSERT_EQ(model.flat().size(), 901);
    ASSERT_TRUE(model.looking());
    // Let go only now, when all the rows are in and the grid is rebuilt, so the next sweep can
    // tell shown from hidden.
    counting->letGo();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.looking(); }, 120000));
    const QList<int> seen = counting->seen();
    ASSERT_EQ(seen.size(), 1001);
    // As many distinct numbers as calls means that no picture was classified twice.
    EXPECT_EQ(QSet<int>(seen.begin(), seen.end()).size(), 1001);
    EXPECT_EQ(seen.first(), 1000);
    // Shown results are taken before hidden ones, sweep after sweep (800 at most each).
    for (qsizetype at = 0; at < seen.size(); ++at) {
        // Position 0 is the first result and positions 1 to 800 are the second sweep, filled from
        // the 900 shown ones. The third takes the last 100 shown and the 100 hidden, so a hidden
        // one may come at 801 at the earliest; the order within that sweep is not checked.
        if (seen[at] < 100) {
            EXPECT_GT(at, 800) << "hidden result " << seen[at];
        }
    }
    // Hidden results must carry a mark too, not just the shown ones.
    for (const Hit *hit : model.hits())
        EXPECT_EQ(hit->shows, std::optional<bool>(false)) << hit->title.toStdString();
}
