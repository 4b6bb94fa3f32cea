/*
 * Searches Google Images by words and harvests the result page while it grows. googleWords splits
 * the query into passes and loads them one after another in the same page, handing each to
 * googleDeep. That alternates a turn script, which clicks or scrolls, with a reading script, whose
 * rows are reported as they come. The reading script has to go through googleReader first, since
 * googleDeep fills in only the final mark. The address helpers googleTab and udm work on text
 * alone and need no page.
 */
#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

using namespace std::chrono_literals;

namespace {
using Clock = std::chrono::steady_clock;

const QString kGoogle = QStringLiteral("https://www.google.com");
const QString kImagesTile = QStringLiteral("[data-lpage][data-docid]");
// Mark in the reading script: googleDeep puts false here for the reads along the way and true for
// the last one.
const QString kFinal = QStringLiteral("__FINAL__");

// The first read waits this long for the page to show something it can read.
constexpr double kFirstRead = 15;
// A click loads more than a scroll does; give it longer to arrive.
constexpr auto kAfterClick = 2500ms;
constexpr auto kAfterScroll = 1500ms;
// Four turns in a row without anything new end the harvest.
constexpr int kMostIdleTurns = 3;

// Pass i starts at rank i * 10000, the third at 20000, so later passes sort after earlier ones as
// long as none reads more rows than that.
constexpr qint64 kPassRanks = 10000;
constexpr double kLoadTimeout = 45;
constexpr double kBetweenPasses = 3;
constexpr double kSettle = 1.2;

// The tile script with the selector in it as a string literal, never as code.
QString tileScript(const QString &tile)
{
    // The one-item array is there to get JSON's own quoting and escaping; cutting the first and
    // last character, the brackets, leaves just the quoted string.
    const QByteArray array = QJsonDocument(QJsonArray{tile}).toJson(QJsonDocument::Compact);
    const QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    return Scripts::text(QStringLiteral("googleTiles")).replace(QStringLiteral("__TILE__"), literal);
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads one harvest answer into rows ranked from `count`, reports them and answers how many.
qint64 deliver(EngineDriver &driver, const Query &query, const QString &answer, qint64 count,
               std::optional<HitKind> kind, bool logos)
{
    QList<RawHit> batch = RawHit::list(answer, count, kind);
    if (logos)
        batch = Engines::about(batch, query);
    driver.report(batch);
    // Counted after the batch has been through about, so a turn that leaves no rows to report
    // counts as one without anything new.
    return batch.size();
}

struct Pass {
    QString words;
    QString tbs;
};

QList<Pass> passes(const Query &query)
{
    if (query.logos) {
        const QString words = Engines::logoWords(query);
        return {{words, {}}, {words, QStringLiteral("ic:trans")}, {words + QStringLiteral(" filetype:svg"), {}}};
    }
    if (query.big) {
        QList<Pass> list;
        // From the largest size down, so the biggest pictures get the lowest ranks. These values
        // go into the address unencoded and must stay plain text that is valid there.
        for (const char *tbs : {"isz:lt,islt:70mp", "isz:lt,islt:40mp", "isz:lt,islt:20mp", "isz:lt,islt:12mp", "isz:l"})
            list.append({query.text, QString::fromLatin1(tbs)});
        return list;
    }
    return {{query.text, {}}};
}

// Seconds for one pass, not for the whole search: a big query has five passes, so its harvests may
// take about 30 seconds, or 90 with more results, plus loads and pauses.
double budget(const Query &query)
{
    if (query.big)
        return query.more ? 18 : 6;
    if (!query.more)
        return 8;
    return query.logos ? 22 : 60;
}
} // namespace

QCoro::Task<qint64> Engines::googleDeep(EngineDriver &driver, Query query, QString harvest, QString tile,
                                        std::optional<HitKind> kind, qint64 offset, double seconds, bool logos)
{
    // The clock starts before the first read, so waiting for the page uses up the budget. If that
    // takes 10 of 8 seconds, no turn is made, but the closing read still runs.
    const auto start = Clock::now();
    const CancelToken run = driver.token;
    const QString reading = QString(harvest).replace(kFinal, QStringLiteral("false"));
    const QString turn = tileScript(tile);
    // Counting starts at the offset, so the result is the offset plus the rows reported, not the
    // rows alone.
    qint64 count = offset;

    count += deliver(driver, query, co_await driver.wait(reading, kFirstRead), count, kind, logos);
    const QString startPath = driver.webView().url().path();

    QString previous;
    int idle = 0;
    while (seconds > since(start)) {
        run.check();
        const QString answer = co_await driver.eval(turn);
        if (answer.isEmpty() || answer == u"end")
            break;
        co_await run.sleep(answer == u"clicked" ? kAfterClick : kAfterScroll);
        const QUrl now = driver.webView().url();
        // A turn may have led to another page, whose content must not be harvested in turns. Only
        // the path is compared, so a changed query or fragment does not end the loop.
        if (now.isEmpty() || now.path() != startPath)
            break;
        const qint64 found = deliver(driver, query, co_await driver.eval(reading), count, kind, logos);
        count += found;
        // An answer starting with "h:" counts as progress when it differs from the one before,
        // even without new rows: "h:1" then "h:2" resets the count, a second "h:2" raises it.
        if (found > 0 || (answer.startsWith(u"h:") && answer != previous))
            idle = 0;
        else
            ++idle;
        previous = answer;
        if (idle > kMostIdleTurns)
            break;
    }

    // Ending the loop by time, by idling or by the "end" answer still leads to this read, which
    // picks up what the last turn brought in.
    const QString last = QString(harvest).replace(kFinal, QStringLiteral("true"));
    count += deliver(driver, query, co_await driver.eval(last), count, kind, logos);
    co_return count;
}

QString Engines::googleReader(const QString &name)
{
    return Scripts::text(name).replace(QStringLiteral("__DATA_TAG__"), Scripts::text(QStringLiteral("dataTag")).trimmed());
}

QString Engines::googleTab(const QString &address, int tab)
{
    static const QRegularExpression present(QStringLiteral("[?&]udm=\\d+"));
    static const QRegularExpression each(QStringLiteral("([?&])udm=\\d+"));
    const QString number = QString::number(tab);
    // The address must already have a query, as the number is joined on with "&". If udm is there,
    // its value is replaced in place: "?udm=2&q=a" with tab 7 becomes "?udm=7&q=a".
    if (!present.match(address).hasMatch())
        return address + QStringLiteral("&udm=") + number;
    return QString(address).replace(each, QStringLiteral("\\1udm=") + number);
}

QString Engines::udm(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A malformed address and one without udm both give an empty string, so callers cannot tell
    // them apart. If udm occurs twice, the first one counts.
    if (!url.isValid())
        return {};
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items) {
        if (name == u"udm")
            return value;
    }
    return {};
}

QCoro::Task<> Engines::googleWords(EngineDriver &driver, Query query)
{
    const QList<Pass> list = passes(query);
    const double seconds = budget(query);
    const QString harvest = googleReader(QStringLiteral("googleImages"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            co_await driver.pause(kBetweenPasses);
        QString address = kGoogle + QStringLiteral("/search?q=") + enc(list[i].words)
            + QStringLiteral("&udm=2&hl=en&safe=active");
        if (!list[i].tbs.isEmpty())
            address += QStringLiteral("&tbs=") + list[i].tbs;
        co_await driver.load(address, kLoadTimeout);
        co_await driver.pause(kSettle);
        // Awaited before the next pass loads, because both use the same page and a new load would
        // replace the one being read.
        co_await googleDeep(driver, query, harvest, kImagesTile, HitKind::web, qint64(i) * kPassRanks, seconds, true);
    }
}
