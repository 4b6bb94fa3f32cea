/*
 * Checks how SizeUnit::fileSize learns a picture's size without downloading it. It sends a HEAD
 * first and takes the length declared there; failing that, it sends a GET for the first byte and
 * reads the total from Content-Range, and it answers 0 when neither helps. The tests script a
 * local server's answers by method and path, then compare the size returned with the requests the
 * server recorded. Since a failed HEAD leads to a GET, many of them expect exactly two requests.
 */
#include "runtime/SizeUnit.h"

#include "support/Await.h"
#include "support/LocalHttpServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using test::LocalHttpServer;

namespace {

// The exact User-Agent expected on both the HEAD and the GET.
const QByteArray kSafari =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.4 Safari/605.1.15";

// An answer with no body that still declares a length, as a HEAD answer does. Elsewhere a length
// of -1 stands for declaring none.
LocalHttpServer::Answer headWithLength(qint64 length)
{
    return {200, {}, "image/jpeg", {}, length};
}

LocalHttpServer::Answer stalled()
{
    LocalHttpServer::Answer answer;
    answer.silent = true;
    return answer;
}

// A partial answer whose one-byte body fits the range 0-0. The status can be changed to show that
// the header alone is not enough.
LocalHttpServer::Answer ranged(const QByteArray &contentRange, int status = 206)
{
    return {status, "x", "image/jpeg", {{"Content-Range", contentRange}}};
}

} // namespace

class ByteProbe : public ::testing::Test
{
protected:
    qint64 sizeOf(const QByteArray &path, const QString &referer = {}, std::chrono::milliseconds timeout = 5s)
    {
        return test::await(SizeUnit::fileSize(server.base() + QString::fromLatin1(path), referer, timeout));
    }

    // The methods in order of arrival, which shows whether the GET was needed.
    QList<QByteArray> methods() const
    {
        QList<QByteArray> out;
        for (const auto &request : server.requests())
            out.append(request.method);
        return out;
    }

    // GoogleTest builds a new fixture for each test, so the record of requests starts empty and
    // exact counts hold.
    LocalHttpServer server;
};

TEST_F(ByteProbe, TakesTheLengthAHeadRequestDeclares)
{
    server.answer("HEAD", "/pic.jpg", headWithLength(123456));
    EXPECT_EQ(sizeOf("/pic.jpg"), 123456);
    EXPECT_EQ(methods(), QList<QByteArray>{"HEAD"});
}

TEST_F(ByteProbe, FallsBackToTheTotalOfARangedGet)
{
    // None of these HEAD answers gives a usable length. The 404 declares 100 bytes, but its status
    // rules that out, and a length of 0 counts as unknown; the result must be the GET's 5000.
    const struct {
        const char *name;
        LocalHttpServer::Answer head;
    } cases[] = {
        {"HEAD not allowed", {405, {}, "text/plain", {}, -1}},
        {"HEAD without a length", {200, {}, "image/jpeg", {}, -1}},
        {"HEAD with length 0", headWithLength(0)},
        {"HEAD not found", {404, {}, "text/plain", {}, 100}},
        {"HEAD stalls", stalled()},
    };
    // A path of its own for each case, so one case's answers can't serve another.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = "/fallback" + QByteArray::number(n++) + ".jpg";
        server.answer("HEAD", path, c.head);
        server.answer("GET", path, ranged("bytes 0-0/5000"));
        const qsizetype before = server.requests().size();
        // The short time-out keeps the stalled HEAD brief, and the GET must still be sent and
        // answered after it.
        EXPECT_EQ(sizeOf(path, {}, 500ms), 5000);
        ASSERT_EQ(server.requests().size(), before + 2);
        const auto &get = server.requests().last();
        EXPECT_EQ(server.requests().at(before).method, "HEAD");
        EXPECT_EQ(get.method, "GET");
        EXPECT_EQ(get.target, path);
        EXPECT_EQ(get.headers.value("range"), "bytes=0-0");
    }
}

TEST_F(ByteProbe, AnswersZeroWithoutAUsableRangeAnswer)
{
    // Only a 206 with a readable total counts. The 200, 404 and 416 rows all carry 5000 in the
    // header and still give 0. From "bytes 0-0/12ab" the last piece is 12ab, which is no number,
    // so that gives 0 as well.
    const struct {
        const char *name;
        LocalHttpServer::Answer get;
    } cases[] = {
        {"whole picture with 200", {200, QByteArray(20000, 'x'), "image/jpeg", {{"Content-Range", "bytes 0-0/5000"}}}},
        {"unknown total", ranged("bytes 0-0/*")},
        {"total that does not read", ranged("bytes 0-0/12ab")},
        {"no slash", ranged("bytes")},
        {"only slashes", ranged("//")},
        {"no Content-Range", {206, "x", "image/jpeg", {}}},
        {"not found", ranged("bytes 0-0/5000", 404)},
        {"range not satisfiable", ranged("bytes */5000", 416)},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = "/nosize" + QByteArray::number(n++) + ".jpg";
        server.answer("HEAD", path, {405, {}, "text/plain", {}, -1});
        server.answer("GET", path, c.get);
        const qsizetype before = server.requests().size();
        EXPECT_EQ(sizeOf(path), 0);
        EXPECT_EQ(server.requests().size(), before + 2);
    }
    // "bytes 0-0/5000/" still reads its last non-empty piece.
    server.answer("HEAD", "/trailing.jpg", {405, {}, "text/plain", {}, -1});
    server.answer("GET", "/trailing.jpg", ranged("bytes 0-0/5000/"));
    EXPECT_EQ(sizeOf("/trailing.jpg"), 5000);
}

TEST_F(ByteProbe, GivesUpOnAServerThatNeverAnswers)
{
    // Registered without a method, so the HEAD and the GET both stall. Each has to time out before
    // 0 comes back.
    server.answer("/stalled.jpg", stalled());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(sizeOf("/stalled.jpg", {}, 300ms), 0);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(methods(), (QList<QByteArray>{"HEAD", "GET"}));
}

// The total comes with the headers: a server that answers the range and then sends without
// end (at once or a little at a time) is let go as soon as they are in.
TEST_F(ByteProbe, TakesTheTotalFromTheHeadersOfAnEndlessRangedAnswer)
{
    LocalHttpServer::Answer fast = ranged("bytes 0-0/7000");
    fast.endless = true;
    LocalHttpServer::Answer dripping = fast;
    dripping.trickle = 16;
    const struct {
        const char *name;
        LocalHttpServer::Answer get;
    } cases[] = {{"endless", fast}, {"dripping", dripping}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = "/endless" + QByteArray::number(n++) + ".jpg";
        server.answer("HEAD", path, {405, {}, "text/plain", {}, -1});
        server.answer("GET", path, c.get);
        // The spy is set up before the request, as the hang-up can come while the size is still
        // being awaited.
        QSignalSpy hungUp(&server, &LocalHttpServer::hungUp);
        QElapsedTimer clock;
        clock.start();
        // With a 20-second time-out, a client that waited for the body to end would overrun the
        // 10-second check below.
        EXPECT_EQ(test::await(SizeUnit::fileSize(server.base() + QString::fromLatin1(path), {}, 20s), 30'000), 7000);
        EXPECT_LT(clock.elapsed(), 10'000) << "long before the time-out";
        // wait() only notices new signals, so a hang-up already recorded is looked for first.
        ASSERT_TRUE(hungUp.size() > 0 || hungUp.wait(20'000)) << "the client never let go";
    }
}

TEST_F(ByteProbe, WaitsEightSecondsByDefault)
{
    EXPECT_EQ(SizeUnit::kTimeout, 8s);
}

TEST_F(ByteProbe, SendsTheBrowserAgentAndAWebRefererOnly)
{
    // Refusing the HEAD forces the GET, so each referer is checked on both requests.
    server.answer("HEAD", "/agent.jpg", {405, {}, "text/plain", {}, -1});
    server.answer("GET", "/agent.jpg", ranged("bytes 0-0/10"));
    const struct {
        const char *referer;
        const char *sent; // nullptr: no Referer header
    } cases[] = {
        {"https://pages.example/post?id=1", "https://pages.example/post?id=1"},
        {"http://pages.example/", "http://pages.example/"},
        {"", nullptr},
        {"ftp://pages.example/", nullptr},
        {"about:blank", nullptr},
        // A line break can't start a header of its own.
        {"https://pages.example/a\r\nX-Injected: 1", "https://pages.example/a%0D%0AX-Injected:%201"},
    };
    // In the last row the carriage return and line feed become %0D%0A and the space %20, so the
    // whole text stays inside one Referer value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.referer);
        const qsizetype before = server.requests().size();
        EXPECT_EQ(sizeOf("/agent.jpg", QString::fromUtf8(c.referer)), 10);
        ASSERT_EQ(server.requests().size(), before + 2);
        for (qsizetype i = before; i < before + 2; ++i) {
            const auto &headers = server.requests().at(i).headers;
            EXPECT_EQ(headers.value("user-agent"), kSafari);
            EXPECT_FALSE(headers.contains("x-injected"));
            EXPECT_EQ(headers.contains("referer"), c.sent != nullptr);
            if (c.sent)
                EXPECT_EQ(headers.value("referer"), c.sent);
            // The plain session: none of the picture session's browser language.
            EXPECT_NE(headers.value("accept-language"), "en-US,en;q=0.9");
        }
        // Range belongs to the GET alone; the HEAD asks about the whole file.
        EXPECT_FALSE(server.requests().at(before).headers.contains("range"));
    }
}

TEST_F(ByteProbe, FollowsRedirectsToWebAddressesOnly)
{
    // A 307 keeps the method, so the redirected request is still a HEAD and finds the length 777.
    server.answer("HEAD", "/moved.jpg", {307, {}, "text/plain", {{"Location", (server.base() + "/pic.jpg").toLatin1()}}, -1});
    server.answer("HEAD", "/pic.jpg", headWithLength(777));
    EXPECT_EQ(sizeOf("/moved.jpg"), 777);

    // Answers both methods. The redirect to a file: address is not followed, so the HEAD fails,
    // the GET is tried at the same address and fails too, and the result is 0.
    server.answer("/elsewhere.jpg", {307, {}, "text/plain", {{"Location", "file:///etc/passwd"}}, -1});
    const qsizetype before = server.requests().size();
    EXPECT_EQ(sizeOf("/elsewhere.jpg"), 0);
    ASSERT_EQ(server.requests().size(), before + 2);
    EXPECT_EQ(server.requests().at(before).target, "/elsewhere.jpg");
    EXPECT_EQ(server.requests().at(before + 1).target, "/elsewhere.jpg");
}

// Addresses with another scheme, no scheme or no host give the same 0 as a failed probe, and
// nothing is sent to the server.
TEST_F(ByteProbe, AsksOnlyHttpAndHttpsAddresses)
{
    const QString addresses[] = {
        QString(),
        QStringLiteral("not an address"),
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("data:image/png;base64,AAAA"),
        QStringLiteral("ftp://127.0.0.1/pic.jpg"),
        QStringLiteral("http:///no-host.jpg"),
    };
    for (const QString &address : addresses)
        EXPECT_EQ(test::await(SizeUnit::fileSize(address, {})), 0) << address.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ByteProbe, AnswersZeroWhenNobodyListens)
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the listener then leaves a port number
    // where a connection should be refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    EXPECT_EQ(test::await(SizeUnit::fileSize(QStringLiteral("http://127.0.0.1:%1/pic.jpg").arg(port), {})), 0);
}
