/*
 * Checks how cookies decide which sites the user is signed in to. Each site has a mark: a cookie
 * name, a domain and sometimes a required value. Matching cookies against the marks at a given
 * time yields one yes or no per site. The matching tests pass in cookies and a fixed time, while
 * the refresh tests work on the process-wide profile and SignIn object. Those must empty the
 * cookies first and wait for the store's signals before reading, because the web engine applies
 * changes asynchronously. The last test reads cookies from a database file instead.
 */
#include "runtime/SignIn.h"

#include "engines/Engines.h"
#include "platform/CookieMirror.h"
#include "platform/WebPage.h"
#include "platform/WebSetup.h"
#include "support/Await.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {
// A fixed time keeps the expiry cases independent of the day the tests run.
const QDateTime kNow = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

// Without an expiry the result is a session cookie. The domain is kept as given, leading dot or
// not, because the matching cases depend on that difference.
QNetworkCookie cookie(const char *name, const char *value, const QString &domain,
                      std::optional<QDateTime> expires = std::nullopt)
{
    QNetworkCookie made(name, value);
    made.setDomain(domain);
    made.setPath(QStringLiteral("/"));
    if (expires)
        made.setExpirationDate(*expires);
    return made;
}

QWebEngineCookieStore *store()
{
    return WebSetup::profile()->cookieStore();
}

// The profile's cookie store reports nothing, not even what is set through it, until the
// profile has loaded a page.
void wakeCookieStore()
{
    // Waking is needed once per process. The flag is set only after the page has loaded, so a
    // failed attempt is tried again by the next caller.
    static bool awake = false;
    if (awake)
        return;
    WebPage page(WebSetup::profile());
    // The spy has to exist before setHtml, or a quick load could finish unseen.
    QSignalSpy loaded(&page, &WebPage::navigationFinished);
    page.setHtml(QStringLiteral("<html></html>"));
    ASSERT_TRUE(loaded.wait(20000));
    awake = true;
}

// Empties the shared profile's cookies, and waits until the mirror has seen it.
void clearCookies()
{
    wakeCookieStore();
    store()->deleteAllCookies();
    // Deleting happens in the background; qWaitFor keeps the event loop running so the reports can
    // arrive. Without the wait, cookies of an earlier test could still be read as signed in.
    ASSERT_TRUE(QTest::qWaitFor([] { return CookieMirror::shared().cookies().isEmpty(); }, 20000));
}

// Sets cookies through the store as a site would, each for its origin, and waits until the
// store has reported every one of them.
void setCookies(const QList<QPair<QNetworkCookie, QUrl>> &cookies)
{
    int reported = 0;
    // Ties the connection to this call: when context is destroyed on return the lambda is
    // disconnected, so it can't touch the local counter afterwards.
    QObject context;
    QObject::connect(store(), &QWebEngineCookieStore::cookieAdded, &context, [&] { ++reported; });
    for (const auto &[made, origin] : cookies)
        store()->setCookie(made, origin);
    // At least, not exactly: the store may also report cookies that weren't set here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported >= cookies.size(); }, 20000));
}
} // namespace

TEST(SignIn, StateIsEmptyBeforeTheFirstRefreshAndEverySiteReadsSignedOut)
{
    // The state is the process's; run with others, an earlier test may have set it.
    if (!SignIn::shared().state().isEmpty())
        GTEST_SKIP() << "the sign-in state was set earlier in this process";
    EXPECT_TRUE(SignIn::shared().state().isEmpty());
    for (auto it = SignIn::marks().cbegin(); it != SignIn::marks().cend(); ++it)
        EXPECT_FALSE(SignIn::shared().isSignedIn(it.key())) << it.key().toStdString();
}

TEST(SignIn, MarksHoldTheNineSitesAndSitesFollowTheEngineTable)
{
    // The order counts, since the list is compared as a whole with the sites taken from the engine
    // table. Adding a site means extending this list and the counts of nine in the tests below.
    const QStringList keys{"google", "yandex", "x", "pinterest", "reddit", "instagram", "facebook", "flickr", "tumblr"};
    EXPECT_EQ(SignIn::marks().size(), keys.size());
    QStringList sites;
    for (const EngineInfo &row : SignIn::sites())
        sites << row.key;
    EXPECT_EQ(sites, keys);
    for (const QString &key : keys) {
        ASSERT_TRUE(SignIn::marks().contains(key)) << key.toStdString();
        const SignIn::Mark &mark = SignIn::marks()[key];
        // Matching accepts the domain itself or anything ending in a dot plus the domain, so a dot
        // stored in the mark would be doubled.
        EXPECT_FALSE(mark.domain.startsWith(u'.')) << key.toStdString();
        // The mark's domain is where the site's sign-in page lives.
        const QString host = QUrl(Engines::byKey(key)->signIn).host();
        EXPECT_TRUE(host == mark.domain || host.endsWith(u'.' + mark.domain)) << key.toStdString();
    }
    // Pinterest and Tumblr need the value "1"; a mark without a value, like Google's, accepts any.
    EXPECT_EQ(SignIn::marks()["pinterest"].value, QStringLiteral("1"));
    EXPECT_EQ(SignIn::marks()["tumblr"].value, QStringLiteral("1"));
    EXPECT_EQ(SignIn::marks()["google"].value, std::nullopt);
}

TEST(SignIn, CookiesAreMatchedByNameDomainValueAndExpiry)
{
    // One second is enough to count as expired.
    const QDateTime past = kNow.addSecs(-1);
    const QDateTime future = kNow.addDays(30);
    const struct {
        const char *key;
        QNetworkCookie cookie;
        bool signedIn;
    } cases[] = {
        {"google", cookie("SID", "a", ".google.com"), true},            // leading dot, no expiry
        {"google", cookie("SID", "a", "google.com"), true},             // the domain itself
        {"google", cookie("SID", "a", "accounts.google.com"), true},    // a subdomain
        {"google", cookie("SID", "a", "evilgoogle.com"), false},        // same letters, no dot
        {"google", cookie("SID", "a", "google.com.evil.net"), false},
        {"google", cookie("sid", "a", ".google.com"), false},           // name differs in case
        {"google", cookie("SID", "a", ".google.com", future), true},
        {"google", cookie("SID", "a", ".google.com", past), false},     // expired
        {"pinterest", cookie("_auth", "1", ".pinterest.com"), true},
        {"pinterest", cookie("_auth", "0", ".pinterest.com"), false},   // required value
        {"tumblr", cookie("logged_in", "1", "www.tumblr.com"), true},
        {"tumblr", cookie("logged_in", "true", "www.tumblr.com"), false},
        {"x", cookie("auth_token", "t", ".x.com"), true},
        {"x", cookie("auth_token", "t", "notx.com"), false},
        {"reddit", cookie("reddit_session", "s", ".reddit.com"), true},
        {"instagram", cookie("sessionid", "s", ".instagram.com"), true},
        {"facebook", cookie("c_user", "1000", ".facebook.com"), true},
        {"flickr", cookie("cookie_session", "s", ".flickr.com"), true},
        {"yandex", cookie("Session_id", "s", ".yandex.com"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cookie.toRawForm().toStdString());
        EXPECT_EQ(SignIn::matches(SignIn::marks()[c.key], c.cookie, kNow), c.signedIn);
        // The same cookie goes through read, which must list all nine sites, signed out ones
        // included. Counting the true entries shows that a cookie signs in its own site and no
        // other.
        const QHash<QString, bool> state = SignIn::read({c.cookie}, kNow);
        EXPECT_EQ(state.size(), 9);
        EXPECT_EQ(state.value(c.key), c.signedIn);
        EXPECT_EQ(std::count(state.cbegin(), state.cend(), true), c.signedIn ? 1 : 0);
    }
}

TEST(SignIn, OneLiveCookieAmongOthersIsEnough)
{
    // In turn: a wrong value, an expired cookie and a live one. Read must not settle on the first
    // cookie with the right name; with the live one cut off by mid(0, 2), the site reads signed
    // out.
    const QList<QNetworkCookie> cookies{
        cookie("_auth", "0", ".pinterest.com"),
        cookie("_auth", "1", ".pinterest.com", kNow.addSecs(-60)),
        cookie("_auth", "1", "www.pinterest.com", kNow.addSecs(60)),
    };
    EXPECT_TRUE(SignIn::read(cookies, kNow).value("pinterest"));
    EXPECT_FALSE(SignIn::read(cookies.mid(0, 2), kNow).value("pinterest"));
}

TEST(SignIn, RefreshReadsTheSharedProfilesCookies)
{
    clearCookies();
    // Counted from the real clock and not from kNow, because this cookie goes through the real
    // store, which doesn't keep expired ones.
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(7);
    // Three of these sign in a site: google, pinterest and yandex. The others each miss by one
    // detail: "0" where "1" is required, notx.com instead of x.com, and a capital R in the
    // cookie's name. A cookie without a domain belongs to the host of its origin address only.
    setCookies({
        {cookie("SID", "g", "google.com"), QUrl("https://accounts.google.com/")},
        {QNetworkCookie("_auth", "1"), QUrl("https://www.pinterest.com/")}, // host-only
        {QNetworkCookie("logged_in", "0"), QUrl("https://www.tumblr.com/")},
        {cookie("Session_id", "y", "yandex.com", later), QUrl("https://passport.yandex.com/")},
        {QNetworkCookie("auth_token", "t"), QUrl("https://notx.com/")},
        {QNetworkCookie("Reddit_session", "r"), QUrl("https://www.reddit.com/")},
    });

    QSignalSpy changed(&SignIn::shared(), &SignIn::changed);
    test::await(SignIn::shared().reload());
    // One reload announces itself once, however many sites changed.
    EXPECT_EQ(changed.size(), 1);
    const QHash<QString, bool> expected{
        {"google", true},     {"yandex", true},     {"x", false},      {"pinterest", true}, {"reddit", false},
        {"instagram", false}, {"facebook", false},  {"flickr", false}, {"tumblr", false},
    };
    EXPECT_EQ(SignIn::shared().state(), expected);

    // Signing out removes the cookie; the next refresh reads it gone.
    int removed = 0;
    QObject context;
    QObject::connect(store(), &QWebEngineCookieStore::cookieRemoved, &context, [&] { ++removed; });
    store()->deleteCookie(cookie("SID", "g", ".google.com"), QUrl("https://accounts.google.com/"));
    // The removal must have been reported before the state is looked at, or the next line would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed > 0; }, 20000));
    // A removed cookie alone doesn't alter the state; it stays as last read until the next reload.
    EXPECT_TRUE(SignIn::shared().isSignedIn("google"));
    test::await(SignIn::shared().reload());
    EXPECT_FALSE(SignIn::shared().isSignedIn("google"));
    EXPECT_TRUE(SignIn::shared().isSignedIn("pinterest"));
    EXPECT_EQ(SignIn::shared().state().size(), 9);
}

TEST(SignIn, RefreshReturnsAtOnceAndReplacesTheStateLater)
{
    clearCookies();
    // Plants a sign-in that no cookie backs, so the refresh has something to correct. The spy is
    // made afterwards and so records only what refresh causes.
    SignIn::shared().setState("flickr", true);
    QSignalSpy changed(&SignIn::shared(), &SignIn::changed);
    SignIn::shared().refresh();
    // No event loop has run since refresh was called, so the old state must still be there. The
    // new one arrives during the wait below.
    EXPECT_TRUE(SignIn::shared().isSignedIn("flickr"));
    ASSERT_TRUE(changed.wait(20000));
    EXPECT_FALSE(SignIn::shared().isSignedIn("flickr"));
    EXPECT_EQ(SignIn::shared().state().size(), 9);
}

// Cookies from an earlier run are reported by no signal; they are read from the profile's
// cookie file, in the web engine's own format.
TEST(SignIn, CookieFileOfAnEarlierRunIsRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath("Cookies");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Microseconds since 1601-01-01 UTC; 0 for a session cookie.
    const qint64 expiry = (kNow.toMSecsSinceEpoch() + 11644473600000LL) * 1000;
    // The values are stored as plain text with an empty encrypted_value. Google gets a session
    // cookie and Pinterest one that expires exactly at kNow, which the checks below rely on.
    const QByteArray sql =
        "CREATE TABLE cookies (creation_utc INTEGER, host_key TEXT, top_frame_site_key TEXT, name TEXT, value TEXT,"
        " encrypted_value BLOB, path TEXT, expires_utc INTEGER, is_secure INTEGER);"
        "INSERT INTO cookies VALUES (1, '.google.com', '', 'SID', 'abc', x'', '/', 0, 1);"
        "INSERT INTO cookies VALUES (2, 'www.pinterest.com', '', '_auth', '1', x'', '/', "
        + QByteArray::number(expiry) + ", 1);";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before reading, so that readFile finds a finished file no other connection holds
    // open.
    sqlite3_close(db);

    const QList<QNetworkCookie> cookies = CookieMirror::readFile(path);
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].name(), "SID");
    EXPECT_EQ(cookies[0].domain(), ".google.com");
    EXPECT_TRUE(cookies[0].isSessionCookie());
    EXPECT_EQ(cookies[1].value(), "1");
    EXPECT_EQ(cookies[1].domain(), "www.pinterest.com");
    // The expiry must survive the conversion in both directions without losing a second.
    EXPECT_EQ(cookies[1].expirationDate(), kNow);

    // One second before the expiry both sites are signed in, and one second after it Pinterest no
    // longer is. The session cookie has no date to pass.
    const QHash<QString, bool> before = SignIn::read(cookies, kNow.addSecs(-1));
    EXPECT_TRUE(before.value("google"));
    EXPECT_TRUE(before.value("pinterest"));
    EXPECT_FALSE(SignIn::read(cookies, kNow.addSecs(1)).value("pinterest"));
    // A missing file, as with a profile that has never stored a cookie, reads as no cookies and
    // not as an error.
    EXPECT_TRUE(CookieMirror::readFile(QDir(folder.path()).filePath("missing")).isEmpty());
}
