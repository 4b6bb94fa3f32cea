/*
 * Finds a site's videos through DuckDuckGo: viaSearch() opens the start page, runs the video
 * reader there with the words narrowed to one host, and reports the rows. While it runs, a host
 * filter is set on the driver, and it is cleared on success and on failure alike.
 */
#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"
#include "runtime/Log.h"
#include "runtime/Web.h"

#include <algorithm>

namespace {
const QString kDuckDuckGoStart = QStringLiteral("https://duckduckgo.com/");
constexpr double kStartTimeout = 45;

} // namespace

QString Engines::duckduckgoPasses(bool more)
{
    return more ? QStringLiteral("'', 'short', 'medium', 'long'") : QStringLiteral("''");
}

// The hosts are copied into the returned function, which outlives this call. The added dot lets
// m.example.com match example.com but keeps notexample.com out.
std::function<bool(const RawHit &)> Engines::hostFilter(const QStringList &hosts)
{
    return [hosts](const RawHit &hit) {
        const QString host = Web::site(hit.page);
        if (host.isEmpty())
            return false;
        return std::any_of(hosts.cbegin(), hosts.cend(), [&](const QString &listed) {
            return host == listed || host.endsWith(u'.' + listed);
        });
    };
}

QString Engines::duckduckgoVideoReader(bool more)
{
    return Scripts::text(QStringLiteral("duckduckgoVideos")).replace(QStringLiteral("__PASSES__"), duckduckgoPasses(more));
}

QCoro::Task<QString> Engines::duckduckgoVideos(EngineDriver &driver, Query query, double timeout)
{
    // The reader is built first because the query is moved away on the next line.
    const QString reader = duckduckgoVideoReader(query.more);
    auto running = driver.run(reader, std::move(query), timeout);
    co_return co_await running;
}

QCoro::Task<> Engines::viaSearch(EngineDriver &driver, Query query, QStringList hosts)
{
    driver.only = hostFilter(hosts);
    try {
        // Only the first host goes into the words, while the filter accepts every listed one.
        Query asked = query;
        asked.text = query.text + QStringLiteral(" site:") + hosts.value(0);
        co_await driver.load(kDuckDuckGoStart, kStartTimeout);
        const QString answer = co_await duckduckgoVideos(driver, asked);
        driver.report(RawHit::list(answer, 0));
    } catch (...) {
        // Without this the filter would stay on the driver and apply to later reports.
        driver.only = nullptr;
        throw;
    }
    Log::write(driver.engine().name + QStringLiteral(": signed out, its public videos through DuckDuckGo"));
    driver.only = nullptr;
}
