/*
 * Checks the parts of Downloads that talk to the network: request builds a request, get sends one
 * within its bounds, fetch goes through the referers and judges the body, and thumbData looks for
 * a thumbnail in the address itself, on disk and then on the network. Google Test makes a new
 * fixture for each test, so the server starts with an empty log and request counts can be compared
 * directly. The thumbnail folder isn't part of the fixture, so the tests that use it keep to paths
 * of their own.
 */
#include "fetch/Downloads.h"

#include "fetch/TestPictures.h"
#include "fetch/Thumbs.h"
#include "platform/Paths.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "runtime/RawHit.h"
#include "support/Await.h"
#include "support/LocalHttpServer.h"
#include "support/PipeWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using test::LocalHttpServer;

namespace {
// Stands for a header that wasn't sent, which keeps it apart from one sent empty.
const QByteArray kNone = "(none)";

QByteArray refererOf(const LocalHttpServer::Request &request)
{
    return request.headers.value("referer", kNone);
}

// One entry for each request, in the order of the log, so comparing the list checks the number of
// tries along with their referers.
QList<QByteArray> referers(const LocalHttpServer &server)
{
    QList<QByteArray> sent;
    for (const auto &request : server.requests())
        sent << refererOf(request);
    return sent;
}

// Encoded once on first use, so the bytes served and the bytes expected are the same.
QByteArray png()
{
    static const QByteArray bytes = test::encoded(test::textured(30, 20), "png");
    return bytes;
}

QString dataAddress(const QByteArray &bytes, const QString &type = QStringLiteral("image/png"))
{
    return QStringLiteral("data:%1;base64,%2").arg(type, QString::fromLatin1(bytes.toBase64()));
}

// The type is only what the server claims. Tests pass one that contradicts the body to show which
// of the two is believed.
LocalHttpServer::Answer picture(const QByteArray &body = png(), const QByteArray &type = "image/png")
{
    return {200, body, type, {}};
}

LocalHttpServer::Answer status(int code)
{
    return {code, "no", "text/plain", {}};
}
} // namespace

TEST(FetchRequest, CarriesTheAcceptValueItsTimeOutAndOnlyHttpReferers)
{
    const struct {
        QString referer;
        QByteArray header;
    } cases[] = {
        {QStringLiteral("https://page.example/cats"), "https://page.example/cats"},
        {QStringLiteral("http://page.example/"), "http://page.example/"},
        {QString(), kNone},
        {QStringLiteral("about:blank"), kNone},
        {QStringLiteral("ftp://page.example/"), kNone},
        {QStringLiteral("HTTP://page.example/"), kNone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.referer.toStdString());
        const auto request = Downloads::request(QStringLiteral("https://cdn.example/a.jpg"), c.referer, 1234);
        ASSERT_TRUE(request);
        // Spelled out rather than taken from kPictureAccept, so that a change to the constant
        // shows up here.
        EXPECT_EQ(request->rawHeader("Accept"), "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8");
        EXPECT_EQ(request->transferTimeout(), 1234);
        // rawHeader gives an empty value for a header that isn't there, so its presence is asked
        // for first.
        EXPECT_EQ(request->hasRawHeader("Referer") ? request->rawHeader("Referer") : kNone, c.header);
    }
}

TEST(FetchRequest, EscapesBarsAndBlanksAndRefusesOtherSchemes)
{
    const auto request = Downloads::request(QStringLiteral("https://cdn.example/a b|c.jpg?q=x y"), QString(), 1000);
    ASSERT_TRUE(request);
    // Blanks and bars are escaped in the path as well as in the query: "a b|c.jpg?q=x y" becomes
    // "a%20b%7Cc.jpg?q=x%20y".
    EXPECT_EQ(request->url().toString(QUrl::FullyEncoded), QStringLiteral("https://cdn.example/a%20b%7Cc.jpg?q=x%20y"));

    // Here too the scheme must be lower case, and an address without one is refused. Data
    // addresses get no request either: fetch decodes them itself.
    for (const char *address : {"ftp://cdn.example/a.jpg", "file:///etc/passwd", "data:image/png;base64,AAAA",
                                "javascript:alert(1)", "HTTP://cdn.example/a.jpg", "cdn.example/a.jpg", ""}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(Downloads::request(QString::fromLatin1(address), QString(), 1000));
    }
}

class FetchPicture : public ::testing::Test
{
protected:
    QString address(const QByteArray &path) const { return server.base() + QString::fromLatin1(path); }
    // Scheme, host and a slash. The server's port is not part of the origin that fetch sends as a
    // referer.
    QString origin() const { return QStringLiteral("http://127.0.0.1/"); }

    LocalHttpServer server;
};

TEST_F(FetchPicture, GivesTheBytesTheirFormatAndTheAddressAsGiven)
{
    server.answer("/pics/a%20b%7Cc.png", picture());
    const QString given = address("/pics/a b|c.png");
    const auto got = test::await(Downloads::fetch(given, QStringLiteral("https://page.example/")));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->data, png());
    EXPECT_EQ(got->format, QStringLiteral("png"));
    // The result carries the address as the caller wrote it, with its blank and bar, while the
    // request below shows the escaped form. Callers can therefore go on using their own text as
    // the key.
    EXPECT_EQ(got->address, given);

    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/pics/a%20b%7Cc.png");
    EXPECT_EQ(request.headers.value("accept"), Downloads::kPictureAccept);
    EXPECT_EQ(refererOf(request), "https://page.example/");
    EXPECT_TRUE(request.headers.value("user-agent").contains("Safari"));
}

// The order is the given referer, the origin, then none, and a value equal to the given one isn't
// tried twice. With an empty referer the first try already goes without a header, which leaves two
// tries, and so does a referer that is the origin itself. The comparison is with the text given,
// not the header sent, which is why about:blank still makes three.
TEST_F(FetchPicture, TriesTheRefererTheOriginAndNoRefererWhileRefused)
{
    server.answer("/refused.jpg", status(403));
    const struct {
        QString referer;
        QList<QByteArray> sent;
    } cases[] = {
        {QStringLiteral("https://page.example/x"), {"https://page.example/x", "http://127.0.0.1/", kNone}},
        {QString(), {kNone, "http://127.0.0.1/"}},
        {QStringLiteral("http://127.0.0.1/"), {"http://127.0.0.1/", kNone}},
        // Not an http referer: the first try goes without a header, like the last one.
        {QStringLiteral("about:blank"), {kNone, "http://127.0.0.1/", kNone}},
    };
    // All cases share one server, so this marks where the log ended before the current case.
    qsizetype seen = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.referer.toStdString());
        EXPECT_FALSE(test::await(Downloads::fetch(address("/refused.jpg"), c.referer)));
        EXPECT_EQ(referers(server).mid(seen), c.sent);
        seen = server.requests().size();
    }
}

TEST_F(FetchPicture, OnlyRefusalsMoveOnToTheNextReferer)
{
    const struct {
        int status;
        // Three requests mean that every referer was tried. One means that the status ended the
        // fetch, since another referer wouldn't change the answer.
        qsizetype requests;
    } cases[] = {{401, 3}, {403, 3}, {406, 3}, {429, 3}, {404, 1}, {410, 1}, {500, 1}, {503, 1}, {301, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const QByteArray path = "/status" + QByteArray::number(c.status);
        server.answer(path, status(c.status));
        const qsizetype before = server.requests().size();
        EXPECT_FALSE(test::await(Downloads::fetch(address(path), QStringLiteral("https://page.example/"))));
        EXPECT_EQ(server.requests().size() - before, c.requests);
    }
}

TEST_F(FetchPicture, SucceedsWithTheOriginAfterARefusal)
{
    server.respond("/hotlink.png", [this](const LocalHttpServer::Request &request) {
        return refererOf(request) == origin().toUtf8() ? picture() : status(403);
    });
    const auto got = test::await(Downloads::fetch(address("/hotlink.png"), QStringLiteral("https://elsewhere.example/")));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->format, QStringLiteral("png"));
    // Two entries and not three: the try without a referer is skipped once the origin has brought
    // a picture.
    EXPECT_EQ(referers(server), (QList<QByteArray>{"https://elsewhere.example/", "http://127.0.0.1/"}));
}

// The declared type counts for nothing in either direction. HTML sent as image/jpeg is turned
// down, and a jpeg sent as text/html is accepted. The page also ends the fetch after one request,
// although the origin and the empty referer were still to come.
TEST_F(FetchPicture, TheBodyDecidesAndAPageEndsTheFetchAtOnce)
{
    server.answer("/page", picture(QByteArray("<html><body>Not here</body></html>"), "image/jpeg"));
    EXPECT_FALSE(test::await(Downloads::fetch(address("/page"), QStringLiteral("https://page.example/"))));
    EXPECT_EQ(server.requests().size(), 1);

    server.answer("/logo", picture("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"));
    const auto svg = test::await(Downloads::fetch(address("/logo"), QString()));
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->format, QStringLiteral("svg"));

    server.answer("/mislabelled", picture(test::encoded(test::textured(8, 8), "jpeg"), "text/html"));
    const auto jpeg = test::await(Downloads::fetch(address("/mislabelled"), QString()));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->format, QStringLiteral("jpeg"));
}

TEST_F(FetchPicture, DecodesDataAddressesWithoutARequest)
{
    const QByteArray svg = "<svg width=\"4\" height=\"4\"/>";
    const struct {
        const char *what;
        QString address;
        // No value means that fetch must give nothing at all.
        std::optional<QString> format;
    } cases[] = {
        {"base 64", dataAddress(png()), QStringLiteral("png")},
        {"percent escapes", QStringLiteral("data:image/svg+xml,%3Csvg%20width=%224%22%20height=%224%22/%3E"), QStringLiteral("svg")},
        {"base 64 with a blank in it", dataAddress(png()).insert(40, u' '), std::nullopt},
        {"base 64 with a stray letter", dataAddress(png()) + u'!', std::nullopt},
        {"a bad percent escape", QStringLiteral("data:image/svg+xml,%3Csvg%zz"), std::nullopt},
        {"no comma", QStringLiteral("data:image/png;base64"), std::nullopt},
        {"no picture", QStringLiteral("data:text/plain,hello"), std::nullopt},
    };
    // Decoding is strict: a single blank or stray letter spoils the whole address instead of being
    // skipped. The prefix "data:image/png;base64," is 22 characters long, so the blank put in at
    // 40 lands inside the encoded bytes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = test::await(Downloads::fetch(c.address, QStringLiteral("https://page.example/")));
        ASSERT_EQ(got.has_value(), c.format.has_value());
        if (got) {
            EXPECT_EQ(got->format, *c.format);
            EXPECT_EQ(got->address, c.address);
        }
    }
    // dataBytes only decodes, so it needs no media type before the comma: %3C gives "<", %20 a
    // blank and %22 a quote.
    EXPECT_EQ(Downloads::dataBytes(QStringLiteral("data:,%3Csvg%20width=%224%22%20height=%224%22/%3E")), svg);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FetchPicture, OtherSchemesAndTransportFailuresGiveNothing)
{
    // Uses the server's own port, so a request sent there in spite of the scheme would show up in
    // its log.
    const QString ftp = QStringLiteral("ftp://127.0.0.1:%1/a.png").arg(QUrl(server.base()).port());
    EXPECT_FALSE(test::await(Downloads::fetch(ftp, QStringLiteral("https://page.example/"))));
    EXPECT_TRUE(server.requests().isEmpty());

    // Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, and
    // the connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    EXPECT_FALSE(test::await(Downloads::fetch(QStringLiteral("http://127.0.0.1:%1/a.png").arg(port), QString())));
}

TEST_F(FetchPicture, ARequestThatGetsNoAnswerEndsAtItsTimeOut)
{
    LocalHttpServer::Answer stalled;
    stalled.silent = true;
    server.answer("/stalled.png", stalled);
    QElapsedTimer clock;
    clock.start();
    // The time-out is 300 ms. The 10 seconds allowed below are only a loose ceiling for a busy
    // machine, well short of waiting forever.
    const Downloads::Answer answer = test::await(Downloads::get(address("/stalled.png"), QString(), 300, Bounded::kPicture));
    EXPECT_FALSE(answer.http);
    EXPECT_FALSE(answer.ok());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(server.requests().size(), 1);
}

// Every picture body has a bound in bytes and in time: an answer that never ends, fast or
// slow, or that declares more than the bound, ends there and gives no answer.
TEST_F(FetchPicture, AnAnswerPastItsBoundInBytesOrTimeEndsThereAndGivesNothing)
{
    using namespace std::chrono_literals;
    // 64 KiB and 1.5 seconds, far below the 60 seconds given to get as the request's own time-out,
    // so it has to be the bound that ends these answers.
    const Bounded::Limit bound{64 * 1024, 1500ms, false};
    LocalHttpServer::Answer fast = picture();
    fast.endless = true;
    LocalHttpServer::Answer slow = picture();
    slow.endless = true;
    slow.trickle = 16;
    LocalHttpServer::Answer declared = picture();
    // The body is the small picture and fits easily. Only the declared length, ten billion bytes
    // against 65,536, goes past the bound.
    declared.length = 10'000'000'000;
    const struct {
        const char *name;
        LocalHttpServer::Answer answer;
    } cases[] = {{"endless", fast}, {"dripping", slow}, {"declaring too much", declared}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/big.png", c.answer);
        // Made before the request goes out, so a hang-up that comes early is still counted.
        QSignalSpy hungUp(&server, &LocalHttpServer::hungUp);
        QElapsedTimer clock;
        clock.start();
        const Downloads::Answer answer = test::await(Downloads::get(address("/big.png"), QString(), 60'000, bound), 30'000);
        EXPECT_FALSE(answer.http);
        EXPECT_TRUE(answer.body.isEmpty());
        EXPECT_LT(clock.elapsed(), 20'000);
        if (c.answer.endless) {
            // The signal may have come already, and wait would then sit there for another one, so
            // the count is looked at first. Only the endless answers are checked, since they stop
            // just when the client closes the connection.
            ASSERT_TRUE(hungUp.size() > 0 || hungUp.wait(20'000)) << "the client never let go";
        }
    }
    // Within its bound the same answer is whole.
    server.answer("/small.png", picture());
    EXPECT_EQ(test::await(Downloads::get(address("/small.png"), QString(), 60'000, bound)).body, png());
}

class FetchThumbData : public FetchPicture
{
};

// Unlike fetch, thumbData doesn't judge the body and doesn't go on to other referers: HTML comes
// back unchanged, and a 403 costs one request. It doesn't store what it downloaded either, so no
// file may appear under the hash of the address.
TEST_F(FetchThumbData, SendsOneRequestWithThePageAsRefererAndKeepsNothing)
{
    const QByteArray page = "<html>not a picture, handed back all the same</html>";
    server.answer("/t1.jpg", picture(page, "text/html"));
    const QString thumb = address("/t1.jpg");
    const auto bytes = test::await(Downloads::thumbData(thumb, QStringLiteral("https://page.example/p")));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, page);
    EXPECT_EQ(referers(server), QList<QByteArray>{"https://page.example/p"});
    EXPECT_FALSE(QFile::exists(QDir(Paths::thumbs()).filePath(Net::hash(thumb))));

    server.answer("/t2.jpg", status(403));
    EXPECT_FALSE(test::await(Downloads::thumbData(address("/t2.jpg"), QStringLiteral("https://page.example/p"))));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(FetchThumbData, ReadsTheDiskCacheWithoutARequest)
{
    const QString thumb = address("/cached-by-hand.jpg");
    // A cached thumbnail is named by the hash of its address alone, with no extension.
    QFile file(QDir(Paths::thumbs()).filePath(Net::hash(thumb)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept bytes");
    // Closed before the read, so that the buffered bytes have reached the disk.
    file.close();
    EXPECT_EQ(test::await(Downloads::thumbData(thumb, QString())), QByteArray("kept bytes"));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The cache folder is ours, but a pipe can stand where a cached file was: it is no cached
// file, and the thumbnail comes from the network without the pipe holding anyone.
TEST_F(FetchThumbData, APipeInPlaceOfTheCacheFileIsPassedOverForTheNetwork)
{
    server.answer("/piped.png", picture());
    const QString thumb = address("/piped.png");
    const QString cached = QDir(Paths::thumbs()).filePath(Net::hash(thumb));
    ASSERT_TRUE(QDir().mkpath(Paths::thumbs()));
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. The cache lookup must therefore find out that this isn't a regular file without
    // opening it that way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cached).constData(), 0600), 0);
    {
        const test::PipeWatch pipe(cached);
        EXPECT_EQ(test::await(Downloads::thumbData(thumb, QString()), 20000), png());
        EXPECT_EQ(pipe.readers(), 0) << "the pipe held the main thread";
    }
    EXPECT_EQ(server.requests().size(), 1);
    // Takes the pipe away again so that it isn't left in the cache folder.
    QFile::remove(cached);
}

TEST_F(FetchThumbData, AThumbnailShownInATileIsReadFromDiskLater)
{
    server.answer("/tile.png", picture());
    RawHit raw;
    raw.thumb = address("/tile.png");
    raw.page = QStringLiteral("https://page.example/result");
    const Hit hit(1, raw);

    // Thumbs downloads the picture and stores it, and thumbData then finds it on disk. This works
    // only while both derive the same file name from the address, and the request count of 1 would
    // become 2 if they drifted apart.
    EXPECT_FALSE(test::await(Thumbs::shared().image(hit.thumb, hit.page)).isNull());
    EXPECT_EQ(test::await(Downloads::thumbData(hit)), png());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(FetchThumbData, DecodesDataThumbnails)
{
    EXPECT_EQ(test::await(Downloads::thumbData(dataAddress(png()), QString())), png());
    // The @ sign isn't in the base 64 alphabet, so nothing is decoded. An empty address gives
    // nothing as well, and neither leads to a request.
    EXPECT_FALSE(test::await(Downloads::thumbData(QStringLiteral("data:image/png;base64,@@@@"), QString())));
    EXPECT_FALSE(test::await(Downloads::thumbData(QString(), QString())));
    EXPECT_TRUE(server.requests().isEmpty());
}
