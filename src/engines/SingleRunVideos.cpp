/*
 * Runs one-shot video searches, each described by a page to load, a reader script, a time limit
 * and the values for the script's placeholders. Most engines hand that description to singleRun,
 * which loads the page, runs the filled-in script and reports its rows. VK Video has to move from
 * its first page to its search page in between, so vkvideoVideos takes the steps itself and shares
 * only the script filling. A load or run that throws passes its error on with nothing reported.
 */
#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"

#include <QJsonArray>
#include <QJsonDocument>

// The video engines of one page and one reader script: the page puts the script on the site's
// own origin (with the user's cookies where the site asks for them) and the script does all
// the paging; its rows are reported once.
namespace {
constexpr double kLoadTimeout = 45;

const QString kBilibiliSearch = QStringLiteral("https://search.bilibili.com");
const QString kVkVideo = QStringLiteral("https://vkvideo.ru");
const QString kTwitch = QStringLiteral("https://www.twitch.tv");
const QString kKick = QStringLiteral("https://kick.com");
const QString kArchive = QStringLiteral("https://archive.org");

// VK Video opens its search from its own origin, then shows cards once the site let it in.
constexpr double kVkCards = 30;
// The 10 ms timer lets the evaluation return 'ok' before the navigation replaces the page it runs
// in.
const QString kVkSearchSoon = QStringLiteral(
    "(() => { const address = '/search?q=' + encodeURIComponent(%1);"
    " setTimeout(() => { location.href = address; }, 10); return 'ok'; })()");
// The path test keeps cards shown on any other page of the site from counting as search results.
const QString kVkCardsShown = QStringLiteral(
    "location.pathname.startsWith('/search') && document.querySelector('[data-testid=\"video_card_layout\"]') ? 'ok' : ''");

Engines::SingleRun vkvideo()
{
    return {kVkVideo + QStringLiteral("/robots.txt"), QStringLiteral("vkvideoVideos"), 100,
            {{QStringLiteral("__ROUNDS__"), QStringLiteral("30"), QStringLiteral("14")}}};
}

// The words as a script's string literal: a JSON text, never script.
QString literal(const QString &text)
{
    // QJsonDocument holds an array or object, not a bare string, so the text is wrapped and the
    // brackets are cut off again: a"b becomes ["a\"b"], then "a\"b" with its quotes kept.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

QString Engines::singleRunScript(const SingleRun &run, const Query &query)
{
    // An unknown script name gives "", which the fills leave empty. Replacement is case-sensitive
    // and hits each occurrence, so a fill's name must not stand in the script for anything else.
    QString script = Scripts::text(run.script);
    for (const SingleRun::Fill &fill : run.fills)
        script.replace(fill.name, query.more ? fill.more : fill.fewer);
    return script;
}

QCoro::Task<> Engines::singleRun(EngineDriver &driver, Query query, SingleRun run)
{
    co_await driver.load(run.first, kLoadTimeout);
    const QString answer = co_await driver.run(singleRunScript(run, query), query, run.timeout);
    driver.report(RawHit::list(answer, 0, run.kind));
}

QCoro::Task<> Engines::bilibiliVideos(EngineDriver &driver, Query query)
{
    // The address must take query.text here, before the query is moved into singleRun.
    SingleRun run{kBilibiliSearch + QStringLiteral("/video?keyword=") + enc(query.text), QStringLiteral("bilibiliVideos"),
                  60, {{QStringLiteral("__PAGES__"), QStringLiteral("8"), QStringLiteral("4")}}};
    co_await singleRun(driver, std::move(query), std::move(run));
}

QCoro::Task<> Engines::vkvideoVideos(EngineDriver &driver, Query query)
{
    const SingleRun run = vkvideo();
    co_await driver.load(run.first, kLoadTimeout);
    co_await driver.eval(kVkSearchSoon.arg(literal(query.text)));
    // An empty answer means no card showed within kVkCards seconds. A robot check then becomes an
    // error; otherwise the search ends quietly without rows.
    const QString shown = co_await driver.wait(kVkCardsShown, kVkCards);
    if (shown.isEmpty()) {
        const bool robot = co_await driver.isRobot();
        if (robot)
            throw EngineError::robot();
        co_return;
    }
    // Calling singleRun here would load run.first again and lose the search page just opened.
    const QString answer = co_await driver.run(singleRunScript(run, query), query, run.timeout);
    driver.report(RawHit::list(answer, 0, run.kind));
}

QCoro::Task<> Engines::twitchVideos(EngineDriver &driver, Query query)
{
    SingleRun run{kTwitch + QStringLiteral("/search?term=") + enc(query.text) + QStringLiteral("&type=videos"),
                  QStringLiteral("twitchVideos"), 60, {{QStringLiteral("__ROUNDS__"), QStringLiteral("16"), QStringLiteral("6")}}};
    co_await singleRun(driver, std::move(query), std::move(run));
}

QCoro::Task<> Engines::kickVideos(EngineDriver &driver, Query query)
{
    // With no fills, Query::more leaves this script's text unchanged.
    SingleRun run{kKick + QStringLiteral("/search?query=") + enc(query.text), QStringLiteral("kickVideos"), 30, {}};
    co_await singleRun(driver, std::move(query), std::move(run));
}

QCoro::Task<> Engines::archiveVideos(EngineDriver &driver, Query query)
{
    // The words aren't part of this address, so the script can get them only from the query handed
    // to run.
    SingleRun run{kArchive + QStringLiteral("/robots.txt"), QStringLiteral("archiveVideos"), 80,
                  {{QStringLiteral("ROWS"), QStringLiteral("1000"), QStringLiteral("300")},
                   {QStringLiteral("FILES"), QStringLiteral("40"), QStringLiteral("20")}}};
    co_await singleRun(driver, std::move(query), std::move(run));
}
