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
    // A page that stops answering late costs only the rounds after it.
    const std::function<void(const QString &)> take = [&driver](const QString &answer) {
        driver.report(RawHit::list(answer, 0, HitKind::video));
    };
    co_await runKeeping(driver, script, query, kReadTimeout, take);
}
