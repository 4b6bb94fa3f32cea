#include "engines/Engines.h"

#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"
#include "runtime/SignIn.h"

#include <memory>

// Social sites keep much of what they hold behind their own search, and some search only for
// signed-in users. Their public pages are reached through Bing and DuckDuckGo with a "site:"
// restriction, before (or instead of) the site's own search.
namespace {
const QString kBingTail = QStringLiteral("&setlang=en&adlt=strict");
constexpr double kLoadTimeout = 45;
constexpr double kShownTimeout = 45;
constexpr double kFurtherTimeout = 90;
constexpr qint64 kFurtherOffset = 1000;
// With this many public hits from Bing, DuckDuckGo isn't asked.
constexpr qint64 kEnough = 20;

Query restricted(const Query &query, const QStringList &hosts)
{
    Query copy = query;
    copy.text = query.text + QStringLiteral(" site:") + hosts.value(0);
    return copy;
}

// Bing's second read only adds further pages; its failure is dropped.
QCoro::Task<> bingFurther(EngineDriver &driver, Query asked, bool more)
{
    const bool videos = asked.videos;
    const std::optional<HitKind> kind = videos ? std::optional<HitKind>(HitKind::video) : std::nullopt;
    QString answer;
    try {
        answer = co_await driver.run(Engines::bingReader(videos, 1, more ? 6 : 2), asked, kFurtherTimeout);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        driver.token.check();
        co_return;
    }
    driver.report(RawHit::list(answer, kFurtherOffset, kind));
}

// One restricted search of the route; anything but a cancellation is dropped.
QCoro::Task<> publicSearch(bool duck, EngineDriver &driver, Query query, QStringList hosts)
{
    try {
        if (duck)
            co_await Engines::viaDuck(driver, query, hosts);
        else
            co_await Engines::viaBing(driver, query, hosts);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        driver.token.check();
    }
}

QCoro::Task<> signedInVideosRun(QString key, EngineFlow own, EngineDriver &driver, Query query)
{
    const QStringList hosts = Engines::publicHosts().value(key);
    // Read now, not when the flow was picked: a refresh may have finished since.
    const QHash<QString, bool> &state = SignIn::shared().state();
    const auto entry = state.constFind(key);
    const bool signedOut = entry != state.constEnd() && !*entry;
    if (signedOut || !own) {
        co_await Engines::viaSearch(driver, query, hosts);
        co_return;
    }
    bool wall = false;
    try {
        co_await own(driver, query);
    } catch (const EngineError &error) {
        if (error.kind() != EngineError::Kind::signIn)
            throw;
        wall = true;
    }
    if (wall)
        co_await Engines::viaSearch(driver, query, hosts);
}
} // namespace

const QSet<QString> &Engines::walled()
{
    static const QSet<QString> kKeys{QStringLiteral("x"), QStringLiteral("instagram"), QStringLiteral("facebook")};
    return kKeys;
}

const QHash<QString, QStringList> &Engines::publicHosts()
{
    static const QHash<QString, QStringList> kHosts{
        {QStringLiteral("x"), {QStringLiteral("x.com"), QStringLiteral("twitter.com")}},
        {QStringLiteral("instagram"), {QStringLiteral("instagram.com")}},
        {QStringLiteral("facebook"), {QStringLiteral("facebook.com"), QStringLiteral("fb.watch")}},
        {QStringLiteral("pinterest"), {QStringLiteral("pinterest.com"), QStringLiteral("pin.it")}},
        {QStringLiteral("tiktok"), {QStringLiteral("tiktok.com")}},
        {QStringLiteral("reddit"), {QStringLiteral("reddit.com"), QStringLiteral("i.redd.it")}},
        {QStringLiteral("tumblr"), {QStringLiteral("tumblr.com")}},
    };
    return kHosts;
}

QCoro::Task<> Engines::viaBing(EngineDriver &driver, Query query, QStringList hosts)
{
    driver.only = hostFilter(hosts);
    const Query asked = restricted(query, hosts);
    const bool videos = query.videos;
    try {
        const QString address = QString(kBingSite) + (videos ? QStringLiteral("/videos/search") : QStringLiteral("/images/search"))
            + QStringLiteral("?q=") + enc(asked.text) + kBingTail;
        co_await driver.load(address, kLoadTimeout);
        const QString answer = co_await driver.run(bingReader(videos, 0, 0), asked, kShownTimeout);
        driver.report(RawHit::list(answer, 0, videos ? std::optional<HitKind>(HitKind::video) : std::nullopt));
        co_await bingFurther(driver, asked, query.more);
    } catch (...) {
        driver.only = nullptr;
        throw;
    }
    driver.only = nullptr;
}

QCoro::Task<> Engines::viaDuck(EngineDriver &driver, Query query, QStringList hosts)
{
    if (query.videos) {
        co_await viaSearch(driver, std::move(query), std::move(hosts));
        co_return;
    }
    driver.only = hostFilter(hosts);
    Query asked = restricted(query, hosts);
    asked.logos = false;
    asked.more = false;
    try {
        co_await duckduckgo(driver, asked);
    } catch (...) {
        driver.only = nullptr;
        throw;
    }
    driver.only = nullptr;
}

QCoro::Task<> Engines::siteRoute(EngineFlow flow, QString key, EngineDriver &driver, Query query)
{
    const QStringList hosts = publicHosts().value(key);
    // Bing and DuckDuckGo always get the operator form, whatever the site itself understands.
    Query route = query;
    route.text = query.ask.isEmpty() ? query.text : query.ask;

    // Counts what the restricted searches hand on, after the host filter.
    const auto counter = std::make_shared<qint64>(0);
    const auto previous = driver.onFound;
    driver.onFound = [counter, previous](const QList<RawHit> &hits) {
        *counter += hits.size();
        if (previous)
            previous(hits);
    };
    try {
        co_await publicSearch(false, driver, route, hosts);
        if (*counter < kEnough)
            co_await publicSearch(true, driver, route, hosts);
    } catch (...) {
        driver.onFound = previous;
        throw;
    }
    driver.onFound = previous;

    const qint64 found = *counter;
    if (walled().contains(key) && !SignIn::shared().isSignedIn(key)) {
        if (found > 0)
            co_return;
        throw EngineError::signIn();
    }
    // A route that found something never ends in a failure of the site's own search.
    try {
        co_await flow(driver, asked(query, key));
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        driver.token.check();
        if (found == 0)
            throw;
    }
}

EngineFlow Engines::signedInVideos(const QString &key, EngineFlow own)
{
    return [key, own = std::move(own)](EngineDriver &driver, Query query) {
        return signedInVideosRun(key, own, driver, std::move(query));
    };
}
