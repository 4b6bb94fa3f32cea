#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"

// Yandex pictures by words: its results page embeds the result list as JSON, which the
// reader pulls out. A logo search asks a second time for transparent pictures.
namespace {
constexpr double kLoadTimeout = 45;
// The reader answers "" until the page's state is there.
constexpr double kReadTimeout = 20;
constexpr double kBetweenPasses = 2;
// The second pass ranks after every row of the first.
constexpr qint64 kPassRanks = 1000;

struct Pass {
    QString words;
    QString suffix;
};

QList<Pass> passes(const Query &query)
{
    if (!query.logos)
        return {{query.text, {}}};
    const QString words = Engines::logoWords(query);
    return {{words, {}}, {words, QStringLiteral("&itype=png")}};
}
} // namespace

QCoro::Task<> Engines::yandexWords(EngineDriver &driver, Query query)
{
    const QList<Pass> list = passes(query);
    const QString reader =
        Scripts::text(QStringLiteral("yandexReader")).replace(QStringLiteral("__KIND__"), QStringLiteral("web"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            co_await driver.pause(kBetweenPasses);
        const QString address =
            QString(kYandexSite) + QStringLiteral("/images/search?text=") + enc(list[i].words) + list[i].suffix;
        co_await driver.load(address, kLoadTimeout);
        const QString answer = co_await driver.wait(reader, kReadTimeout);
        driver.report(about(RawHit::list(answer, i * kPassRanks, HitKind::web), query));
    }
}
