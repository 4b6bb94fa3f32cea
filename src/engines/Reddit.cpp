#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <chrono>

// Reddit's pictures, in up to three stages, each only when the one before found nothing: the
// site's JSON search of posts, its media search read page by page over a plan of sort orders,
// and the media search page itself read by the page reader.
namespace {
using Clock = std::chrono::steady_clock;

const QString kReddit = QStringLiteral("https://www.reddit.com");
// The hosts a next-page address handed over by the site may point at; anything else would
// carry the user's cookies elsewhere and is not followed.
const QStringList kOwnHosts{QStringLiteral("www.reddit.com"), QStringLiteral("reddit.com")};
constexpr double kLoadTimeout = 45;
constexpr double kPostsTimeout = 60;
constexpr double kMediaTimeout = 20;
constexpr double kMediaPause = 0.6;
constexpr double kMediaBudget = 70;
constexpr int kPostPages = 1;
constexpr int kMorePostPages = 3;

struct PlanEntry {
    QString sort;
    int pages;
};

QList<PlanEntry> mediaPlan(bool more)
{
    if (more)
        return {{QString(), 36}, {QStringLiteral("&sort=top&t=all"), 10}};
    return {{QString(), 12}};
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a stage's script; its failure is only an empty answer, a cancellation passes on.
QCoro::Task<QString> quietRun(EngineDriver &driver, QString script, Query query, double timeout)
{
    QString answer;
    try {
        answer = co_await driver.run(std::move(script), std::move(query), timeout);
    } catch (const Cancelled &) {
        throw;
    } catch (const EngineError &) {
    }
    driver.token.check();
    co_return answer;
}

// The media search: answers how many rows it reported; throws the wait error when the site
// refuses with 429 before anything was found.
QCoro::Task<qint64> mediaSearch(EngineDriver &driver, const Query &query)
{
    const QString reader = Scripts::text(QStringLiteral("redditMedia"));
    const auto start = Clock::now();
    QSet<QString> keys;
    qint64 count = 0;
    for (const PlanEntry &entry : mediaPlan(query.more)) {
        QString address = QStringLiteral("/svc/shreddit/search/?q=") + Engines::enc(query.text) + QStringLiteral("&type=media") + entry.sort;
        for (int fetched = 0;;) {
            if (since(start) > kMediaBudget)
                co_return count;
            Query asked = query;
            asked.text = address;
            const QString answer = co_await quietRun(driver, reader, asked, kMediaTimeout);
            const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8());
            if (!document.isObject())
                break;
            const QJsonObject object = document.object();
            const qint64 status = RawHit::int_(object.value(u"status"));
            if (status != 200) {
                if (count > 0 || status != 429)
                    co_return count;
                throw EngineError::page(QStringLiteral("Reddit asks to wait a few minutes before searching again"));
            }
            QList<RawHit> fresh;
            for (RawHit row : RawHit::list(answer, 0, HitKind::web)) {
                const QString key = row.key();
                if (keys.contains(key))
                    continue;
                keys.insert(key);
                row.rank = count + fresh.size();
                fresh << row;
            }
            count += fresh.size();
            driver.report(fresh);
            const QString next = RawHit::str(object.value(u"next"));
            co_await driver.pause(kMediaPause);
            if (next.isEmpty() || ++fetched >= entry.pages)
                break;
            address = Engines::ownPath(next, kReddit, kOwnHosts);
            if (address.isEmpty())
                break;
        }
    }
    co_return count;
}
} // namespace

QString Engines::ownPath(const QString &address, const QString &origin, const QStringList &hosts)
{
    const QUrl resolved = QUrl(origin + u'/').resolved(QUrl(address));
    if (!resolved.isValid() || resolved.scheme() != u"https" || !hosts.contains(resolved.host().toLower())
        || !resolved.userInfo().isEmpty() || resolved.port(443) != 443)
        return {};
    const QString path = resolved.path(QUrl::FullyEncoded);
    const QString query = resolved.query(QUrl::FullyEncoded);
    return (path.isEmpty() ? QStringLiteral("/") : path) + (query.isEmpty() ? QString() : QStringLiteral("?") + query);
}

QCoro::Task<> Engines::reddit(EngineDriver &driver, Query query)
{
    const Query asked = withLogoWords(std::move(query));
    co_await driver.load(kReddit + QStringLiteral("/"), kLoadTimeout);

    const QString posts = Scripts::text(QStringLiteral("redditPosts"))
                              .replace(QStringLiteral("__PAGES__"), QString::number(asked.more ? kMorePostPages : kPostPages));
    const QString answer = co_await quietRun(driver, posts, asked, kPostsTimeout);
    if (!RawHit::list(answer).isEmpty()) {
        driver.report(RawHit::list(answer, 0, HitKind::web));
        co_return;
    }

    if (co_await mediaSearch(driver, asked) > 0)
        co_return;

    co_await site(driver, asked, kReddit + QStringLiteral("/search/?q=") + enc(asked.text) + QStringLiteral("&type=media"),
                  QStringLiteral("/comments/"), true, asked.more ? 6 : 3);
}
