#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

// Google Lens: the picture goes up as a form posted from the Lens page, the site then opens
// a web-search results page of its own, and the engine reads its visual-matches and
// exact-matches tabs with the shared Google harvester.
namespace {
const QString kLensStart = QStringLiteral("https://lens.google.com/");
// A results page of Google's web search on any of its country domains.
const QString kResults = QStringLiteral("^https://www\\.google\\.(?:com|[a-z]{2}|co\\.[a-z]{2}|com\\.[a-z]{2})/search\\?");
const QString kCard = QStringLiteral("a[href*=\"/goto?url=\"]");

constexpr double kLoadTimeout = 45;
constexpr double kUploadTimeout = 20;
constexpr double kResultsTimeout = 60;
constexpr double kSettle = 1.5;
constexpr int kVisualTab = 44;
constexpr int kExactTab = 48;

// A tab address the page offers is opened with the user's cookies, so only one over https
// on Google's own web-search hosts counts; any other is as if the page had no such tab.
QString ownTab(const QString &address)
{
    static const QRegularExpression hosts(QStringLiteral("^www\\.google\\.(?:com|[a-z]{2}|co\\.[a-z]{2}|com\\.[a-z]{2})$"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !hosts.match(url.host()).hasMatch())
        return {};
    return address;
}

QString cardReader(const QString &kind)
{
    return Engines::googleReader(QStringLiteral("lensCards")).replace(QStringLiteral("__KIND__"), kind);
}
} // namespace

QCoro::Task<> Engines::lens(EngineDriver &driver, Query query)
{
    co_await driver.load(kLensStart, kLoadTimeout);
    // The form leaves the page under the run, and whatever the run says, only the results
    // page showing up tells whether the site took the picture.
    try {
        co_await driver.run(photoScript(QStringLiteral("lensUpload")), query, kUploadTimeout);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
    }
    const QString current = co_await driver.waitURL(kResults, kResultsTimeout);
    co_await driver.pause(kSettle);

    const QString similar = cardReader(QStringLiteral("similar"));
    const QString copy = cardReader(QStringLiteral("copy"));
    const QJsonObject tabs =
        QJsonDocument::fromJson((co_await driver.eval(Scripts::text(QStringLiteral("lensTabs")))).toUtf8()).object();
    QString visual = ownTab(tabs.value(u"visual").toString());
    if (visual.isEmpty())
        visual = googleTab(current, kVisualTab);
    QString exact = ownTab(tabs.value(u"exact").toString());
    if (exact.isEmpty())
        exact = googleTab(current, kExactTab);

    const bool onVisual = !udm(current).isEmpty() && udm(current) == udm(visual);
    const double first = !query.more ? 0 : (onVisual ? 30 : 6);
    qint64 offset = co_await googleDeep(driver, query, similar, kCard, std::nullopt, 0, first, false);
    if (query.more && !onVisual) {
        co_await driver.load(visual, kLoadTimeout);
        co_await driver.pause(kSettle);
        co_await googleDeep(driver, query, similar, kCard, std::nullopt, offset, 30, false);
    }
    co_await driver.load(exact, kLoadTimeout);
    co_await driver.pause(kSettle);
    co_await googleDeep(driver, query, copy, kCard, std::nullopt, 0, query.more ? 25 : 4, false);
}
