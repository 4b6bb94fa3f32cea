/*
 * Sends requests through Net's shared session and checks that they end at a local fixture web,
 * which acts as the proxy and presents certificates from a test authority. A typical test has
 * TestNetwork installed by the fixture, fetches something, then compares both the answer and what
 * FixtureWeb logged about the request. Raw sockets are used where the exact bytes on the wire
 * matter, and a TLS socket where the certificate chain does. The server is shared by the tests,
 * and several count its log exactly, so they need an empty log and no handler left over when they
 * start.
 */
#include "platform/TestNetwork.h"

#include "runtime/Net.h"
#include "support/Await.h"
#include "support/CertificateAuthority.h"
#include "support/FixtureWeb.h"
#include "support/LocalHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

using test::FixtureWeb;

namespace {
// A default Fetched, with status 0, is what fetch returns when the answer doesn't come in time. No
// HTTP answer has that status, so a comparison with 200 or 404 fails clearly.
struct Fetched {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Sends one request through Net's shared session and runs the event loop until it has finished.
// Unlike Net::json it doesn't throw on an HTTP error: a 404 comes back as a status with its body.
Fetched fetch(const QString &address, const QByteArray &verb = "GET", const QByteArray &body = {})
{
    QNetworkRequest request{QUrl(address)};
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The caller owns a reply, so the unique_ptr frees it on both ways out, the time-out included.
    std::unique_ptr<QNetworkReply> reply(Net::session()->sendCustomRequest(request, verb, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The finished state is looked at first: had the signal come before the spy was connected,
    // waiting for it would use up the whole 20 seconds and report a failure.
    if (!reply->isFinished() && !finished.wait(20000))
        return {};
    // The status attribute is missing when the connection failed before any HTTP answer, and toInt
    // then gives 0, the same as after a time-out.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
}

// Sends raw bytes straight to the proxy and collects what comes back until `answers`
// answers have arrived, the last one ending with `last`.
QByteArray exchange(quint16 port, const QByteArray &bytes, int answers, const QByteArray &last)
{
    QTcpSocket socket;
    // The peer here is the proxy itself, so the socket must connect to it directly and not go by
    // an application-wide proxy setting.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(bytes);
    QByteArray received;
    // Both conditions are needed. Counting status lines alone could stop before the body of the
    // last answer is in, and looking at the ending alone could stop after an earlier answer that
    // happens to end the same way.
    while (received.count("HTTP/1.1 ") < answers || !received.endsWith(last)) {
        // A closed connection or ten silent seconds end the loop, and what has arrived so far is
        // returned. The caller's checks then fail on the content instead of the test hanging.
        if (!socket.waitForReadyRead(10000))
            break;
        received += socket.readAll();
    }
    return received;
}

// The certificate chain a TLS client is shown for `host` through the proxy.
QList<QSslCertificate> chainShownFor(const QString &host)
{
    QSslSocket socket;
    socket.connectToHostEncrypted(host, 443);
    // With a client socket's default settings the handshake also verifies the peer, so an empty
    // list means either no connection or a refused certificate. Callers assert that the list isn't
    // empty before they use it.
    if (!socket.waitForEncrypted(20000))
        return {};
    return socket.peerCertificateChain();
}
} // namespace

// Fixture that installs the test network before each test, so install has to bear repeated calls
// in one process. The aliases made from it give groups of tests their own suite names while
// sharing this set-up.
class OfflineWeb : public ::testing::Test
{
protected:
    void SetUp() override { TestNetwork::install(); }
    // Initialised while the fixture is constructed, so the shared server has been asked for before
    // SetUp installs the network.
    FixtureWeb &web = FixtureWeb::shared();
};

using TestNetworkSession = OfflineWeb;

// Exactly one entry may be logged for one https fetch: setting up the tunnel through the proxy
// must not count as a request of its own. The Accept header is looked up by its lower-case name.
TEST_F(TestNetworkSession, ReachesHttpsSitesThroughTheProxyWithTheTestAuthority)
{
    const QJsonObject object = test::await(Net::json(QStringLiteral("https://www.example.com/data.json")));
    EXPECT_EQ(object.value("site").toString(), QStringLiteral("www.example.com"));
    EXPECT_EQ(object.value("pictures").toArray().size(), 2);

    const QList<FixtureWeb::Request> requests = web.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].scheme, QStringLiteral("https"));
    EXPECT_EQ(requests[0].host, QStringLiteral("www.example.com"));
    EXPECT_EQ(requests[0].target(), QStringLiteral("/data.json"));
    EXPECT_EQ(requests[0].headers.value("accept"), "application/json");
}

// The log keeps path and query apart, the query without its question mark, and url() must put them
// together again into the address that was asked for.
TEST_F(TestNetworkSession, ReachesPlainHttpSitesThroughTheProxy)
{
    const QJsonObject object = test::await(Net::json(QStringLiteral("http://www.example.com/data.json?v=2")));
    EXPECT_EQ(object.value("site").toString(), QStringLiteral("www.example.com"));

    const QList<FixtureWeb::Request> requests = web.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].scheme, QStringLiteral("http"));
    EXPECT_EQ(requests[0].host, QStringLiteral("www.example.com"));
    EXPECT_EQ(requests[0].path, QStringLiteral("/data.json"));
    EXPECT_EQ(requests[0].rawQuery, QStringLiteral("v=2"));
    EXPECT_EQ(requests[0].url(), QUrl(QStringLiteral("http://www.example.com/data.json?v=2")));
}

TEST_F(TestNetworkSession, ServesFilesWithTheirTypeAndFoldersAsTheirIndex)
{
    // Only the start of each body is compared, so the fixture files can change further on. One row
    // adds a query, which must not affect which file is found, and one writes the host in mixed
    // case, which QUrl turns to lower case.
    const struct {
        QString address;
        QByteArray contentType;
        QByteArray start;
    } cases[] = {
        {QStringLiteral("https://www.example.com/"), "text/html; charset=utf-8", "<!doctype html>"},
        {QStringLiteral("https://www.example.com/index.html?from=test"), "text/html; charset=utf-8", "<!doctype html>"},
        {QStringLiteral("https://www.example.com/data.json"), "application/json", "{"},
        {QStringLiteral("https://WWW.Example.com/data.json"), "application/json", "{"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const Fetched fetched = fetch(c.address);
        EXPECT_EQ(fetched.status, 200);
        EXPECT_EQ(fetched.contentType, c.contentType);
        EXPECT_TRUE(fetched.body.startsWith(c.start));
    }
}

TEST_F(TestNetworkSession, UncoveredAddressesAnswer404AndAreRecorded)
{
    // Net::json reports an HTTP error by throwing, so the status has to be read from the
    // exception. Getting past the await without one is recorded as a failure.
    try {
        test::await(Net::json(QStringLiteral("https://www.example.com/missing/thing?q=owls")));
        ADD_FAILURE() << "no error";
    } catch (const Net::Failure &failure) {
        EXPECT_EQ(failure.status(), 404);
    }
    // A host without fixtures must still get an HTTP answer from the proxy, not a failed name
    // lookup.
    EXPECT_EQ(fetch(QStringLiteral("https://nowhere.example.org/")).status, 404);

    const QList<FixtureWeb::Request> requests = web.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].url(), QUrl(QStringLiteral("https://www.example.com/missing/thing?q=owls")));
    EXPECT_EQ(requests[1].host, QStringLiteral("nowhere.example.org"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/"));
}

TEST_F(TestNetworkSession, HandlersGetTheQueryAndBodyAndTakePrecedenceOverFiles)
{
    // Echoes what the server parsed, so the client side can check method, query and body. Status
    // 201 differs from the 200 that files get, which shows that the handler made the answer.
    web.handle(QStringLiteral("api.example.com"), QStringLiteral("/search"), [](const FixtureWeb::Request &request) {
        QJsonObject echo{{"method", QString::fromLatin1(request.method)},
                         {"q", request.query().queryItemValue("q", QUrl::FullyDecoded)},
                         {"page", request.query().queryItemValue("page")},
                         {"body", QString::fromUtf8(request.body)}};
        return FixtureWeb::Answer{201, QJsonDocument(echo).toJson(QJsonDocument::Compact), "application/json",
                                  {{"Set-Cookie", "seen=1; Path=/"}}};
    });
    web.handle(QStringLiteral("www.example.com"), QStringLiteral("/data.json"), [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, R"({"site":"handler"})", "application/json", {}};
    });

    // The query is checked in two forms: the handler sees "red car" decoded, while the logged
    // target keeps "red%20car" as it was sent.
    const Fetched posted = fetch(QStringLiteral("https://api.example.com/search?q=red%20car&page=2"), "POST",
                                 R"({"filters":["large"]})");
    EXPECT_EQ(posted.status, 201);
    const QJsonObject echo = QJsonDocument::fromJson(posted.body).object();
    EXPECT_EQ(echo.value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(echo.value("q").toString(), QStringLiteral("red car"));
    EXPECT_EQ(echo.value("page").toString(), QStringLiteral("2"));
    EXPECT_EQ(echo.value("body").toString(), QStringLiteral(R"({"filters":["large"]})"));

    const QJsonObject got = test::await(Net::json(QStringLiteral("https://api.example.com/search?q=owls")));
    EXPECT_EQ(got.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(got.value("q").toString(), QStringLiteral("owls"));
    EXPECT_EQ(got.value("body").toString(), QString());

    EXPECT_EQ(test::await(Net::json(QStringLiteral("https://www.example.com/data.json"))).value("site").toString(),
              QStringLiteral("handler"));

    // Requests answered by handlers are logged like those answered from files, in the order they
    // were made: the POST, the search and the data.json fetch.
    const QList<FixtureWeb::Request> requests = web.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target(), QStringLiteral("/search?q=red%20car&page=2"));
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"filters":["large"]})");
    EXPECT_EQ(requests[1].target(), QStringLiteral("/search?q=owls"));
}

// The local server sees the one request and the fixture web sees none, which together show that
// the proxy was passed by.
TEST_F(TestNetworkSession, LoopbackAddressesBypassTheProxy)
{
    test::LocalHttpServer local;
    local.answer("/direct", {200, R"({"direct":true})", "application/json", {}});
    EXPECT_TRUE(test::await(Net::json(local.base() + "/direct")).value("direct").toBool());
    EXPECT_EQ(local.requests().size(), 1);
    EXPECT_TRUE(web.requests().isEmpty());
}

TEST_F(TestNetworkSession, ClearRequestsEmptiesTheLog)
{
    fetch(QStringLiteral("https://www.example.com/data.json"));
    // Without this the last check would also pass if nothing had ever been logged.
    ASSERT_FALSE(web.requests().isEmpty());
    web.clearRequests();
    EXPECT_TRUE(web.requests().isEmpty());
}

using TestNetworkTrust = OfflineWeb;

// A chain is judged together with a host name: a valid signature from the test authority isn't
// enough when the leaf was made for another host.
TEST_F(TestNetworkTrust, TrustsTheChainTheProxyShowsForItsHost)
{
    const QList<QSslCertificate> chain = chainShownFor(QStringLiteral("images.example.net"));
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_TRUE(TestNetwork::trusts(chain, QStringLiteral("images.example.net")));
    // The same chain is no good for another host.
    EXPECT_FALSE(TestNetwork::trusts(chain, QStringLiteral("www.example.com")));
}

TEST_F(TestNetworkTrust, RefusesChainsFromAnyOtherAuthority)
{
    test::CertificateAuthority other;
    ASSERT_TRUE(other.isValid());
    // The foreign leaf carries the right host name, so its issuer is the only reason left to
    // refuse it.
    const QSslCertificate foreign = other.leaf(QStringLiteral("www.example.com"));
    ASSERT_FALSE(foreign.isNull());
    const QList<QSslCertificate> ours = chainShownFor(QStringLiteral("www.example.com"));
    ASSERT_FALSE(ours.isEmpty());
    // value(0) gives a null certificate when the file yields none, which the next assertion
    // catches.
    const QSslCertificate testAuthority = QSslCertificate::fromPath(web.caFile()).value(0);
    ASSERT_FALSE(testAuthority.isNull());

    // In the third row the test authority is in the chain but didn't sign the leaf, so its mere
    // presence must not count.
    const struct {
        const char *name;
        QList<QSslCertificate> chain;
    } cases[] = {
        {"another authority's leaf", {foreign}},
        {"with that authority", {foreign, other.certificate()}},
        {"with the test authority tacked on", {foreign, testAuthority}},
        {"that authority alone", {other.certificate()}},
        {"an empty chain", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TestNetwork::trusts(c.chain, QStringLiteral("www.example.com")));
    }
    // The counterpart to the refusals: for the same host the genuine chain is accepted, with or
    // without the authority's own certificate appended, so trusts doesn't simply refuse
    // everything.
    EXPECT_TRUE(TestNetwork::trusts(ours, QStringLiteral("www.example.com")));
    EXPECT_TRUE(TestNetwork::trusts(ours + QList<QSslCertificate>{testAuthority}, QStringLiteral("www.example.com")));
}

using TestNetworkFixtureWeb = OfflineWeb;

// Content-Length 5 covers just "hello", so the server must read those five bytes as the body and
// start the next request at the GET behind them. The 404 for the first request must not close the
// connection.
TEST_F(TestNetworkFixtureWeb, KeepsAConnectionOpenForSeveralRequestsWithBodies)
{
    // Two requests in one write, the first with a body: both get their answer, in order.
    const QByteArray received = exchange(web.port(),
                                         "POST http://www.example.com/form?x=1 HTTP/1.1\r\nHost: www.example.com\r\n"
                                         "Content-Length: 5\r\n\r\nhello"
                                         "GET http://www.example.com/data.json HTTP/1.1\r\nHost: www.example.com\r\n\r\n",
                                         2, "}\n");
    EXPECT_TRUE(received.startsWith("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_TRUE(received.contains("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(received.count("Connection: keep-alive"), 2);

    const QList<FixtureWeb::Request> requests = web.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[0].target(), QStringLiteral("/form?x=1"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/data.json"));
}

TEST_F(TestNetworkFixtureWeb, NeverServesFilesFromOutsideTheHostsFolder)
{
    // These go over a raw socket so that the dots reach the server exactly as written here.
    const QByteArray paths[] = {"/../../../CMakeLists.txt", "/../www.example.com/../../../main.cpp"};
    for (const QByteArray &path : paths) {
        SCOPED_TRACE(path.toStdString());
        // The 404 body has to end with "not found" for the exchange to end promptly. If a file
        // were served instead, the wait would time out and the status check would fail.
        const QByteArray received = exchange(
            web.port(), "GET http://www.example.com" + path + " HTTP/1.1\r\nHost: www.example.com\r\n\r\n", 1,
            "not found");
        EXPECT_TRUE(received.startsWith("HTTP/1.1 404 Not Found\r\n"));
    }
}

TEST_F(TestNetworkFixtureWeb, AnswersRangesOfFiles)
{
    // Both ends of a range are included: 0-0 is one byte and 4-7 is four. The second row depends
    // on the exact layout of data.json, so changing its indentation breaks it. The third range
    // starts past the end of the file and gets 416 with no body.
    const struct {
        QByteArray range;
        int status;
        QByteArray body;
    } cases[] = {
        {"bytes=0-0", 206, "{"},
        {"bytes=4-7", 206, "\"sit"},
        {"bytes=999999-", 416, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        // Built by hand because fetch has no way to add a Range header.
        QNetworkRequest request{QUrl(QStringLiteral("https://www.example.com/data.json"))};
        request.setRawHeader("Range", c.range);
        std::unique_ptr<QNetworkReply> reply(Net::session()->get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        ASSERT_TRUE(reply->isFinished() || finished.wait(20000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        EXPECT_EQ(reply->readAll(), c.body);
    }
}
