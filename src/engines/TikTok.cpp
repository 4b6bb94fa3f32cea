#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"
#include "runtime/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <chrono>

// TikTok's videos. The page signs its own result requests, so the engine never asks them: it
// opens the video search (and with more results the words' tag page) and runs a step script
// again and again, each step reading the new cards and scrolling for the next batch. A robot
// check waits for the user to answer it in the engine pages window.
namespace {
using Clock = std::chrono::steady_clock;

const QString kTikTok = QStringLiteral("https://www.tiktok.com");
constexpr double kLoadTimeout = 45;
constexpr double kStepTimeout = 45;
constexpr double kBetweenEntries = 3;
constexpr double kAfterCheck = 2;
constexpr double kCheckPoll = 1;
constexpr int kAddressChars = 160;

struct Entry {
    QString address;
    int steps;
    double seconds;
};

QList<Entry> entries(const Query &query)
{
    QList<Entry> list{{kTikTok + QStringLiteral("/search/video?q=") + Engines::enc(query.text), query.more ? 30 : 10,
                       query.more ? 55.0 : 25.0}};
    const QString tag = Engines::tiktokTag(query.text);
    if (query.more && !tag.isEmpty())
        list.append({kTikTok + QStringLiteral("/tag/") + Engines::enc(tag), 10, 30});
    return list;
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

QString Engines::tiktokTag(const QString &words)
{
    // By code point, so letters outside the Basic Multilingual Plane stay whole.
    QString tag;
    for (const char32_t c : words.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U'_')
            tag += QString::fromUcs4(&c, 1);
    }
    return tag;
}

QCoro::Task<> Engines::tiktokRobot(EngineDriver &driver)
{
    Log::write(QStringLiteral("TikTok: robot check at ")
               + driver.webView().url().toString(QUrl::FullyEncoded).left(kAddressChars));
    const QString detector = Scripts::text(QStringLiteral("tiktokCaptcha"));
    const auto start = Clock::now();
    driver.beginUserWait();
    // The wait ends on every way out: the check gone, the deadline, a cancellation, and a look
    // at a page that stopped answering meanwhile.
    try {
        for (;;) {
            const QString seen = co_await driver.eval(detector);
            if (seen != u"robot")
                break;
            // While the user looks at the page the wait is the long one, whenever they began.
            if (driver.watched)
                driver.userDeadline = std::max(driver.userDeadline,
                                               start + std::chrono::duration_cast<Clock::duration>(EngineDriver::kWatchedWait));
            if (Clock::now() > driver.userDeadline)
                throw EngineError::robot();
            co_await driver.pause(kCheckPoll);
        }
        co_await driver.pause(kAfterCheck);
    } catch (...) {
        driver.endUserWait();
        throw;
    }
    driver.endUserWait();
}

QCoro::Task<> Engines::tiktokVideos(EngineDriver &driver, Query query)
{
    const QString step = Scripts::text(QStringLiteral("tiktokStep"));
    const QList<Entry> list = entries(query);
    QSet<QString> reported;
    qint64 offset = 0;
    for (qsizetype index = 0; index < list.size(); ++index) {
        const Entry &entry = list[index];
        if (index > 0)
            co_await driver.pause(kBetweenEntries);
        co_await driver.load(entry.address, kLoadTimeout);
        const auto start = Clock::now();
        for (int count = 0; count < entry.steps; ++count) {
            const bool finalByCount = count == entry.steps - 1;
            const bool last = finalByCount || since(start) > entry.seconds;
            QString script = step;
            if (last)
                script.prepend(QStringLiteral("const MV_LAST = true;\n"));
            const QString answer = co_await driver.run(script, query, kStepTimeout);
            const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object();
            QList<RawHit> fresh;
            for (const RawHit &hit : RawHit::list(answer, offset, std::nullopt)) {
                if (!reported.contains(hit.page)) {
                    reported.insert(hit.page);
                    fresh.append(hit);
                }
            }
            driver.report(fresh);
            offset += fresh.size();
            if (object.value(u"robot").toBool()) {
                // A check after something was found ends the search with what it has.
                if (offset > 0)
                    co_return;
                co_await tiktokRobot(driver);
                continue;
            }
            if (last || object.value(u"end").toBool())
                break;
        }
    }
}
