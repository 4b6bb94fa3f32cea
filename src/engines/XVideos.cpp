#include "engines/Engines.h"
#include "engines/SocialVideos.h"

#include "runtime/EngineDriver.h"
#include "runtime/SignIn.h"

// X searches only for signed-in people: its own search page, read on the top tab and, for
// more, on the live tab, while the page is swept down for more posts.
namespace {
const QString kX = QStringLiteral("https://x.com");
const QString kKey = QStringLiteral("x");
constexpr double kLoadTimeout = 45;
constexpr double kShownTimeout = 20;
constexpr double kTabPause = 3;
constexpr int kReads = 8;
constexpr int kMoreReads = 12;
constexpr double kReadPause = 1.8;
constexpr int kIdleReads = 3;
// A post, or the site's notice that nothing was found.
const QString kShown = QStringLiteral(
    "document.querySelector('article[data-testid=\"tweet\"], [data-testid=\"emptyState\"]') ? 'ok' : ''");
} // namespace

QCoro::Task<> Engines::xVideos(EngineDriver &driver, Query query)
{
    // Without an entry the state isn't known yet: the page itself will tell.
    const QHash<QString, bool> &state = SignIn::shared().state();
    if (const auto entry = state.constFind(kKey); entry != state.constEnd() && !*entry)
        throw EngineError::signIn();

    const QString words = enc(logoWords(query) + QStringLiteral(" filter:videos"));
    QStringList tabs{QStringLiteral("top")};
    if (query.more)
        tabs << QStringLiteral("live");
    const QString reader = socialReader(QStringLiteral("xVideos"));
    QSet<QString> seen;
    for (qsizetype tab = 0; tab < tabs.size(); ++tab) {
        if (tab > 0)
            co_await driver.pause(kTabPause);
        co_await driver.load(kX + QStringLiteral("/search?q=") + words + QStringLiteral("&src=typed_query&f=") + tabs[tab],
                             kLoadTimeout);
        videoWall(driver);
        driver.checkSignedIn(false);
        co_await driver.wait(kShown, kShownTimeout);
        co_await videoReads(driver, query, reader, query.more ? kMoreReads : kReads, true, kReadPause, kIdleReads, seen);
    }
    if (seen.isEmpty())
        driver.checkSignedIn(true);
}
