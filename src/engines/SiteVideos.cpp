#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <QJsonDocument>
#include <QJsonObject>

// The video searches of Reddit, Tumblr, Pinterest and Flickr, asked from inside a page of the
// site so the user's cookies apply: one page is loaded, then the site's reader runs batch after
// batch, keeping its paging state in the page, until the site has no more or the batch limit
// is met.
namespace {
constexpr double kLoadTimeout = 45;
constexpr double kBatchTimeout = 60;

struct Batches {
    QString start;     // the page loaded first
    QString script;    // the reader in scripts/
    bool signIn;       // whether the page is checked for the site's login wall
    double settle;     // seconds to wait after the load
    int more;          // batch limit with more results
    int fewer;         // and without
};

QCoro::Task<> batches(EngineDriver &driver, Query query, Batches site)
{
    co_await driver.load(site.start, kLoadTimeout);
    if (site.signIn)
        driver.checkSignedIn(false);
    if (site.settle > 0)
        co_await driver.pause(site.settle);
    const QString script = Scripts::text(site.script);
    const int limit = query.more ? site.more : site.fewer;
    qint64 offset = 0;
    for (int count = 0; count < limit;) {
        QString answer;
        if (count == 0) {
            answer = co_await driver.run(script, query, kBatchTimeout);
        } else {
            // A later batch's failure ends the search with what was found.
            try {
                answer = co_await driver.run(script, query, kBatchTimeout);
            } catch (const Cancelled &) {
                throw;
            } catch (...) {
                driver.token.check();
                co_return;
            }
        }
        const QList<RawHit> rows = RawHit::list(answer, offset);
        driver.report(rows);
        const QJsonValue more = QJsonDocument::fromJson(answer.toUtf8()).object().value(u"more");
        if (!more.isBool() || !more.toBool())
            co_return;
        ++count;
        offset += rows.size();
    }
}
} // namespace

// Each engine hands a named description on: GCC's coroutines destroy a braced temporary in a
// co_await expression twice.
QCoro::Task<> Engines::redditVideos(EngineDriver &driver, Query query)
{
    Batches site{QStringLiteral("https://www.reddit.com/search/?q=") + enc(query.text + QStringLiteral(" site:v.redd.it"))
                     + QStringLiteral("&type=media"),
                 QStringLiteral("redditVideos"), true, 0, 5, 3};
    return batches(driver, std::move(query), std::move(site));
}

QCoro::Task<> Engines::tumblrVideos(EngineDriver &driver, Query query)
{
    Batches site{QStringLiteral("https://www.tumblr.com/robots.txt"), QStringLiteral("tumblrVideos"), false, 0, 4, 2};
    return batches(driver, std::move(query), std::move(site));
}

QCoro::Task<> Engines::pinterestVideos(EngineDriver &driver, Query query)
{
    Batches site{QStringLiteral("https://www.pinterest.com/search/videos/?q=") + enc(query.text) + QStringLiteral("&rs=typed"),
                 QStringLiteral("pinterestVideos"), true, 0, 4, 2};
    return batches(driver, std::move(query), std::move(site));
}

QCoro::Task<> Engines::flickrVideos(EngineDriver &driver, Query query)
{
    Batches site{QStringLiteral("https://www.flickr.com/robots.txt"), QStringLiteral("flickrVideos"), false, 3, 3, 2};
    return batches(driver, std::move(query), std::move(site));
}
