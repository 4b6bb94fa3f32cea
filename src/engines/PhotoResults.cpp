#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

// Yandex, Baidu and Copyseeker by picture: the site takes the picture from inside its own
// page, and the engine then reads the results page the site shows for it.
namespace {
constexpr double kLoadTimeout = 45;

// Yandex
constexpr double kYandexUpload = 60;
constexpr double kYandexRead = 20;
// The similar page ranks after every row of the first.
constexpr qint64 kSimilarRanks = 100;

// Baidu
const QString kBaiduStart = QStringLiteral("https://image.baidu.com/");
const QString kBaiduResults =
    QStringLiteral("/^https:\\/\\/graph\\.baidu\\.com\\/s\\?/.test(location.href) ? location.href : ''");
constexpr double kBaiduLoad = 60;
constexpr double kBaiduUpload = 20;
constexpr double kBaiduWait = 60;
constexpr double kBaiduSettle = 1;
constexpr double kBaiduRead = 90;

// Copyseeker
const QString kCopyseekerStart = QStringLiteral("https://copyseeker.net/reverse-image-search");
constexpr double kCopyseekerUpload = 20;
constexpr double kCopyseekerWait = 75;
constexpr double kCopyseekerGrow = 1.5;
constexpr int kCopyseekerRereads = 4;

// Runs an upload script that hands the picture to the site, which may leave the page for
// its results before the run has answered: that is how such a run is expected to end.
QCoro::Task<> handOver(EngineDriver &driver, const QString &script, const Query &query, double timeout)
{
    try {
        co_await driver.run(script, query, timeout);
    } catch (const EngineError &error) {
        const EngineError changed = EngineDriver::pageChanged();
        if (error.kind() != changed.kind() || error.text() != changed.text())
            throw;
    }
}

// Yandex's similar-page address is loaded with the user's cookies: only one over https on
// Yandex's own hosts is followed.
QString ownYandexPage(QString address)
{
    static const QRegularExpression hosts(QStringLiteral("(^|\\.)yandex\\.(com|ru|by|kz|uz|com\\.tr)$"));
    if (address.startsWith(u'/'))
        address.prepend(QString(Engines::kYandexSite));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !hosts.match(url.host()).hasMatch())
        return {};
    return address;
}
} // namespace

QCoro::Task<> Engines::yandexPhoto(EngineDriver &driver, Query query)
{
    co_await driver.load(QString(kYandexSite) + QStringLiteral("/images/"), kLoadTimeout);
    const QString answer = co_await driver.run(photoScript(QStringLiteral("yandexUpload")), query, kYandexUpload);
    QJsonParseError problem{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &problem);
    if (problem.error != QJsonParseError::NoError)
        throw EngineError::page(QStringLiteral("Yandex's answer isn't readable: ") + problem.errorString());
    const QJsonObject params = document.object();
    const QJsonValue id = params.value(u"cbirId");
    if (!id.isString())
        throw EngineError::page(QStringLiteral("Yandex didn't take the picture"));
    const QString original = params.value(u"originalImageUrl").toString();
    co_await driver.load(QString(kYandexSite) + QStringLiteral("/images/search?cbir_id=") + enc(id.toString())
                             + QStringLiteral("&rpt=imageview&url=") + enc(original),
                         kLoadTimeout);

    const QString reader =
        Scripts::text(QStringLiteral("yandexReader")).replace(QStringLiteral("__KIND__"), QStringLiteral("similar"));
    const QString first = co_await driver.wait(reader, kYandexRead);
    if (first.isEmpty())
        co_return;
    driver.report(RawHit::list(first, 0, std::nullopt));
    const QString similar = ownYandexPage(QJsonDocument::fromJson(first.toUtf8()).object().value(u"similarUrl").toString());
    if (similar.isEmpty())
        co_return;
    co_await driver.load(similar, kLoadTimeout);
    driver.report(RawHit::list(co_await driver.wait(reader, kYandexRead), kSimilarRanks, HitKind::similar));
}

QCoro::Task<> Engines::baiduPhoto(EngineDriver &driver, Query query)
{
    co_await driver.load(kBaiduStart, kBaiduLoad);
    co_await handOver(driver, photoScript(QStringLiteral("baiduUpload")), query, kBaiduUpload);
    if ((co_await driver.wait(kBaiduResults, kBaiduWait)).isEmpty()) {
        if (co_await driver.isRobot())
            throw EngineError::robot();
        throw EngineError::page(QStringLiteral("Baidu didn't take the picture"));
    }
    co_await driver.pause(kBaiduSettle);
    const QString reader = photoScript(QStringLiteral("baiduResults"), query.more ? 6 : 2);
    const QString answer = co_await driver.run(reader, query, kBaiduRead);
    driver.report(RawHit::list(answer, 0, std::nullopt));
}

QCoro::Task<> Engines::copyseeker(EngineDriver &driver, Query query)
{
    co_await driver.load(kCopyseekerStart, kLoadTimeout);
    co_await handOver(driver, photoScript(QStringLiteral("copyseekerUpload")), query, kCopyseekerUpload);
    const QString reader = Scripts::text(QStringLiteral("copyseekerResults"));
    QString best = co_await driver.wait(reader, kCopyseekerWait);
    // The results keep coming in for a while after the page first shows some.
    for (int i = 0; !best.isEmpty() && i < kCopyseekerRereads; ++i) {
        co_await driver.pause(kCopyseekerGrow);
        const QString again = co_await driver.eval(reader);
        if (again.size() <= best.size())
            break;
        best = again;
    }
    if (best.isEmpty()) {
        if (co_await driver.isRobot())
            throw EngineError::robot();
        // Not an empty success: the page never got as far as saying what it found.
        throw EngineError::page(QStringLiteral("Copyseeker didn't take the picture"));
    }
    driver.report(RawHit::list(best, 0, std::nullopt));
}
