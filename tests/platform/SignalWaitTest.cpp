// A wait on a signal ends once, on whichever comes first of the signal, its time-out and the
// sender's end, and nothing of it outlives the coroutine that waited: an emission still queued
// when the coroutine has ended is never delivered to the wait.
#include "platform/SignalWait.h"

#include "support/Await.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {
class Bell final : public QObject
{
    Q_OBJECT
public:
Q_SIGNALS:
    void rang();
};

// Waits once and ends: its frame, and the wait in it, are gone as soon as it has gone on.
QCoro::Task<bool> waitOnce(Bell *bell, std::chrono::milliseconds timeout, std::shared_ptr<int> resumed)
{
    const bool rang = co_await SignalWait(bell, &Bell::rang, timeout);
    ++*resumed;
    co_return rang;
}

struct Case {
    const char *what;
    std::chrono::milliseconds timeout;
    int emissions;
    bool senderGoes;
    bool signalled;
};

const Case kCases[] = {
    {"two emissions before the first is delivered", SignalWait::kForever, 2, false, true},
    {"two emissions before the first is delivered, with a time-out", 300ms, 2, false, true},
    {"an emission as the time-out passes", 0ms, 1, false, true},
    {"the time-out", 50ms, 0, false, false},
    {"the sender's end", SignalWait::kForever, 0, true, false},
    {"the sender's end, with a time-out", 300ms, 0, true, false},
};
} // namespace

TEST(SignalWait, EndsOnceOnWhicheverComesFirstAndNothingOfItOutlivesTheWaiter)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        auto bell = std::make_unique<Bell>();
        auto resumed = std::make_shared<int>(0);
        auto waiting = waitOnce(bell.get(), c.timeout, resumed);
        for (int i = 0; i < c.emissions; ++i)
            Q_EMIT bell->rang();
        if (c.senderGoes)
            bell.reset();
        EXPECT_EQ(test::await(std::move(waiting), 10000), c.signalled);

        // What could still reach the ended wait: a later emission, the rest of those queued, and
        // its own time-out. A wait made now with a longer time-out ends after all of them.
        if (bell)
            Q_EMIT bell->rang();
        Bell later;
        auto after = std::make_shared<int>(0);
        const auto beyond = std::max(c.timeout, 0ms) + 100ms;
        EXPECT_FALSE(test::await(waitOnce(&later, beyond, after), 10000));
        EXPECT_EQ(*resumed, 1);
    }
}

TEST(SignalWait, AnEmissionBetweenTheWaitsMakingAndItsAwaitCounts)
{
    Bell bell;
    const auto waiting = [](Bell *bell) -> QCoro::Task<bool> {
        SignalWait wait(bell, &Bell::rang, 10s);
        Q_EMIT bell->rang();
        co_return co_await wait;
    };
    EXPECT_TRUE(test::await(waiting(&bell), 10000));
}

TEST(SignalWait, AWaitOnNoSenderEndsAtOnceUnsignalled)
{
    const auto waiting = []() -> QCoro::Task<bool> { co_return co_await SignalWait(static_cast<Bell *>(nullptr), &Bell::rang); };
    EXPECT_FALSE(test::await(waiting(), 10000));
}

#include "SignalWaitTest.moc"
