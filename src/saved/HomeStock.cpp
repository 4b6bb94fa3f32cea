// The home engines of the free stock-photo sites, read from the sites' own pages by the same
// reader of each site as its word engine runs.
#include "saved/HomeFeed.h"

#include "engines/Engines.h"
#include "runtime/EngineDriver.h"

namespace {
const QString kPixabaySite = QStringLiteral("https://pixabay.com");
const QString kUnsplashSite = QStringLiteral("https://unsplash.com");
const QString kPexelsSite = QStringLiteral("https://www.pexels.com");
const QString kScroll = QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 'ok'");
const QString kDone = QStringLiteral("done");
constexpr double kLoadTimeout = 45;
constexpr double kScriptTimeout = 45;
constexpr double kSettle = 2;

// Runs a page that grows as it is scrolled: the reader `runs` times, the page scrolled to its
// end and given `settle` seconds between two runs, each batch ranked after the ones before.
QCoro::Task<> readGrowing(EngineDriver &driver, Query query, QString address, QString script, int runs, double settle)
{
    co_await driver.load(std::move(address), kLoadTimeout);
    co_await driver.pause(kSettle);
    qint64 reported = 0;
    for (int run = 0; run < runs; ++run) {
        if (run > 0) {
            co_await driver.eval(kScroll);
            co_await driver.pause(settle);
        }
        const QList<RawHit> hits = RawHit::list(co_await driver.run(script, query, kScriptTimeout), reported, HitKind::web);
        driver.report(hits);
        reported += hits.size();
    }
}
} // namespace

QCoro::Task<> HomeFeed::pixabay(EngineDriver &driver, Query query)
{
    co_await driver.load(kPixabaySite + QStringLiteral("/images/search/?order=latest"), kLoadTimeout);
    co_await driver.pause(kSettle);
    const QString photos = co_await driver.run(Engines::stockSiteReader(QStringLiteral("pixabayPhotos")), query, kScriptTimeout);
    if (photos != kDone)
        driver.report(RawHit::list(photos, 0, HitKind::web));
    co_await driver.pause(kSettle);
    co_await driver.load(kPixabaySite + QStringLiteral("/videos/search/?order=latest"), kLoadTimeout);
    co_await driver.pause(kSettle);
    const QString videos = co_await driver.run(Engines::stockSiteReader(QStringLiteral("pixabayVideos")), query, kScriptTimeout);
    if (videos != kDone)
        driver.report(RawHit::list(videos, 0, HitKind::video));
}

QCoro::Task<> HomeFeed::unsplash(EngineDriver &driver, Query query)
{
    co_await readGrowing(driver, std::move(query), kUnsplashSite + u'/', Engines::stockSiteReader(QStringLiteral("unsplash")), 3,
                         2);
}

QCoro::Task<> HomeFeed::pexels(EngineDriver &driver, Query query)
{
    co_await readGrowing(driver, std::move(query), kPexelsSite + u'/', Engines::stockSiteReader(QStringLiteral("pexelsPhotos")), 2, 3);
}
