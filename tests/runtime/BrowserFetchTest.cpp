/*
 * Exercises fetching a picture through a page that stands on the picture's own origin, so that the
 * site's cookies go with the request. The rule tests call base() and picture() directly: one turns
 * an address into the page to stand on, the other turns a data: answer into bytes or nothing. The
 * fixture tests register handlers on the shared FixtureWeb, set a cookie where the site asks for
 * one, await get() and then look at what the site received. They share one fetcher, so several
 * also check that it is left idle.
 */
#include "runtime/BrowserFetch.h"

#include "platform/WebPage.h"
#include "platform/WebSetup.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using test::FixtureWeb;

namespace {
// A small real PNG whose colour tells one test picture from another when their bytes are compared.
QByteArray png(const QColor &colour)
{
    QImage image(6, 4, QImage::Format_RGB32);
    // A QImage made from a size starts with uninitialised pixels, so it is filled before it is
    // saved.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A site that serves its private picture only to a visitor with its cookie.
FixtureWeb::Handler guarded(QByteArray picture)
{
    // The handler holds its own copy of the picture, because it is called long after guarded() has
    // returned. A request without a cookie header gets the 403 too.
    return [picture](const FixtureWeb::Request &request) {
        if (!request.headers.value("cookie").contains("pass=granted"))
            return FixtureWeb::Answer{403, "forbidden", "text/plain", {}};
        return FixtureWeb::Answer{200, picture, "image/png", {}};
    };
}

// The profile's cookie store reports nothing, not even what is set through it, until the
// profile has loaded a page.
void wakeCookieStore()
{
    // Once per process is enough, as the profile is shared. A failed wait returns before the flag
    // is set, so the next call tries again.
    static bool awake = false;
    if (awake)
        return;
    WebPage page(WebSetup::profile());
    QSignalSpy loaded(&page, &WebPage::navigationFinished);
    page.setHtml(QStringLiteral("<html></html>"));
    ASSERT_TRUE(loaded.wait(20000));
    awake = true;
}

// Gives the host its pass cookie and returns once the store has reported it, so that a fetch
// started afterwards can send it.
void grantCookie(const QString &host)
{
    wakeCookieStore();
    QWebEngineCookieStore *store = WebSetup::profile()->cookieStore();
    bool added = false;
    // Declared after `added` and so destroyed before it: the connection ends with this call and
    // the lambda never writes to a dead variable.
    QObject context;
    // Connected before the cookie is set, so its signal can't be missed. The `added ||` keeps an
    // earlier match when other cookies are reported later, and endsWith also takes a domain
    // written with a leading dot.
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &context, [&](const QNetworkCookie &cookie) {
        added = added || (cookie.name() == "pass" && cookie.domain().endsWith(host));
    });
    store->setCookie(QNetworkCookie("pass", "granted"), QUrl("https://" + host + "/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return added; }, 20000));
}

// What the site received for one host, in the order of the shared log. The port is not part of the
// match: a request to pics.example.com:8443 is found under pics.example.com.
QList<FixtureWeb::Request> requestsTo(const QString &host)
{
    QList<FixtureWeb::Request> found;
    for (const FixtureWeb::Request &request : FixtureWeb::shared().requests()) {
        if (request.host == host)
            found.append(request);
    }
    return found;
}

// The addresses are taken by value because a coroutine's reference parameters could dangle once it
// suspends. The answers come back in argument order, whichever fetch ends first.
QCoro::Task<QList<std::optional<QByteArray>>> fetchBoth(QString first, QString second)
{
    // Both start at once: the second finds the fetcher busy and waits its turn.
    auto one = BrowserFetch::shared().get(first);
    auto two = BrowserFetch::shared().get(second);
    QList<std::optional<QByteArray>> answers;
    answers.append(co_await std::move(one));
    answers.append(co_await std::move(two));
    co_return answers;
}
} // namespace

// For tests that really fetch: the engine host is set up before each one. The rule tests use plain
// TEST, since they only call functions on the class.
class BrowserFetchTest : public ::testing::Test
{
protected:
    void SetUp() override { test::useEngineHost(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST(BrowserFetchRules, ThePageStandsOnThePicturesSchemeHostAndPort)
{
    const struct {
        const char *address;
        const char *base; // "" for none
    } cases[] = {
        {"https://pics.example.com/a/b.png?size=large#top", "https://pics.example.com/"},
        {"http://pics.example.com:8080/a.png", "http://pics.example.com:8080/"},
        {"https://pics.example.com:8443/a.png", "https://pics.example.com:8443/"},
        {"HTTPS://Pics.Example.com/a.png", "https://pics.example.com/"},
        {"//cdn.example.com/a.png", "https://cdn.example.com/"},
        {"ftp://pics.example.com/a.png", ""},
        {"file:///home/user/a.png", ""},
        {"data:image/png;base64,iVBORw0KGgo=", ""},
        {"javascript:fetch('x')", ""},
        {"a.png", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> base = BrowserFetch::base(QString::fromUtf8(c.address));
        EXPECT_EQ(base ? base->toString() : QString(), QString::fromUtf8(c.base)) << c.address;
    }
}

TEST(BrowserFetchRules, OnlyPicturesAreAnswered)
{
    const QByteArray picture = png(Qt::red);
    const QByteArray page = "<!doctype html><html><head><title>Sign in</title></head><body>" + QByteArray(300, 'x')
        + "</body></html>";
    // The declared type is weighed along with the bytes: "tiny" passes as image/webp although it
    // is no real picture, while 400 letters z typed as octet-stream fail because they don't decode
    // as one. Text types fail, and so does an image type with a broken or empty payload.
    const struct {
        QString answer;
        bool picture;
    } cases[] = {
        {"data:image/png;base64," + picture.toBase64(), true},
        {"data:application/octet-stream;base64," + picture.toBase64(), true}, // bytes that decode
        {"data:image/webp;base64," + QByteArray("tiny").toBase64(), true},    // typed as a picture
        {"data:text/html;charset=utf-8;base64," + page.toBase64(), false},    // a page of any size
        {"data:text/plain;base64," + QByteArray("Not found").toBase64(), false},
        {"data:application/octet-stream;base64," + QByteArray(400, 'z').toBase64(), false},
        {"data:image/png;base64,***not base-64***", false},
        {"data:image/png;base64,", false},
        {"no comma at all", false},
        {"", false},
    };
    for (const auto &c : cases) {
        const std::optional<QByteArray> bytes = BrowserFetch::picture(c.answer);
        EXPECT_EQ(bytes.has_value(), c.picture) << c.answer.left(60).toStdString();
    }
    // The table only asks whether there is an answer; this checks that the base-64 is undone and
    // the bytes come back unchanged.
    EXPECT_EQ(BrowserFetch::picture("data:image/png;base64," + picture.toBase64()), picture);
}

TEST_F(BrowserFetchTest, FetchesAPictureThatItsSiteServesOnlyWithItsCookie)
{
    const QByteArray picture = png(Qt::darkCyan);
    web.handle("pics.example.com", "/private/cat.png", guarded(picture));
    // Same handler and same bytes as the first site, so the cookie is the only difference between
    // the two fetches.
    web.handle("locked.example.com", "/private/cat.png", guarded(picture));
    grantCookie("pics.example.com");

    EXPECT_EQ(test::await(BrowserFetch::shared().get("https://pics.example.com/private/cat.png")), picture);
    const QList<FixtureWeb::Request> asked = requestsTo("pics.example.com");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].headers.value("cookie").contains("pass=granted"));
    // The browser writes this header itself, and says same-origin only when scheme, host and port
    // all match the page's. It shows that the page stood on the picture's origin.
    EXPECT_EQ(asked[0].headers.value("sec-fetch-site"), "same-origin");

    // Another site's cookie opens nothing here.
    EXPECT_EQ(test::await(BrowserFetch::shared().get("https://locked.example.com/private/cat.png")), std::nullopt);
    EXPECT_FALSE(BrowserFetch::shared().busy());
}

// Cookies ignore ports but origins don't: the cookie granted to the host also reaches port 8443,
// yet the page must stand on that port for the request to count as same-origin.
TEST_F(BrowserFetchTest, APictureOnAnotherPortIsFetchedFromItsOwnOrigin)
{
    const QByteArray picture = png(Qt::darkMagenta);
    web.handle("pics.example.com", "/private/port.png", guarded(picture));
    grantCookie("pics.example.com");

    EXPECT_EQ(test::await(BrowserFetch::shared().get("https://pics.example.com:8443/private/port.png")), picture);
    const QList<FixtureWeb::Request> asked = requestsTo("pics.example.com");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].headers.value("host"), "pics.example.com:8443");
    EXPECT_EQ(asked[0].headers.value("sec-fetch-site"), "same-origin");
}

TEST_F(BrowserFetchTest, AnswersThatAreNotPicturesGiveNothing)
{
    const QByteArray picture = png(Qt::darkYellow);
    const QByteArray page = "<!doctype html><html><head><title>Please sign in</title></head><body>"
        + QByteArray(400, 'x') + "</body></html>";
    // Both status and content count: /gone.png carries a real picture and still gives nothing
    // because of its 404, while /untyped.png passes on its bytes alone.
    const struct {
        const char *path;
        FixtureWeb::Answer answer;
        bool picture;
    } cases[] = {
        {"/typed.png", {200, picture, "image/png", {}}, true},
        {"/untyped.png", {200, picture, "application/octet-stream", {}}, true},
        {"/login.html", {200, page, "text/html; charset=utf-8", {}}, false},
        {"/small-error.txt", {200, "Forbidden", "text/plain", {}}, false},
        {"/gone.png", {404, picture, "image/png", {}}, false},
        {"/broken.png", {500, "", "text/plain", {}}, false},
    };
    for (const auto &c : cases) {
        // A copy for the lambda to capture, so that the registered handler doesn't depend on the
        // table, which is gone when the test ends.
        const FixtureWeb::Answer answer = c.answer;
        web.handle("files.example.com", c.path, [answer](const FixtureWeb::Request &) { return answer; });
    }
    for (const auto &c : cases) {
        const std::optional<QByteArray> bytes =
            test::await(BrowserFetch::shared().get(QStringLiteral("https://files.example.com") + c.path));
        EXPECT_EQ(bytes.has_value(), c.picture) << c.path;
        // EXPECT_EQ doesn't stop the test on failure, so the optional is checked again before it
        // is read.
        if (c.picture && bytes) {
            EXPECT_EQ(*bytes, picture) << c.path;
        }
        EXPECT_FALSE(BrowserFetch::shared().busy());
    }
}

TEST_F(BrowserFetchTest, AddressesThatAreNotHttpAnswerNothingAtOnce)
{
    // The ftp address below names this same host and path. Were its scheme swapped for a web one,
    // the request would land here and show up in the final check.
    web.handle("pics.example.com", "/a.png", [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, png(Qt::blue), "image/png", {}};
    });
    // Two seconds to answer instead of the default wait, as nothing has to be loaded for these.
    for (const char *address : {"ftp://pics.example.com/a.png", "file:///etc/hosts", "a.png", "data:image/png;base64,AAAA"}) {
        EXPECT_EQ(test::await(BrowserFetch::shared().get(address), 2000), std::nullopt) << address;
        EXPECT_FALSE(BrowserFetch::shared().busy()) << address;
    }
    EXPECT_TRUE(web.requests().isEmpty());
}

// The two pictures differ in colour, so answers handed to the wrong caller would fail the
// comparisons.
TEST_F(BrowserFetchTest, TwoCallersTakeTurns)
{
    const QByteArray first = png(Qt::green);
    const QByteArray second = png(Qt::magenta);
    web.handle("one.example.com", "/1.png", [first](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, first, "image/png", {}};
    });
    web.handle("two.example.com", "/2.png", [second](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, second, "image/png", {}};
    });
    const QList<std::optional<QByteArray>> answers =
        test::await(fetchBoth("https://one.example.com/1.png", "https://two.example.com/2.png"));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0], first);
    EXPECT_EQ(answers[1], second);
    EXPECT_FALSE(BrowserFetch::shared().busy());
}

// A picture that never ends is let go at the byte limit, in the page too: the site sees the
// hang-up long before a deadline-bound read would have taken it all. Within the limit the
// same site's picture is whole.
TEST_F(BrowserFetchTest, AnEndlessAnswerIsLetGoAtItsLimit)
{
    using namespace std::chrono_literals;
    const QByteArray picture = png(Qt::darkGreen);
    FixtureWeb::Answer endless{200, picture, "image/png", {}};
    endless.endless = true;
    web.handle("endless.example.com", "/big.png", [endless](const FixtureWeb::Request &) { return endless; });
    web.handle("endless.example.com", "/small.png", [picture](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, picture, "image/png", {}};
    });
    // 262,144 bytes. The last field of the limit is false, so a body cut at the limit doesn't
    // count as whole and get() gives nothing rather than the first part of a picture.
    constexpr qint64 kMost = 256 * 1024;
    const Bounded::Limit limit{kMost, 3s, false};

    EXPECT_EQ(test::await(BrowserFetch::shared().get(QStringLiteral("https://endless.example.com/big.png"), limit)),
              std::nullopt);
    // The site may notice the closed connection only after get() has answered, so the hang-up is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !web.hangUps().isEmpty(); }, 20000)) << "the page never let go";
    const FixtureWeb::HangUp hangUp = web.hangUps().first();
    EXPECT_EQ(hangUp.address, QUrl(QStringLiteral("https://endless.example.com/big.png")));
    // The limit and what lay in the buffers on the way, not what three seconds of reading take.
    EXPECT_LT(hangUp.sent, 64 * kMost);
    EXPECT_FALSE(BrowserFetch::shared().busy());

    // Run after the cut fetch on purpose: it also shows that the fetcher still works once it has
    // let an answer go.
    EXPECT_EQ(test::await(BrowserFetch::shared().get(QStringLiteral("https://endless.example.com/small.png"), limit)),
              picture);
}

// Between fetches the page gives up its content process; the next fetch loads it again and
// fetches as before.
TEST_F(BrowserFetchTest, BetweenFetchesThePageRestsAndTheNextFetchWakesIt)
{
    const QByteArray picture = png(Qt::darkYellow);
    web.handle("pics.example.com", "/private/rest.png", guarded(picture));
    grantCookie("pics.example.com");
    BrowserFetch &fetcher = BrowserFetch::shared();

    EXPECT_EQ(test::await(fetcher.get("https://pics.example.com/private/rest.png")), picture);
    EXPECT_FALSE(fetcher.resting()) << "rests only a while after its fetch";
    ASSERT_TRUE(QTest::qWaitFor([&fetcher] { return fetcher.resting(); }, 20000));
    EXPECT_EQ(test::await(fetcher.get("https://pics.example.com/private/rest.png")), picture);
    // Two requests mean that the second picture came from the site again and not from something
    // kept from the first fetch.
    EXPECT_EQ(requestsTo("pics.example.com").size(), 2);
    // Resting is not a one-time event: the page that was woken must go back to rest after its
    // fetch.
    EXPECT_TRUE(QTest::qWaitFor([&fetcher] { return fetcher.resting(); }, 20000));
}
