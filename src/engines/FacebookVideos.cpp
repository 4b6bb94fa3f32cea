#include "engines/Engines.h"
#include "engines/SocialVideos.h"

#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"
#include "runtime/Log.h"

// Facebook's own video search, as the signed-in user sees it. The site sometimes answers a
// search with its general video feed instead; that page is read once where it stands.
namespace {
const QString kFacebook = QStringLiteral("https://www.facebook.com");
constexpr double kLoadTimeout = 45;
constexpr double kShownTimeout = 15;
constexpr double kFeedShownTimeout = 4;
constexpr int kReads = 8;
constexpr int kMoreReads = 16;
constexpr double kReadPause = 2;
constexpr int kIdleReads = 3;
const QString kShown = QStringLiteral(
    "document.querySelector('a[href*=\"/reel/\"], a[href*=\"/videos/\"], a[href*=\"/watch/?\"]') ? 'ok' : ''");
const QString kSummary = QStringLiteral("(() => JSON.stringify((window.__mvv || {}).diag || {}))()");
} // namespace

QCoro::Task<> Engines::facebookVideos(EngineDriver &driver, Query query)
{
    co_await driver.load(kFacebook + QStringLiteral("/search/videos/?q=") + enc(logoWords(query)), kLoadTimeout);
    videoWall(driver);
    const bool feed = driver.webView().url().path().startsWith(QStringLiteral("/watch/explore"));
    co_await driver.wait(kShown, feed ? kFeedShownTimeout : kShownTimeout);
    QSet<QString> seen;
    const qint64 found = co_await videoReads(driver, query, socialReader(QStringLiteral("facebookVideos")),
                                             feed ? 1 : (query.more ? kMoreReads : kReads), !feed, kReadPause,
                                             kIdleReads, seen);
    const QString summary = co_await driver.eval(kSummary);
    // One pass over the template: a "%2" in the user's words stays as typed.
    Log::write(QStringLiteral("Facebook videos \"%1\": %2 read; page %3").arg(query.text, QString::number(found), summary));
    if (seen.isEmpty())
        driver.checkSignedIn(true);
}
