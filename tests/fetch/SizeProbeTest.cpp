/*
 * Runs SizeProbe against a local HTTP server and checks what one request for the first bytes of a
 * picture teaches a Hit: width, height, total byte count and format. A test typically sets the
 * server's answer, makes a Hit whose full address leads there, awaits the probe and compares the
 * outcome with a Learned value. The counts of running and waiting probes are shared between tests,
 * so a slot left taken would upset later ones too.
 */
#include "fetch/SizeProbe.h"

#include "fetch/TestPictures.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/Await.h"
#include "support/LocalHttpServer.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using test::LocalHttpServer;

namespace {

QByteArray png(int width, int height)
{
    return test::encoded(test::solid(width, height, Qt::darkCyan), "png");
}

// Zero for width and height means that the size isn't known yet. The page address is set because
// the probe is expected to send it as the referer.
std::unique_ptr<Hit> hitAt(const QString &full, qint64 width = 0, qint64 height = 0)
{
    RawHit raw;
    raw.full = full;
    raw.page = QStringLiteral("https://pages.example.com/p");
    raw.width = width;
    raw.height = height;
    return std::make_unique<Hit>(1, raw);
}

// Bundles the four facts so that one comparison covers them; GoogleTest finds PrintTo by
// argument-dependent lookup and prints a mismatch readably.
struct Learned {
    qint64 width, height, bytes;
    QString format;
    friend bool operator==(const Learned &, const Learned &) = default;
    friend void PrintTo(const Learned &l, std::ostream *out)
    {
        *out << l.width << "x" << l.height << " " << l.bytes << " bytes " << l.format.toStdString();
    }
};

Learned learned(const Hit &hit)
{
    return {hit.width(), hit.height(), hit.bytes(), hit.format()};
}

} // namespace

// The number after the slash comes first, so a 200 with bytes 0-9/10 gives 10 and not 5000.
// Without it a 206 gives 0, as its length is that of the part alone. A 200 then gives its length,
// or the bytes received when the length is zero or negative.
TEST(SizeProbe, TotalComesFromContentRangeElseAFullAnswersLength)
{
    const struct {
        int status;
        QByteArray range;
        qint64 length, received, expected;
    } cases[] = {
        {206, "bytes 0-262143/1048576", -1, 262144, 1048576},
        {206, "bytes 0-99/ 2048 ", 100, 100, 2048},
        {206, "bytes 0-99/*", 100, 100, 0},
        {206, "bytes 0-99/+77", 100, 100, 77},
        {206, "bytes 0-99/x12", 100, 100, 0},
        {206, "", 100, 100, 0},
        {200, "", 5000, 262144, 5000},
        {200, "", 0, 321, 321},
        {200, "", -1, 321, 321},
        {200, "bytes 0-9/10", 5000, 10, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SizeProbe::total(c.status, c.range, c.length, c.received), c.expected) << c.status << " " << c.range.constData();
}

// A refusal or an HTML type leaves the hit untouched even if the body is a valid PNG. An
// unreadable body still yields its byte count, and a known 1200 × 800, larger in area than 640 ×
// 480, stays while bytes and format are filled in.
TEST(SizeProbe, LearnsSizeBytesAndFormatFromTheFirstBytes)
{
    const QByteArray picture = png(640, 480);
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="150"></svg>)";
    const QByteArray svgBox = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 90 60"></svg>)";
    const struct {
        const char *name;
        LocalHttpServer::Answer answer;
        qint64 width, height; // what the engine reported
        Learned expected;
    } cases[] = {
        {"range honoured", {206, picture, "image/png", {{"Content-Range", "bytes 0-262143/1048576"}}}, 0, 0, {640, 480, 1048576, "png"}},
        {"range ignored, length given", {200, picture, "image/png", {}}, 0, 0, {640, 480, picture.size(), "png"}},
        {"range ignored, no length", {200, picture, "image/png", {}, -1}, 0, 0, {640, 480, picture.size(), "png"}},
        {"asterisk total", {206, picture, "image/png", {{"Content-Range", "bytes 0-99/*"}}}, 0, 0, {640, 480, 0, "png"}},
        {"a larger known size stays", {200, picture, "image/png", {}}, 1200, 800, {1200, 800, picture.size(), "png"}},
        {"svg by its tag", {200, svg, "image/svg+xml", {}}, 0, 0, {300, 150, svg.size(), "svg"}},
        {"svg by its viewBox", {200, svgBox, "image/svg+xml", {}}, 0, 0, {90, 60, svgBox.size(), "svg"}},
        {"an unreadable body still gives the byte size", {206, "not a picture", "image/png", {{"Content-Range", "bytes 0-12/4096"}}}, 0, 0, {0, 0, 4096, ""}},
        {"html is a page", {200, picture, "text/html; charset=utf-8", {}}, 0, 0, {0, 0, 0, ""}},
        {"HTML in capitals is a page", {200, picture, "Text/HTML", {}}, 0, 0, {0, 0, 0, ""}},
        {"a refusal", {403, picture, "image/png", {}}, 0, 0, {0, 0, 0, ""}},
        {"not found", {404, "gone", "text/plain", {}}, 0, 0, {0, 0, 0, ""}},
    };
    for (const auto &c : cases) {
        // A new server for each case, so the request count starts at zero.
        LocalHttpServer server;
        server.answer("/picture", c.answer);
        const auto hit = hitAt(server.base() + "/picture", c.width, c.height);
        test::await(SizeProbe::probe(hit.get()));
        EXPECT_EQ(learned(*hit), c.expected) << c.name;
        ASSERT_EQ(server.requests().size(), 1) << c.name;
        const auto &request = server.requests().front();
        EXPECT_EQ(request.method, "GET") << c.name;
        // Both ends are included: 0 to 262143 is 262,144 bytes.
        EXPECT_EQ(request.headers.value("range"), "bytes=0-262143") << c.name;
        EXPECT_EQ(request.headers.value("referer"), "https://pages.example.com/p") << c.name;
    }
    EXPECT_EQ(SizeProbe::running(), 0);
}

// 300 × 400 and 400 × 300 both cover 120,000 pixels. Only a larger known area is kept, so the
// equal one gives way to the measured size.
TEST(SizeProbe, EqualAreaIsWrittenAgain)
{
    LocalHttpServer server;
    server.answer("/picture", {200, png(400, 300), "image/png", {}});
    const auto hit = hitAt(server.base() + "/picture", 300, 400);
    test::await(SizeProbe::probe(hit.get()));
    EXPECT_EQ(hit->width(), 400);
    EXPECT_EQ(hit->height(), 300);
}

// A server that ignores the range and never stops sending: the probe keeps the first bytes it
// needs and lets go there, whether or not the server declared a length.
TEST(SizeProbe, AnEndlessAnswerToTheRangeIsReadOnlyForItsFirstBytes)
{
    const QByteArray picture = png(640, 480);
    const struct {
        const char *name;
        // Without a declared length the total stays 0, since the bytes read before letting go say
        // nothing about the whole. The declared one doesn't fit in 32 bits.
        std::optional<qint64> declared;
        qint64 bytes;
    } cases[] = {
        {"no length declared", std::nullopt, 0},
        {"a length declared", 10'000'000'000, 10'000'000'000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        LocalHttpServer::Answer endless{200, picture, "image/png", {}};
        endless.endless = true;
        endless.length = c.declared;
        server.answer("/endless.png", endless);
        // Must listen before the probe starts, as the hang-up may come while the probe is awaited.
        QSignalSpy hungUp(&server, &LocalHttpServer::hungUp);
        const auto hit = hitAt(server.base() + "/endless.png");
        test::await(SizeProbe::probe(hit.get()), 20'000);
        EXPECT_EQ(learned(*hit), (Learned{640, 480, c.bytes, "png"}));
        // wait sees only later signals, so those already recorded are checked first.
        ASSERT_TRUE(hungUp.size() > 0 || hungUp.wait(20'000)) << "the probe never let go";
        EXPECT_GT(hungUp.first().at(1).toLongLong(), SizeProbe::kFirstBytes);
        EXPECT_EQ(SizeProbe::running(), 0);
    }
}

// Neither address can be asked over HTTP; the task must still finish, with the hit unchanged.
TEST(SizeProbe, EmptyAndDataAddressesSendNothing)
{
    LocalHttpServer server;
    for (const QString &full : {QString(), QStringLiteral("data:image/png;base64,iVBORw0KGgo=")}) {
        const auto hit = hitAt(full);
        test::await(SizeProbe::probe(hit.get()));
        EXPECT_EQ(learned(*hit), (Learned{0, 0, 0, ""}));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(SizeProbe, AFailedConnectionLeavesTheSizeUnknown)
{
    auto server = std::make_unique<LocalHttpServer>();
    // Copied while the server exists, since base can't be called after the reset.
    const QString address = server->base() + "/picture";
    server.reset(); // nobody listens there any more
    const auto hit = hitAt(address);
    test::await(SizeProbe::probe(hit.get()));
    EXPECT_EQ(learned(*hit), (Learned{0, 0, 0, ""}));
    EXPECT_EQ(SizeProbe::running(), 0);
}

TEST(SizeProbe, AtMostSixAreInFlightAndTheRestWaitTheirTurn)
{
    auto server = std::make_unique<LocalHttpServer>();
    // Each Hit has its own allocation, so the pointers given to the probes stay valid while the
    // vector grows.
    std::vector<std::unique_ptr<Hit>> hits;
    std::vector<QCoro::Task<>> probes;
    for (int i = 0; i < 8; ++i) {
        const QByteArray path = "/stall" + QByteArray::number(i);
        LocalHttpServer::Answer stalled;
        stalled.silent = true;
        server->answer(path, stalled);
        hits.push_back(hitAt(server->base() + QString::fromLatin1(path)));
        probes.push_back(SizeProbe::probe(hits.back().get()));
    }
    // Nothing has been awaited yet: the probes claim their slots as soon as they are called, and 8
    // − 6 = 2 queue up.
    EXPECT_EQ(SizeProbe::running(), 6);
    EXPECT_EQ(SizeProbe::waiting(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->requests().size() == 6; }, 10'000));
    // Six requests have arrived, yet the queue hasn't moved, because an unanswered probe keeps its
    // slot.
    EXPECT_EQ(SizeProbe::waiting(), 2);

    // Closing the server fails the six; the two waiting then get their turn and fail too.
    server.reset();
    for (auto &probe : probes)
        test::await(std::move(probe), 10'000);
    EXPECT_EQ(SizeProbe::running(), 0);
    EXPECT_EQ(SizeProbe::waiting(), 0);
    for (const auto &hit : hits)
        EXPECT_EQ(learned(*hit), (Learned{0, 0, 0, ""}));
}
