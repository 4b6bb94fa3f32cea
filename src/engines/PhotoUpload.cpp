#include "engines/Engines.h"

#include "runtime/EngineDriver.h"

// TinEye, SauceNAO, Sogou and 360 by picture: each loads the site's own page and runs one
// script there that sends the picture to the site's own request, fetches the further pages
// the site offers and answers every row at once, each with the kind the script gave it.
namespace {
constexpr double kLoadTimeout = 45;

struct Upload {
    QString start;
    QString script;
    double timeout;
    int more; // pages with more results, 0 for a script without paging
    int plain;
};

QCoro::Task<> upload(EngineDriver &driver, Query query, Upload site)
{
    co_await driver.load(site.start, kLoadTimeout);
    const QString script = Engines::photoScript(site.script, query.more ? site.more : site.plain);
    // The rows leave only with the script's final answer: a run that fails or stalls loses
    // every page it had read.
    const QString answer = co_await driver.run(script, query, site.timeout);
    driver.report(RawHit::list(answer, 0, std::nullopt));
}
} // namespace

QCoro::Task<> Engines::tineye(EngineDriver &driver, Query query)
{
    const Upload site{QStringLiteral("https://tineye.com/"), QStringLiteral("tineyeUpload"), 110, 15, 4};
    co_await upload(driver, std::move(query), site);
}

QCoro::Task<> Engines::saucenao(EngineDriver &driver, Query query)
{
    const Upload site{QStringLiteral("https://saucenao.com/"), QStringLiteral("saucenaoUpload"), 90, 0, 0};
    co_await upload(driver, std::move(query), site);
}

QCoro::Task<> Engines::sogouPhoto(EngineDriver &driver, Query query)
{
    const Upload site{QStringLiteral("https://pic.sogou.com/"), QStringLiteral("sogouUpload"), 90, 8, 2};
    co_await upload(driver, std::move(query), site);
}

QCoro::Task<> Engines::so360Photo(EngineDriver &driver, Query query)
{
    const Upload site{QStringLiteral("https://st.so.com/"), QStringLiteral("so360Upload"), 90, 15, 4};
    co_await upload(driver, std::move(query), site);
}
