/*
 * Works out, for each engine key, whether the user is signed in, from cookies alone. refresh()
 * starts reload(), which passes the cookie mirror's list and the current UTC time to read();
 * read() tries each mark on the cookies through matches(), and its result replaces m_state before
 * changed() goes out. setState() writes into the same hash, so a reload that finishes later
 * overwrites it.
 */
#include "runtime/SignIn.h"

#include "platform/Cancel.h"
#include "platform/CookieMirror.h"
#include "platform/WebSetup.h"
#include "runtime/EngineTable.h"

using namespace std::chrono_literals;

SignIn &SignIn::shared()
{
    // Made on the first call and not deleted, so the object is still there while other statics are
    // torn down at exit.
    static SignIn *instance = new SignIn;
    return *instance;
}

void SignIn::setState(const QString &key, bool signedIn)
{
    // An absent key differs from a stored false: setting false for it inserts an entry and
    // signals, while repeating a stored value stays silent.
    const auto found = m_state.constFind(key);
    if (found != m_state.constEnd() && *found == signedIn)
        return;
    m_state.insert(key, signedIn);
    Q_EMIT changed();
}

const QHash<QString, SignIn::Mark> &SignIn::marks()
{
    static const QHash<QString, Mark> table{
        {QStringLiteral("google"), {QStringLiteral("google.com"), QStringLiteral("SID"), std::nullopt}},
        {QStringLiteral("yandex"), {QStringLiteral("yandex.com"), QStringLiteral("Session_id"), std::nullopt}},
        {QStringLiteral("x"), {QStringLiteral("x.com"), QStringLiteral("auth_token"), std::nullopt}},
        {QStringLiteral("pinterest"), {QStringLiteral("pinterest.com"), QStringLiteral("_auth"), QStringLiteral("1")}},
        {QStringLiteral("reddit"), {QStringLiteral("reddit.com"), QStringLiteral("reddit_session"), std::nullopt}},
        {QStringLiteral("instagram"), {QStringLiteral("instagram.com"), QStringLiteral("sessionid"), std::nullopt}},
        {QStringLiteral("facebook"), {QStringLiteral("facebook.com"), QStringLiteral("c_user"), std::nullopt}},
        {QStringLiteral("flickr"), {QStringLiteral("flickr.com"), QStringLiteral("cookie_session"), std::nullopt}},
        {QStringLiteral("tumblr"), {QStringLiteral("tumblr.com"), QStringLiteral("logged_in"), QStringLiteral("1")}},
    };
    return table;
}

QList<EngineInfo> SignIn::sites()
{
    QList<EngineInfo> rows;
    for (const EngineInfo &row : Engines::all()) {
        if (!row.signIn.isEmpty())
            rows.append(row);
    }
    return rows;
}

bool SignIn::matches(const Mark &mark, const QNetworkCookie &cookie, const QDateTime &now)
{
    if (QString::fromUtf8(cookie.name()) != mark.cookie)
        return false;
    // The added dot keeps the match on whole labels: ".google.com" and "accounts.google.com" pass
    // for "google.com", "notgoogle.com" does not.
    const QString domain = cookie.domain();
    if (domain != mark.domain && !domain.endsWith(u'.' + mark.domain))
        return false;
    if (mark.value && QString::fromUtf8(cookie.value()) != *mark.value)
        return false;
    // A session cookie has no expiry date to compare, so it is tested first; a dated one must
    // expire strictly after now.
    return cookie.isSessionCookie() || cookie.expirationDate() > now;
}

QHash<QString, bool> SignIn::read(const QList<QNetworkCookie> &cookies, const QDateTime &now)
{
    QHash<QString, bool> state;
    // Looping over the marks, not the cookies, gives each key an entry, false when the cookie list
    // is empty.
    for (auto mark = marks().cbegin(); mark != marks().cend(); ++mark) {
        const bool signedIn = std::any_of(cookies.cbegin(), cookies.cend(), [&](const QNetworkCookie &cookie) {
            return matches(mark.value(), cookie, now);
        });
        state.insert(mark.key(), signedIn);
    }
    return state;
}

void SignIn::refresh()
{
    // The returned task is dropped; the coroutine carries on by itself after its first wait.
    reload();
}

QCoro::Task<> SignIn::reload()
{
    // The mirror follows the store from the moment the profile is made.
    WebSetup::profile();
    // A refresh finishes later, never inside the call that asked for it.
    co_await CancelToken::none().sleep(0ms);
    // Read after the wait, so cookies that arrive in between count. The signal follows even when
    // nothing differs.
    m_state = read(CookieMirror::shared().cookies(), QDateTime::currentDateTimeUtc());
    Q_EMIT changed();
}
