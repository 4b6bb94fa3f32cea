#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

// Naver pictures by words: from its own results page the flow asks Naver's image-list
// service for several filtered lists. When that gives nothing, the pictures the results page
// shows are read instead.
namespace {
const QString kNaver = QStringLiteral("https://search.naver.com");
constexpr double kLoadTimeout = 45;
constexpr double kSettle = 1;
constexpr double kListTimeout = 30;
constexpr int kFallbackScrolls = 2;
constexpr int kMoreFallbackScrolls = 5;

// Each list is the service's query tail for one filter: sort, period, section, size, licence.
QStringList lists(bool more)
{
    QStringList tails{QStringLiteral("section=image&nso=so%3Ar%2Cp%3Aall"),
                      QStringLiteral("section=image&nso=so%3Ar%2Cp%3Aall&res_fr=786432&res_to=100000000")};
    if (more)
        tails << QStringLiteral("section=image&nso=so%3Ar%2Cp%3A1y") << QStringLiteral("section=blog&nso=so%3Ar%2Cp%3Aall")
              << QStringLiteral("section=cafe&nso=so%3Ar%2Cp%3Aall") << QStringLiteral("section=news&nso=so%3Ar%2Cp%3Aall")
              << QStringLiteral("section=image&nso=so%3Ar%2Cp%3A6m")
              << QStringLiteral("section=blog&nso=so%3Ar%2Cp%3Aall&res_fr=786432&res_to=100000000")
              << QStringLiteral("section=image&nso=so%3Ar%2Cp%3Aall&ccl=1")
              << QStringLiteral("section=image&nso=so%3Ar%2Cp%3A3m") << QStringLiteral("section=image&nso=so%3Ar%2Cp%3A1m")
              << QStringLiteral("section=image&nso=so%3Ar%2Cp%3Aall&gif=1");
    return tails;
}

// The filter tails are our own constants; the words reach the script only as Q.
QString listScript(const QString &tail)
{
    return QStringLiteral("const LIST = '") + tail + QStringLiteral("';\n") + Scripts::text(QStringLiteral("naverImages"));
}

// One list's rows ranked from `total`; none when the list failed, whatever it had gathered.
QCoro::Task<QList<RawHit>> readList(EngineDriver &driver, Query asked, QString tail, qint64 total)
{
    QString answer;
    try {
        answer = co_await driver.run(listScript(tail), asked, kListTimeout);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        driver.token.check();
        co_return QList<RawHit>();
    }
    co_return RawHit::list(answer, total, HitKind::web);
}

// The pictures the results page itself shows, with any link and no sign-in needed.
QCoro::Task<> fallback(EngineDriver &driver, Query asked, QString address)
{
    co_await Engines::site(driver, asked, address, QString(), false,
                           asked.more ? kMoreFallbackScrolls : kFallbackScrolls);
}
} // namespace

QCoro::Task<> Engines::naver(EngineDriver &driver, Query query)
{
    const Query asked = withLogoWords(query);
    const QString address = kNaver + QStringLiteral("/search.naver?where=image&query=") + enc(asked.text);
    co_await driver.load(address, kLoadTimeout);
    co_await driver.pause(kSettle);

    const QStringList tails = lists(query.more);
    qint64 total = 0;
    for (qsizetype i = 0; i < tails.size(); ++i) {
        driver.token.check();
        const QList<RawHit> rows = co_await readList(driver, asked, tails[i], total);
        // The first list is the plain search: when even it is empty the others won't help.
        if (i == 0 && rows.isEmpty())
            break;
        driver.report(rows);
        total += rows.size();
    }
    if (total == 0)
        co_await fallback(driver, asked, address);
}
