// The home engines without a source of their own: new videos about the user's recent search
// words, searched with the video engines in the home engine's own page.
#include "saved/HomeFeed.h"

#include "engines/Engines.h"
#include "runtime/EngineDriver.h"
#include "saved/RecentResults.h"

namespace {
constexpr qsizetype kYouTubeWords = 3;
constexpr qsizetype kSocialWords = 2;
constexpr double kBetweenWords = 2;
constexpr double kBetweenSites = 1.5;
// The one filter stream asked of YouTube: the newest uploads first.
const QString kNewestStream = QStringLiteral("CAISAhAB");
const QString kYouTubePages = QStringLiteral("2");

Query forWord(Query query, const QString &word)
{
    query.text = word;
    return query;
}

// A search whose failure the engine passes over; a cancellation still ends the runner.
QCoro::Task<> quietly(EngineDriver &driver, QCoro::Task<> search)
{
    try {
        co_await std::move(search);
    } catch (...) {
    }
    driver.token.check();
}
} // namespace

QCoro::Task<> HomeFeed::youtube(EngineDriver &driver, Query query)
{
    co_await youtubeFor(RecentResults::shared().words(), driver, std::move(query));
}

QCoro::Task<> HomeFeed::social(EngineDriver &driver, Query query)
{
    co_await socialFor(RecentResults::shared().words(), driver, std::move(query));
}

QCoro::Task<> HomeFeed::youtubeFor(QStringList words, EngineDriver &driver, Query query)
{
    const QStringList searched = words.mid(0, kYouTubeWords);
    for (qsizetype i = 0; i < searched.size(); ++i) {
        if (i > 0)
            co_await driver.pause(kBetweenWords);
        std::optional<QStringList> streams(QStringList{kNewestStream});
        std::optional<QString> pages(kYouTubePages);
        co_await Engines::youtubeVideos(driver, forWord(query, searched[i]), std::move(streams), std::move(pages));
    }
}

QCoro::Task<> HomeFeed::socialFor(QStringList words, EngineDriver &driver, Query query)
{
    const QStringList searched = words.mid(0, kSocialWords);
    const QStringList xHosts = Engines::publicHosts().value(QStringLiteral("x"));
    for (qsizetype i = 0; i < searched.size(); ++i) {
        if (i > 0)
            co_await driver.pause(kBetweenWords);
        const Query asked = forWord(query, searched[i]);
        co_await quietly(driver, Engines::tiktokVideos(driver, asked));
        co_await driver.pause(kBetweenSites);
        co_await quietly(driver, Engines::viaSearch(driver, asked, xHosts));
    }
}
