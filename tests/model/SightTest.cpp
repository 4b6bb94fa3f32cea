#include "model/Sight.h"

#include "engines/EngineFlow.h"
#include "fetch/TestPictures.h"
#include "model/SearchModel.h"
#include "platform/Classifier.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/LocalHttpServer.h"

#include <QTest>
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

struct ClassifierInUse {
    explicit ClassifierInUse(std::shared_ptr<Classifier> classifier) { Classifier::use(std::move(classifier)); }
    ~ClassifierInUse() { Classifier::use(nullptr); }
};

QImage picture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

TEST(Sight, ExcludedWordsBecomeTheIdentifiersTheClassifierKnows)
{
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

TEST(Sight, WithoutAClassifierNoWordIsASubject)
{
    EXPECT_TRUE(Sight::known().isEmpty());
    EXPECT_TRUE(Sight::labels({"dogs"}).isEmpty());
    EXPECT_FALSE(test::await(Sight::shows(picture(), {"dog"})));
}

TEST(Sight, ALabelCountsFromItsConfidenceOnward)
{
    for (const auto &[confidence, shows] : {std::pair{0.15f, true}, std::pair{0.1499f, false}, std::pair{0.9f, true}}) {
        ClassifierInUse use(std::make_shared<Seeing>(QStringList{"dog", "cat"}, Classifier::Label{"dog", confidence}));
        EXPECT_EQ(Sight::labels({"dogs"}), QStringList{"dog"});
        EXPECT_EQ(test::await(Sight::shows(picture(), {"dog"})), shows) << confidence;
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
    model.searchWords(QStringLiteral("cats -dogs"));
    EXPECT_TRUE(model.sightLabels().isEmpty());
    EXPECT_FALSE(model.looking());

    ClassifierInUse use(std::make_shared<Seeing>(QStringList{"dog"}, Classifier::Label{"dog", 1}));
    model.searchWords(QStringLiteral("cats -dogs"));
    EXPECT_EQ(model.sightLabels(), QStringList{"dog"});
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
    RawHit missing;
    missing.full = QStringLiteral("https://img.example/missing.jpg");
    missing.thumb = server.base() + QStringLiteral("/missing.png");
    missing.title = QStringLiteral("cat missing");
    rows << missing;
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
