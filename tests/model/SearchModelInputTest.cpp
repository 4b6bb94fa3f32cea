#include "model/SearchModel.h"

#include "fetch/Picture.h"
#include "fetch/TestPictures.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "engines/EngineFlow.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"
#include "support/LocalHttpServer.h"

#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

using test::FixtureWeb;
using test::LocalHttpServer;

// Each test runs in its own process, so SearchModel::shared() is fresh in every one.

namespace {

class SearchModelInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        // No engine runs: these tests look at how searches start, not at what engines find.
        WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
        FixtureWeb::shared().reset();
    }
    void TearDown() override { FixtureWeb::shared().reset(); }

    // Waits until the preparing line is gone.
    bool prepared(int ms = 30000)
    {
        QSignalSpy changed(&model, &SearchModel::preparingChanged);
        while (model.preparing()) {
            if (!changed.wait(ms))
                return false;
        }
        return true;
    }

    std::unique_ptr<Hit> resultAt(const QString &full)
    {
        RawHit raw;
        raw.full = full;
        raw.title = QStringLiteral("A result");
        return std::make_unique<Hit>(900, raw);
    }

    SearchModel &model = SearchModel::shared();
};

QByteArray jpeg(int width, int height)
{
    return test::encoded(test::textured(width, height), "jpeg");
}

} // namespace

TEST_F(SearchModelInput, TypedLinkFetchesItsPictureAndSearchesByIt)
{
    const QByteArray picture = jpeg(640, 480);
    FixtureWeb::shared().handle("pics.example", "/cat.jpg", [picture](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, picture, "image/jpeg", {}};
    });
    model.searchWords(QStringLiteral("https://pics.example/cat.jpg"));
    EXPECT_EQ(model.preparing(), SearchModel::kGettingLinkLine);
    const qint64 before = model.generation();
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.generation(), before + 1);
    EXPECT_FALSE(model.query().b64.isEmpty());
    EXPECT_EQ(model.query().width, 640);
    EXPECT_EQ(model.query().height, 480);
    EXPECT_TRUE(model.query().text.isEmpty());
    EXPECT_FALSE(model.photo().isNull());
    EXPECT_FALSE(model.notice());
}

TEST_F(SearchModelInput, ALinkWithoutAPictureSaysWhy)
{
    model.searchWords(QStringLiteral("https://pics.example/gone.jpg"));
    const qint64 before = model.generation();
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.generation(), before);
    EXPECT_EQ(model.notice(), QStringLiteral("There's no picture at that link (the site answered 404)."));
}

TEST_F(SearchModelInput, AResultsFullPictureBecomesThePictureOfANewSearch)
{
    LocalHttpServer server;
    server.answer("/full.jpg", {200, jpeg(800, 600), "image/jpeg", {}});
    const auto hit = resultAt(server.base() + "/full.jpg");
    model.setModeQuietly(QStringLiteral("photos"));
    model.search(hit.get());
    EXPECT_EQ(model.preparing(), SearchModel::kGettingFullLine);
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.query().width, 800);
    EXPECT_EQ(model.query().height, 600);
    EXPECT_FALSE(model.query().local);
    EXPECT_EQ(model.mode(), QStringLiteral("photos"));
    EXPECT_FALSE(hit->local().isEmpty());
}

TEST_F(SearchModelInput, SearchingThisMachineWithAResultSwitchesTheModeQuietly)
{
    LocalHttpServer server;
    server.answer("/full.jpg", {200, jpeg(300, 200), "image/jpeg", {}});
    const auto hit = resultAt(server.base() + "/full.jpg");
    model.setModeQuietly(QStringLiteral("photos"));
    QSignalSpy modes(&model, &SearchModel::modeChanged);
    model.search(hit.get(), QStringLiteral("local"));
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.mode(), QStringLiteral("local"));
    EXPECT_EQ(modes.count(), 1);
    EXPECT_TRUE(model.query().local);
    EXPECT_FALSE(model.query().b64.isEmpty());

    // And back: "Search the Web with It" from this machine's pictures.
    model.searchWeb(hit.get());
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.mode(), QStringLiteral("photos"));
    EXPECT_FALSE(model.query().local);
}

TEST_F(SearchModelInput, ANewerSearchDropsTheFetchedPictureWithoutANotice)
{
    LocalHttpServer server;
    server.answer("/full.jpg", {200, jpeg(300, 200), "image/jpeg", {}});
    const auto hit = resultAt(server.base() + "/full.jpg");
    model.search(hit.get());
    model.searchWords(QStringLiteral("owls"));
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.query().text, QStringLiteral("owls"));
    EXPECT_TRUE(model.query().b64.isEmpty());
    EXPECT_FALSE(model.notice());
}

TEST_F(SearchModelInput, PicturesThatCantBeHadOrReadAreToldApart)
{
    LocalHttpServer server;
    // An SVG by its first words that draws nothing.
    server.answer("/broken.svg", {200, "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><broken", "image/svg+xml", {}});
    const struct {
        QString full;
        QString notice;
    } cases[] = {
        {server.base() + "/missing.jpg", "That picture couldn't be downloaded (The picture couldn't be downloaded)."},
        {server.base() + "/broken.svg", SearchModel::kUnreadablePictureNotice},
    };
    for (const auto &c : cases) {
        const auto hit = resultAt(c.full);
        const qint64 before = model.generation();
        model.setNotice(std::nullopt);
        model.search(hit.get());
        ASSERT_TRUE(prepared());
        EXPECT_EQ(model.notice(), c.notice) << c.full.toStdString();
        EXPECT_EQ(model.generation(), before);
    }
}

TEST_F(SearchModelInput, ADropIsReadAfterItIsAcceptedAndTaken)
{
    EXPECT_FALSE(model.drop(nullptr));
    QMimeData empty;
    EXPECT_FALSE(model.drop(&empty));

    QMimeData words;
    words.setText(QStringLiteral("red panda"));
    QSignalSpy generations(&model, &SearchModel::textChanged);
    const qint64 before = model.generation();
    EXPECT_TRUE(model.drop(&words));
    EXPECT_EQ(model.generation(), before);
    ASSERT_TRUE(generations.wait(10000));
    EXPECT_EQ(model.query().text, QStringLiteral("red panda"));
}
