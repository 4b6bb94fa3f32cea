#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <QSet>

#include <algorithm>
#include <chrono>

// Vimeo's videos: from the site's search page, runs of a reader that asks the site's own search
// service for three pages at once with the visitor token the page was handed, moving on by
// three pages within a page limit and a time limit.
namespace {
using Clock = std::chrono::steady_clock;

const QString kVimeo = QStringLiteral("https://vimeo.com");
constexpr double kLoadTimeout = 45;
constexpr double kSettle = 1;
constexpr double kRunTimeout = 40;
// No run starts this long after the first.
constexpr double kRunsSeconds = 70;
constexpr int kPerRun = 3;
constexpr int kPages = 6;
constexpr int kMorePages = 30;
} // namespace

QCoro::Task<> Engines::vimeoVideos(EngineDriver &driver, Query query)
{
    co_await driver.load(kVimeo + QStringLiteral("/search?q=") + enc(query.text), kLoadTimeout);
    co_await driver.pause(kSettle);
    const QString reader = Scripts::text(QStringLiteral("vimeoVideos"));
    const int limit = query.more ? kMorePages : kPages;
    const auto start = Clock::now();
    int first = 1;
    int count = kPerRun;
    qint64 offset = 0;
    QSet<QString> reported;
    for (;;) {
        const QString script = QString(reader)
                                   .replace(QStringLiteral("__FIRST__"), QString::number(first))
                                   .replace(QStringLiteral("__COUNT__"), QString::number(count));
        QString answer;
        if (first == 1) {
            answer = co_await driver.run(script, query, kRunTimeout);
        } else {
            // A later run's failure ends the search with what it found.
            try {
                answer = co_await driver.run(script, query, kRunTimeout);
            } catch (const Cancelled &) {
                throw;
            } catch (...) {
                co_return;
            }
        }
        const QList<RawHit> rows = RawHit::list(answer, offset, std::nullopt);
        QList<RawHit> fresh;
        for (const RawHit &row : rows) {
            if (!reported.contains(row.page)) {
                reported.insert(row.page);
                fresh.append(row);
            }
        }
        driver.report(fresh);
        offset += fresh.size();
        if (rows.isEmpty() || answer.contains(QStringLiteral("\"end\":true"))
            || std::chrono::duration<double>(Clock::now() - start).count() > kRunsSeconds)
            co_return;
        first += kPerRun;
        if (first > limit)
            co_return;
        count = std::min(kPerRun, limit - first + 1);
    }
}
