#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"
#include "runtime/Log.h"

#include <QJsonDocument>
#include <QJsonObject>

// Tumblr's pictures: the site's photo search page is opened and its own interface read from
// inside it with the page's access token, a few requests a run; when that gives nothing, the
// pictures the page shows are read while it is scrolled.
namespace {
const QString kTumblr = QStringLiteral("https://www.tumblr.com");
constexpr double kFirstLoad = 10;
constexpr double kReload = 45;
constexpr double kStateWait = 20;
constexpr double kRunTimeout = 45;
constexpr double kFirstRead = 15;
constexpr int kMostRuns = 30;
const QString kStateProbe = QStringLiteral(
    "(document.getElementById('___INITIAL_STATE___') && location.pathname.startsWith('/search/')) ? 'ok' : ''");

QString reader(bool more)
{
    return Scripts::text(QStringLiteral("tumblrPosts"))
        .replace(QStringLiteral("__CAPS__"), more ? QStringLiteral("[30, 10, 4, 2]") : QStringLiteral("[8, 2, 0, 0]"))
        .replace(QStringLiteral("__BUDGET__"), more ? QStringLiteral("65000") : QStringLiteral("16000"));
}

// The first load may stop at a robot check: the user is then given time to answer it. Without
// one, a slow page is read as far as it got.
QCoro::Task<> openSearch(EngineDriver &driver, const QString &address)
{
    bool slow = false;
    try {
        co_await driver.load(address, kFirstLoad);
    } catch (const EngineError &error) {
        if (error.kind() != EngineError::Kind::timeout)
            throw;
        slow = true;
    }
    if (slow && co_await driver.isRobot())
        co_await driver.load(address, kReload);
}

// Runs the reader while it has requests left: answers how many rows it reported.
QCoro::Task<qint64> readerRuns(EngineDriver &driver, const Query &query)
{
    const QString script = reader(query.more);
    qint64 reported = 0;
    for (int runs = 1;; ++runs) {
        QString answer;
        try {
            answer = co_await driver.run(script, query, kRunTimeout);
        } catch (const EngineError &error) {
            Log::write(QStringLiteral("Tumblr: ") + error.errorDescription());
            co_return reported;
        }
        const QList<RawHit> rows = RawHit::list(answer, reported, HitKind::web);
        driver.report(rows);
        reported += rows.size();
        const qint64 left = RawHit::int_(QJsonDocument::fromJson(answer.toUtf8()).object().value(u"left"));
        if (left == 0 || runs >= kMostRuns)
            co_return reported;
    }
}
} // namespace

QCoro::Task<> Engines::tumblr(EngineDriver &driver, Query query)
{
    const Query asked = withLogoWords(std::move(query));
    const QString address = kTumblr + QStringLiteral("/search/") + enc(asked.text) + QStringLiteral("?postTypes=photo");
    co_await openSearch(driver, address);
    driver.checkSignedIn(false);

    if ((co_await driver.wait(kStateProbe, kStateWait)).isEmpty()) {
        co_await driver.load(address, kReload);
    } else if (co_await readerRuns(driver, asked) > 0) {
        co_return;
    }
    co_await readShown(driver, Scripts::text(QStringLiteral("tumblrPage")), kFirstRead, asked.more ? 8 : 3);
}
