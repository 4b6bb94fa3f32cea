#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"

// Naver's video search: its own video results page, read by one script that scrolls it round
// after round.
namespace {
const QString kNaver = QStringLiteral("https://search.naver.com");
constexpr double kLoadTimeout = 45;
constexpr double kReadTimeout = 70;
constexpr int kRounds = 5;
constexpr int kMoreRounds = 12;
} // namespace

QCoro::Task<> Engines::naverVideos(EngineDriver &driver, Query query)
{
    co_await driver.load(kNaver + QStringLiteral("/search.naver?where=video&query=") + enc(query.text), kLoadTimeout);
    const QString script = Scripts::text(QStringLiteral("naverVideos"))
                               .replace(QStringLiteral("__ROUNDS__"), QString::number(query.more ? kMoreRounds : kRounds));
    // The reader answers only at its end: a run that fails or runs out of time loses it whole.
    const QString answer = co_await driver.run(script, query, kReadTimeout);
    driver.report(RawHit::list(answer, 0, HitKind::video));
}
