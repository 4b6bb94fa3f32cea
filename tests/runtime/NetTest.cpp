#include "runtime/Net.h"

#include "runtime/Bounded.h"
#include "support/Await.h"
#include "support/LocalHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using test::LocalHttpServer;

TEST(NetHash, GivesTheFirstHalfOfSha256InLowerCaseHex)
{
    const struct {
        QString text;
        QString hash;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223")},
        {QString(), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb924")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Net::hash(c.text), c.hash);
    }
    // Non-ASCII text hashes its UTF-8 bytes.
    EXPECT_EQ(Net::hash(QStringLiteral("é")).size(), 32);
    EXPECT_NE(Net::hash(QStringLiteral("é")), Net::hash(QStringLiteral("e")));
}

TEST(NetOrigin, KeepsSchemeAndHostOnly)
{
    const struct {
        QString address;
        QString origin;
    } cases[] = {
        {QStringLiteral("http://example.com:8080/a/b?c=d#e"), QStringLiteral("http://example.com/")},
        {QStringLiteral("//cdn.example.com/pic.jpg"), QStringLiteral("https://cdn.example.com/")},
        {QStringLiteral("https://user:secret@example.org/x"), QStringLiteral("https://example.org/")},
        {QStringLiteral("word"), QString()},
        {QString(), QString()},
        {QStringLiteral("/just/a/path"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(Net::origin(c.address), c.origin);
    }
}

class NetJson : public ::testing::Test
{
protected:
    LocalHttpServer server;
};

TEST_F(NetJson, ReturnsTheTopLevelObjectAndSendsItsOwnHeaders)
{
    server.answer("/api?q=cats", {200, R"({"total": 3, "items": [1, 2, 3]})"});
    const QJsonObject object = test::await(Net::json(server.base() + "/api?q=cats"));
    EXPECT_EQ(object.value("total").toInt(), 3);

    ASSERT_EQ(server.requests().size(), 1);
    const auto &headers = server.requests().first().headers;
    EXPECT_EQ(headers.value("accept"), "application/json");
    EXPECT_EQ(headers.value("user-agent"), "Mirvo Media/1.0 (Mac picture search app)");
    EXPECT_EQ(headers.value("accept-language"), "en-US,en;q=0.9");
    EXPECT_FALSE(headers.contains("referer"));
}

TEST_F(NetJson, AnyOtherTopLevelValueGivesAnEmptyObject)
{
    const QByteArray bodies[] = {"[1,2]", "\"text\"", "5", "null", "true"};
    int n = 0;
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        const QByteArray path = "/v" + QByteArray::number(n++);
        server.answer(path, {200, body});
        EXPECT_TRUE(test::await(Net::json(server.base() + path)).isEmpty());
    }
}

TEST_F(NetJson, BodiesThatAreNotJsonFailWithTheReadersError)
{
    const QByteArray bodies[] = {"", "<html>", "{\"a\":"};
    int n = 0;
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        const QByteArray path = "/bad" + QByteArray::number(n++);
        server.answer(path, {200, body});
        try {
            test::await(Net::json(server.base() + path));
            ADD_FAILURE() << "no error";
        } catch (const Net::Error &error) {
            EXPECT_EQ(error.kind(), Net::Error::Kind::json);
        }
    }
}

TEST_F(NetJson, StatusOutsideSuccessThrowsFailureWithTheStatus)
{
    for (const int status : {404, 500, 503}) {
        SCOPED_TRACE(status);
        const QByteArray path = "/status" + QByteArray::number(status);
        server.answer(path, {status, "{}"});
        try {
            test::await(Net::json(server.base() + path));
            ADD_FAILURE() << "no error";
        } catch (const Net::Failure &failure) {
            EXPECT_EQ(failure.status(), status);
            EXPECT_EQ(failure.description(), QStringLiteral("the site answered %1").arg(status));
            EXPECT_STREQ(failure.what(), QStringLiteral("the site answered %1").arg(status).toUtf8().constData());
        }
    }
}

TEST_F(NetJson, EscapesBarsAndBlanksOnly)
{
    server.answer("/search?q=red%20car&f=a%7Cb&x=%2F", {200, "{\"ok\":true}"});
    const QJsonObject object = test::await(Net::json(server.base() + "/search?q=red car&f=a|b&x=%2F"));
    EXPECT_TRUE(object.value("ok").toBool());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/search?q=red%20car&f=a%7Cb&x=%2F");
}

TEST_F(NetJson, RefusesAddressesThatAreNotHttpBeforeAnyRequest)
{
    const QString addresses[] = {
        QStringLiteral("ftp://127.0.0.1/file.json"),
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("no address at all"),
        QStringLiteral("//127.0.0.1/x"),
        QStringLiteral("HTTP://127.0.0.1/x"),
        QString(),
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        try {
            test::await(Net::json(address));
            ADD_FAILURE() << "no error";
        } catch (const Net::Error &error) {
            EXPECT_EQ(error.kind(), Net::Error::Kind::badAddress);
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NetJson, TransportFailuresPassThrough)
{
    // A port nobody listens on: the connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    try {
        test::await(Net::json(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
        ADD_FAILURE() << "no error";
    } catch (const Net::Error &error) {
        EXPECT_EQ(error.kind(), Net::Error::Kind::transport);
        EXPECT_EQ(error.code(), QNetworkReply::ConnectionRefusedError);
    }
}

TEST_F(NetJson, WorksFromAnotherThread)
{
    server.answer("/threaded", {200, R"({"from":"worker"})"});
    const QString address = server.base() + "/threaded";
    QString seen;
    QNetworkAccessManager *workerSession = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        workerSession = Net::session();
        seen = test::await(Net::json(address)).value("from").toString();
    }));
    QSignalSpy finished(worker.get(), &QThread::finished);
    worker->start();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(seen, QStringLiteral("worker"));
    EXPECT_NE(workerSession, Net::session());
}

TEST(NetSession, PutsTheBrowserHeadersOnEveryRequestUnlessSet)
{
    LocalHttpServer server;
    server.answer("/a", {200, "x", "text/plain"});
    server.answer("/b", {200, "x", "text/plain"});
    QNetworkAccessManager *session = Net::session();
    EXPECT_EQ(session, Net::session());

    std::unique_ptr<QNetworkReply> plain(session->get(QNetworkRequest(QUrl(server.base() + "/a"))));
    QNetworkRequest own(QUrl(server.base() + "/b"));
    own.setRawHeader("User-Agent", "own agent");
    std::unique_ptr<QNetworkReply> custom(session->get(own));
    QSignalSpy first(plain.get(), &QNetworkReply::finished);
    QSignalSpy second(custom.get(), &QNetworkReply::finished);
    ASSERT_TRUE(first.count() || first.wait(10000));
    ASSERT_TRUE(second.count() || second.wait(10000));

    ASSERT_EQ(server.requests().size(), 2);
    for (const auto &request : server.requests()) {
        EXPECT_EQ(request.headers.value("accept-language"), "en-US,en;q=0.9");
        if (request.target == "/a")
            EXPECT_TRUE(request.headers.value("user-agent").contains("Safari/605.1.15"));
        else
            EXPECT_EQ(request.headers.value("user-agent"), "own agent");
    }
}

class NetFetch : public ::testing::Test
{
protected:
    LocalHttpServer server;
};

TEST_F(NetFetch, AnswersAnyStatusWithItsBodyAndOnlyTheHeadersAskedFor)
{
    server.answer("/list", {429, "[1,2]", "application/json", {{"Link", "<https://a.example/next>; rel=\"next\""},
                                                               {"X-Other", "left out"}}});
    const Net::Reply reply = test::await(Net::fetch(server.base() + "/list", {"link", "Retry-After"}));

    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(reply.body, "[1,2]");
    EXPECT_EQ(reply.headers, (QHash<QByteArray, QByteArray>{{"link", "<https://a.example/next>; rel=\"next\""}}));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().headers.value("accept"), "application/json");
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), "Mirvo Media/1.0 (Mac picture search app)");
}

TEST_F(NetFetch, TheDocumentOfAReplyKeepsJsonsRules)
{
    const struct {
        const char *name;
        Net::Reply reply;
        const char *result; // the compact document, or the failure
    } cases[] = {
        {"a list", {200, "[{\"id\":1}]", {}}, "[{\"id\":1}]"},
        {"an object", {204, "{\"a\":2}", {}}, "{\"a\":2}"},
        {"a bare number", {200, "5", {}}, "null"},
        {"a refusal", {403, "[]", {}}, "the site answered 403"},
        {"no JSON", {200, "<html>", {}}, "json"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString result;
        try {
            const QJsonDocument document = Net::document(c.reply);
            result = document.isNull() ? QStringLiteral("null") : QString::fromUtf8(document.toJson(QJsonDocument::Compact));
        } catch (const Net::Failure &failure) {
            result = failure.description();
        } catch (const Net::Error &error) {
            result = error.kind() == Net::Error::Kind::json ? QStringLiteral("json") : error.description();
        }
        EXPECT_EQ(result, QString::fromLatin1(c.result));
    }
}

TEST_F(NetFetch, ADeadlineCutsARequestStillRunning)
{
    LocalHttpServer::Answer stalled;
    stalled.silent = true;
    server.answer("/held", stalled);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    auto fetching = Net::fetch(server.base() + "/held", {}, deadline);
    // The deadline's timer runs on this thread: held until the server has the request, it can
    // only cut a request that is running, however long the request took to arrive.
    ASSERT_TRUE(server.holdUntilRequested(1, 20000));
    try {
        test::await(std::move(fetching), 20000);
        ADD_FAILURE() << "no error";
    } catch (const Net::Error &error) {
        EXPECT_EQ(error.kind(), Net::Error::Kind::transport);
        EXPECT_EQ(error.code(), QNetworkReply::OperationCanceledError);
    }
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(NetFailureWords, TheSessionsWaysOfNotReachingASiteReadAlike)
{
    const QString unreachable = Net::kUnreachable;
    const struct {
        const char *what;
        QString text;
        QString expected;
    } cases[] = {
        {"session: no such host", Net::transportText(QNetworkReply::HostNotFoundError, "Host x.example not found"), unreachable},
        {"session: refused", Net::transportText(QNetworkReply::ConnectionRefusedError, "Connection refused"), unreachable},
        {"session: a proxy that isn't there", Net::transportText(QNetworkReply::ProxyConnectionRefusedError, "Proxy refused"),
         unreachable},
        {"session: other failures keep Qt's words", Net::transportText(QNetworkReply::SslHandshakeFailedError, "SSL handshake failed"),
         QStringLiteral("SSL handshake failed")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(NetFailureWords, ASiteThatRefusesTheConnectionCouldntBeReached)
{
    QString address;
    {
        LocalHttpServer gone;
        address = gone.base() + "/api";
    }
    try {
        test::await(Net::json(address));
        ADD_FAILURE() << "the fetch went through";
    } catch (const Net::Error &error) {
        EXPECT_EQ(error.description(), Net::kUnreachable);
    }
}

// A site's interface that never stops answering fails at the interface bound instead of
// filling memory.
TEST_F(NetFetch, AnEndlessAnswerFailsAtItsBound)
{
    LocalHttpServer::Answer endless{200, QByteArray(64 * 1024, ' '), "application/json", {}};
    endless.endless = true;
    server.answer("/endless", endless);
    QSignalSpy hungUp(&server, &LocalHttpServer::hungUp);
    try {
        test::await(Net::fetch(server.base() + "/endless"), 60000);
        ADD_FAILURE() << "no error";
    } catch (const Net::Error &error) {
        EXPECT_EQ(error.kind(), Net::Error::Kind::transport);
        EXPECT_EQ(error.description(), "the answer was larger than 32 MiB");
    }
    ASSERT_TRUE(hungUp.size() > 0 || hungUp.wait(20000)) << "the client never let go";
}
