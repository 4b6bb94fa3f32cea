#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"

// Brave, Daum, 360 and Sogou pictures by words. Each flow opens the engine's results page
// and runs one script there that gathers every result page itself, with the page's origin
// and cookies, and answers all rows at once.
namespace {
constexpr double kLoadTimeout = 45;
constexpr double kDaumReady = 15;

// One engine's search: its results page for the words, its script with the one placeholder
// filled in, and how long the script may take.
struct Search {
    QString address; // up to the encoded words
    QString script;
    QString placeholder;
    int more;
    int plain;
    double timeout;
};

QCoro::Task<> searchWith(EngineDriver &driver, Query query, Search search, bool daum)
{
    const Query asked = Engines::withLogoWords(query);
    co_await driver.load(search.address + Engines::enc(asked.text), kLoadTimeout);
    // Daum builds its service's addresses with a function of its page's own scripts.
    if (daum)
        co_await driver.wait(QStringLiteral("window.SF && SF.getQsUrl ? 'ok' : ''"), kDaumReady);
    const QString script = Scripts::text(search.script)
                               .replace(search.placeholder, QString::number(query.more ? search.more : search.plain));
    // A script that fails or runs out of time loses every row it had gathered.
    const QString answer = co_await driver.run(script, asked, search.timeout);
    driver.report(Engines::about(RawHit::list(answer, 0, HitKind::web), query));
}
} // namespace

QCoro::Task<> Engines::brave(EngineDriver &driver, Query query)
{
    const Search search{QStringLiteral("https://search.brave.com/images?q="), QStringLiteral("braveImages"),
                        QStringLiteral("__SIMILAR__"), 10, 0, 60};
    co_await searchWith(driver, std::move(query), search, false);
}

QCoro::Task<> Engines::daum(EngineDriver &driver, Query query)
{
    const Search search{QStringLiteral("https://search.daum.net/search?w=img&q="), QStringLiteral("daumImages"),
                        QStringLiteral("__PAGES__"), 12, 3, 80};
    co_await searchWith(driver, std::move(query), search, true);
}

QCoro::Task<> Engines::so360(EngineDriver &driver, Query query)
{
    const Search search{QStringLiteral("https://image.so.com/i?q="), QStringLiteral("so360Images"),
                        QStringLiteral("__PAGES__"), 12, 4, 80};
    co_await searchWith(driver, std::move(query), search, false);
}

QCoro::Task<> Engines::sogou(EngineDriver &driver, Query query)
{
    const Search search{QStringLiteral("https://pic.sogou.com/pics?query="), QStringLiteral("sogouImages"),
                        QStringLiteral("__PAGES__"), 10, 3, 80};
    co_await searchWith(driver, std::move(query), search, false);
}
