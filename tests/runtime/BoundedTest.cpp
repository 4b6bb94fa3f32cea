/*
 * Checks how Bounded::read ends an HTTP answer, against a local server that sends without end, in
 * drips or in full. Each row pairs a target with a byte limit, a deadline and whether the first
 * bytes are enough, then states how much is kept and whether the body was cut or late. The answers
 * must be registered before the loop makes its requests.
 */
#include "runtime/Bounded.h"

#include "runtime/Net.h"
#include "support/Await.h"
#include "support/LocalHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include <memory>

using test::LocalHttpServer;

// What a bounded read keeps: the first bytes when only they are wanted, nothing more than the
// bound in any case, and the deadline ends an answer that drips on.
TEST(BoundedRead, KeepsAtMostItsBytesAndEndsAtItsDeadline)
{
    using namespace std::chrono_literals;
    LocalHttpServer server;
    const QByteArray pattern = "0123456789abcdef";
    LocalHttpServer::Answer endless{200, pattern, "text/plain", {}};
    endless.endless = true;
    LocalHttpServer::Answer dripping = endless;
    dripping.trickle = 4;
    server.answer("/endless", endless);
    server.answer("/dripping", dripping);
    server.answer("/small", {200, pattern, "text/plain", {}});
    // A kept of -1 leaves the size open, since how many drips arrive in 800 ms varies. The last
    // row's limit equals the 16-byte pattern: filling it exactly is no cut.
    const struct {
        const char *target;
        Bounded::Limit limit;
        qsizetype kept;
        bool cut, late;
    } cases[] = {
        {"/endless", {1000, 20s, true}, 1000, true, false},
        {"/endless", {1000, 20s, false}, 1000, true, false},
        {"/dripping", {1'000'000, 800ms, false}, -1, false, true},
        {"/small", {1000, 20s, false}, pattern.size(), false, false},
        {"/small", {16, 20s, false}, pattern.size(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        std::unique_ptr<QNetworkReply> reply(Net::session()->get(QNetworkRequest(QUrl(server.base() + c.target))));
        const Bounded::Body body = test::await(Bounded::read(reply.get(), c.limit), 20000);
        if (c.kept >= 0)
            EXPECT_EQ(body.bytes.size(), c.kept);
        EXPECT_LE(body.bytes.size(), c.limit.bytes);
        EXPECT_EQ(body.cut, c.cut);
        EXPECT_EQ(body.late, c.late);
        EXPECT_EQ(body.whole(c.limit), !c.late && (!c.cut || c.limit.firstBytes));
        // Enough repeats to cover the body: 1000 / 16 is 62, and one more gives 1008 bytes.
        EXPECT_TRUE(pattern.repeated(1 + body.bytes.size() / pattern.size()).startsWith(body.bytes));
    }
}
