#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <QRegularExpression>
#include <QSet>

#include <chrono>

// DuckDuckGo pictures by words. The picture endpoint wants a search token that only the
// picture-search page hands out, so the flow opens the start page, has a script fetch that
// page and read the token, then asks the endpoint once per filter string from inside the page.
namespace {
const QString kStart = QStringLiteral("https://duckduckgo.com/");
constexpr double kLoadTimeout = 45;
constexpr double kTokenTimeout = 30;
constexpr double kPassTimeout = 45;
// No new filter pass begins this long after the token was accepted.
constexpr double kPassSeconds = 55;

// The endpoint's `f` value: time, size, colour, type, layout and licence, each empty or
// "field:value".
QStringList filters(bool big, bool more)
{
    if (big && more)
        return {",size:Wallpaper,,,,", ",size:Large,,,,", ",size:Large,,,layout:Wide,", ",size:Large,,,layout:Tall,",
                ",size:Large,,,layout:Square,", ",size:Wallpaper,,type:photo,,", ",size:Large,,type:photo,,"};
    if (big)
        return {",size:Wallpaper,,,,", ",size:Large,,,,"};
    if (more)
        return {",,,,,", ",size:Large,,,layout:Tall,", ",size:Large,,,layout:Square,", ",size:Large,,,layout:Wide,",
                ",size:Wallpaper,,,,", ",size:Medium,,,,", ",size:Medium,,type:photo,,", "time:Year,,,,,",
                ",,color:Monochrome,,,", ",,,type:transparent,,", ",,,,layout:Tall,", ",,,,layout:Square,",
                ",,,type:clipart,,", ",,,,,license:Public", ",,,type:gif,,", ",size:Large,,,,"};
    return {",,,,,"};
}

// One filter pass: reports, ranked after everything reported before, the rows not seen yet.
QCoro::Task<> pass(EngineDriver &driver, Query query, QString token, QString filter, QSet<QString> &seen)
{
    // The token was checked to be digits and hyphens, and the filters are our own.
    const QString script = Scripts::text(QStringLiteral("duckduckgoImages"))
                               .replace(QStringLiteral("__VQD__"), token)
                               .replace(QStringLiteral("__FILTERS__"), filter);
    const QString answer = co_await driver.run(script, query, kPassTimeout);
    QList<RawHit> taken;
    for (RawHit &hit : RawHit::list(answer, seen.size(), HitKind::web)) {
        const QString key = hit.key();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        taken.append(std::move(hit));
    }
    driver.report(taken);
}
} // namespace

QCoro::Task<> Engines::duckduckgo(EngineDriver &driver, Query query)
{
    co_await duckduckgoFor(driver, std::move(query), kPassSeconds);
}

QCoro::Task<> Engines::duckduckgoFor(EngineDriver &driver, Query query, double passSeconds)
{
    using Clock = std::chrono::steady_clock;
    static const QRegularExpression tokenShape(QStringLiteral("^[\\d-]+$"));

    co_await driver.load(kStart, kLoadTimeout);
    const Query asked = Engines::withLogoWords(query);
    const QString token =
        co_await driver.run(Scripts::text(QStringLiteral("duckduckgoToken")), asked, kTokenTimeout);
    if (!tokenShape.match(token).hasMatch())
        throw EngineError::script(QStringLiteral("DuckDuckGo gave no search token"));

    const auto start = Clock::now();
    const QStringList strings = filters(query.big, query.more);
    QSet<QString> seen;
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i == 0) {
            co_await pass(driver, asked, token, strings[i], seen);
        } else {
            // A later pass only adds to what the first one found; its failure ends the search
            // quietly, keeping what was reported.
            bool failed = false;
            try {
                co_await pass(driver, asked, token, strings[i], seen);
            } catch (const Cancelled &) {
                throw;
            } catch (...) {
                driver.token.check();
                failed = true;
            }
            if (failed)
                co_return;
        }
        if (std::chrono::duration<double>(Clock::now() - start).count() > passSeconds)
            co_return;
    }
}
