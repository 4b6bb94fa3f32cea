#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"

// The video results of the general search engines, read from their own result boxes: each
// row's page is the video on its own site, played from there (no file address).
namespace {
const QString kGoogle = QStringLiteral("https://www.google.com");
constexpr double kLoadTimeout = 45;
constexpr double kGoogleSettle = 1.2;
constexpr double kGoogleRead = 15;
constexpr double kBetweenPages = 3;
// A page of fewer rows than this is the last one worth asking.
constexpr qsizetype kFullPage = 5;

constexpr double kYandexSettle = 2;
constexpr double kYandexRun = 90;

QList<int> googleOffsets(bool more)
{
    return more ? QList<int>{0, 10, 20, 30} : QList<int>{0, 10};
}
} // namespace

QCoro::Task<> Engines::googleVideos(EngineDriver &driver, Query query)
{
    const QString reader = Scripts::text(QStringLiteral("googleVideos"));
    const QList<int> offsets = googleOffsets(query.more);
    for (qsizetype index = 0; index < offsets.size(); ++index) {
        const int offset = offsets[index];
        QString address = kGoogle + QStringLiteral("/search?q=") + enc(query.text) + QStringLiteral("&udm=7&hl=en&safe=active");
        if (offset >= 1)
            address += QStringLiteral("&start=") + QString::number(offset);
        co_await driver.load(address, kLoadTimeout);
        co_await driver.pause(kGoogleSettle);
        co_await driver.scrolls(1);
        const QString answer = co_await driver.wait(reader, kGoogleRead);
        const QList<RawHit> rows = RawHit::list(answer, offset, std::nullopt);
        driver.report(rows);
        if (rows.size() < kFullPage || index + 1 == offsets.size())
            co_return;
        co_await driver.pause(kBetweenPages);
    }
}

QCoro::Task<> Engines::yandexVideos(EngineDriver &driver, Query query)
{
    co_await driver.load(QString(kYandexSite) + QStringLiteral("/video/search?text=") + enc(query.text), kLoadTimeout);
    co_await driver.pause(kYandexSettle);
    const QString script = Scripts::text(QStringLiteral("yandexVideos"))
                               .replace(QStringLiteral("__MORE__"), query.more ? QStringLiteral("8") : QStringLiteral("2"));
    const QString answer = co_await driver.run(script, query, kYandexRun);
    driver.report(RawHit::list(answer, 0, std::nullopt));
}
