#include "engines/Engines.h"
#include "engines/SocialVideos.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"

#include <QRegularExpression>

#include <algorithm>

// X, Instagram and Facebook show their video search only to a signed-in person and offer no
// interface for it, so their pages are read as the user would see them: the same reader runs
// again and again while the page moves down, and a seen set drops what was answered before.
namespace {
constexpr double kReadTimeout = 75;
const QString kScroll = QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 'ok'");
const QString kSweep = QStringLiteral("const SWEEP = 1;\n");

// The login and checkpoint addresses of the three sites; "/login" only as a whole path step,
// so a page such as /loginhelp is no wall.
const QRegularExpression &wallAddress()
{
    static const QRegularExpression expression(QStringLiteral(
        "/i/flow/login|/i/jf/onboarding|redirect_after_login|[?&]mode=login|/accounts/login|/login(/|\\.php|\\?|$)|/checkpoint/"));
    return expression;
}

// A video is known by its page and by its file without the query, which the sites sign anew.
QStringList keysOf(const RawHit &row)
{
    QStringList keys;
    if (!row.page.isEmpty())
        keys << row.page;
    const QString file = row.full.section(u'?', 0, 0);
    if (!file.isEmpty())
        keys << file;
    return keys;
}

// The rows of one read not seen before; their keys join the seen set.
QList<RawHit> fresh(const QList<RawHit> &rows, QSet<QString> &seen)
{
    QList<RawHit> kept;
    for (const RawHit &row : rows) {
        const QStringList keys = keysOf(row);
        if (keys.isEmpty())
            continue;
        bool known = false;
        for (const QString &key : keys)
            known = known || seen.contains(key);
        if (known)
            continue;
        for (const QString &key : keys)
            seen.insert(key);
        kept << row;
    }
    return kept;
}
} // namespace

void Engines::videoWall(const EngineDriver &driver)
{
    const QString address = driver.webView().url().toString(QUrl::FullyEncoded).toLower();
    if (wallAddress().match(address).hasMatch())
        throw EngineError::signIn();
}

QString Engines::socialReader(const QString &name)
{
    return Scripts::text(QStringLiteral("socialFrame")) + u'\n' + Scripts::text(name);
}

QCoro::Task<qint64> Engines::videoReads(EngineDriver &driver, Query query, QString script, int reads, bool sweep,
                                        double pause, int idle, QSet<QString> &seen)
{
    const QString text = sweep ? kSweep + script : script;
    const Query asked = withLogoWords(std::move(query));
    const int count = std::max(reads, 1);
    int empty = 0;
    qint64 total = 0;
    for (int read = 1;; ++read) {
        QString answer;
        try {
            answer = co_await driver.run(text, asked, kReadTimeout);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            // A read that failed or ran out of time brought nothing; the next one may.
            driver.token.check();
        }
        const QList<RawHit> kept = fresh(RawHit::list(answer, 0, HitKind::video), seen);
        driver.report(kept);
        total += kept.size();
        empty = kept.isEmpty() ? empty + 1 : 0;
        if (empty >= idle || read >= count)
            break;
        if (!sweep)
            co_await driver.eval(kScroll);
        co_await driver.pause(pause);
    }
    co_return total;
}
