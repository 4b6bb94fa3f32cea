#include "model/SharedModel.h"

#include "engines/PictureEnginesTesting.h"
#include "local/LocalLibrary.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "saved/HomeFeed.h"
#include "saved/StoreTesting.h"
#include "views/window/MainWindowTesting.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// The home feed as the application opens on it: its engines run against their sites' fixtures,
// the cached results of the last feed show at once, and what the engines found is kept.
namespace {
using test::FixtureWeb;

const QString kNewOnTheWeb = QStringLiteral("New on the web");

// Each public interface answers one result; the stock sites' pages are missing, so their
// engines end at once with a page error.
void serveSources(FixtureWeb &web)
{
    web.handle("commons.wikimedia.org", "/w/api.php", [](const FixtureWeb::Request &request) {
        const bool videos = request.query().queryItemValue("gsrsearch", QUrl::FullyDecoded) == "filetype:video";
        const QString name = videos ? "Fresh clip.webm" : "Fresh picture.jpg";
        const QJsonObject info{{"url", "https://upload.wikimedia.org/c/" + name},
                               {"thumburl", "https://upload.wikimedia.org/c/640px-" + name},
                               {"mime", videos ? "video/webm" : "image/jpeg"},
                               {"timestamp", videos ? "2026-12-02T10:00:00Z" : "2026-12-03T10:00:00Z"}};
        const QJsonObject page{{"title", "File:" + name}, {"index", 1}, {"imageinfo", QJsonArray{info}}};
        return pictures::json({{"query", QJsonObject{{"pages", QJsonArray{page}}}}});
    });
    web.handle("api.dailymotion.com", "/videos", [](const FixtureWeb::Request &) {
        return pictures::json({{"list", QJsonArray{QJsonObject{{"id", "xtrend"}, {"title", "Trending"},
                                                               {"created_time", 1796119200}}}}});
    });
    web.handle("archive.org", "/advancedsearch.php", [](const FixtureWeb::Request &) {
        return pictures::json({{"response", QJsonObject{{"docs", QJsonArray{QJsonObject{
                                                 {"identifier", "new_film"}, {"title", "New film"},
                                                 {"publicdate", "2026-11-30T10:00:00Z"}}}}}}});
    });
}

QStringList titlesIn(const SearchModel &model, const QString &section)
{
    QStringList titles;
    for (const ResultSection &each : model.sections()) {
        if (each.title != section)
            continue;
        for (const Hit *hit : each.hits)
            titles << hit->title;
    }
    return titles;
}

HomeFeed::Kept cachedRecord(const QString &title, double when)
{
    HomeFeed::Kept kept;
    kept.page = "https://cached.example/" + title;
    kept.full = "https://cached.example/" + title + ".jpg";
    kept.thumb = kept.full;
    kept.title = title;
    kept.site = "cached.example";
    kept.when = when;
    return kept;
}

class HomeFeedSearch : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        test::useEngineHost();
        web.reset();
        serveSources(web);
        QFile::remove(cache);
    }

    void TearDown() override
    {
        // A home search starts the shared index's first run; the process must not end under it.
        EXPECT_TRUE(test::waitFor([] { return !LocalLibrary::shared().running(); }, 120000));
        QFile::remove(cache);
        SharedModelTest::TearDown();
    }

    // Until the search is over, its last results are shown and the feed is kept.
    void waitDone(qsizetype shown)
    {
        ASSERT_TRUE(test::waitFor(
            [&] { return titlesIn(model, kNewOnTheWeb).size() == shown && keptTitles().size() == 4; },
            120000));
    }

    [[nodiscard]] QStringList keptTitles() const
    {
        QStringList titles;
        for (const HomeFeed::Kept &kept : HomeFeed::Kept::load(cache))
            titles << kept.title;
        return titles;
    }

    FixtureWeb &web = FixtureWeb::shared();
    const QString cache = QDir(Paths::support()).filePath("home-web.json");
};

TEST_F(HomeFeedSearch, WithACleanStartTheEnginesFillTheFeedAndItIsKept)
{
    model.showHome();
    EXPECT_TRUE(titlesIn(model, kNewOnTheWeb).isEmpty());
    waitDone(1);

    // The feed shows the pictures of the kind chosen; every find is kept.
    EXPECT_EQ(titlesIn(model, kNewOnTheWeb), QStringList{"Fresh picture"});
    // Newest first, as the next start shows them.
    EXPECT_EQ(keptTitles(), (QStringList{"Fresh picture", "Fresh clip", "Trending", "New film"}));
    // Each public interface was asked as a home search asks it: Commons twice, the others once.
    EXPECT_EQ(pictures::requests("commons.wikimedia.org", "/w/api.php").size(), 2);
    EXPECT_EQ(pictures::requests("api.dailymotion.com", "/videos").size(), 1);
    EXPECT_EQ(pictures::requests("archive.org", "/advancedsearch.php").size(), 1);
}

TEST_F(HomeFeedSearch, AWarmCacheShowsAtOnceAndTheNewFindsReplaceIt)
{
    HomeFeed::Kept::store({cachedRecord("Cached one", 2000), cachedRecord("Cached two", 1000)}, cache);

    model.showHome();
    QStringList atOnce = titlesIn(model, kNewOnTheWeb);
    atOnce.sort();
    EXPECT_EQ(atOnce, (QStringList{"Cached one", "Cached two"}));
    waitDone(3);

    QStringList shown = titlesIn(model, kNewOnTheWeb);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Cached one", "Cached two", "Fresh picture"}));
    // Only what the engines found this time is kept for the next start.
    EXPECT_EQ(keptTitles(), (QStringList{"Fresh picture", "Fresh clip", "Trending", "New film"}));
}

} // namespace
