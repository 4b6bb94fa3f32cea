/*
 * Checks how the meter turns the gaps between beats into its report line, mostly with a clock
 * moved by hand so that the figures are exact. A gap counts as an extra pause only for the part
 * beyond 20 ms, and report() prints the figures and starts a new count. The last test uses the
 * real clock and timer instead, and so checks no exact durations.
 */
#include "diagnostics/Heartbeat.h"

#include "support/Printers.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {
// A clock the test moves by hand, counting how often the meter reads it.
struct HandClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    int reads = 0;

    // The returned function keeps a pointer to this object, so the HandClock has to outlive the
    // meter and stay where it is; the tests declare it first.
    Heartbeat::Clock clock()
    {
        return [this] {
            ++reads;
            return now;
        };
    }
};

// Beats after each of the given gaps, in milliseconds.
void beatAfter(Heartbeat &meter, HandClock &hand, std::initializer_list<double> gaps)
{
    for (const double gap : gaps) {
        // The gap passes through a floating-point duration so that fractions such as 70.001 ms
        // aren't cut to whole milliseconds.
        hand.now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(gap));
        meter.beat();
    }
}
} // namespace

TEST(Heartbeat, ReportsBeatsLongestExtraPauseAndPausesOverTheThresholds)
{
    HandClock hand;
    Heartbeat meter(hand.clock());
    // The extra pauses are 0, 1, 110, 55 and 0 ms: two exceed 50 and one exceeds 100.
    beatAfter(meter, hand, {20, 21, 130, 75, 19});
    EXPECT_EQ(meter.report(QStringLiteral("index")),
              "HEARTBEAT index: 5 beats, longest extra pause 110 ms, 2 over 50 ms, 1 over 100 ms");
}

TEST(Heartbeat, ThresholdsAreStrict)
{
    // The comparison uses the exact pause and only the printed figure is rounded: 70.001 leaves
    // 50.001, which counts as over 50 yet prints as 50, and 20.6 leaves 0.6, which prints as 1.
    const struct {
        double gap;
        const char *line;
    } cases[] = {
        {70, "HEARTBEAT t: 1 beats, longest extra pause 50 ms, 0 over 50 ms, 0 over 100 ms"},
        {70.001, "HEARTBEAT t: 1 beats, longest extra pause 50 ms, 1 over 50 ms, 0 over 100 ms"},
        {120, "HEARTBEAT t: 1 beats, longest extra pause 100 ms, 1 over 50 ms, 0 over 100 ms"},
        {120.001, "HEARTBEAT t: 1 beats, longest extra pause 100 ms, 1 over 50 ms, 1 over 100 ms"},
        {20.6, "HEARTBEAT t: 1 beats, longest extra pause 1 ms, 0 over 50 ms, 0 over 100 ms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gap);
        HandClock hand;
        Heartbeat meter(hand.clock());
        beatAfter(meter, hand, {c.gap});
        EXPECT_EQ(meter.report(QStringLiteral("t")), c.line);
    }
}

TEST(Heartbeat, EarlyBeatsNeverRaiseTheLongestPause)
{
    HandClock hand;
    Heartbeat meter(hand.clock());
    // These gaps are all shorter than 20 ms; the difference would be negative and is held at 0.
    beatAfter(meter, hand, {5, 12, 19.5});
    EXPECT_EQ(meter.report(QStringLiteral("early")),
              "HEARTBEAT early: 3 beats, longest extra pause 0 ms, 0 over 50 ms, 0 over 100 ms");
}

TEST(Heartbeat, EachReportStartsAFreshCountButKeepsTheLastBeatTime)
{
    HandClock hand;
    Heartbeat meter(hand.clock());
    beatAfter(meter, hand, {200});
    (void)meter.report(QStringLiteral("first"));
    EXPECT_EQ(meter.report(QStringLiteral("second")),
              "HEARTBEAT second: 0 beats, longest extra pause 0 ms, 0 over 50 ms, 0 over 100 ms");
    // The next beat measures from the last beat, not from the report.
    beatAfter(meter, hand, {80});
    // 80 less 20 gives 60; the 180 ms pause from before the first report is gone.
    EXPECT_EQ(meter.report(QStringLiteral("third")),
              "HEARTBEAT third: 1 beats, longest extra pause 60 ms, 1 over 50 ms, 0 over 100 ms");
}

TEST(Heartbeat, FirstBeatMeasuresFromTheStart)
{
    HandClock hand;
    Heartbeat meter(hand.clock());
    // Without the time taken in start(), these five seconds would count as part of the first gap.
    hand.now += 5s;
    meter.start();
    beatAfter(meter, hand, {20});
    EXPECT_EQ(meter.report(QStringLiteral("start")),
              "HEARTBEAT start: 1 beats, longest extra pause 0 ms, 0 over 50 ms, 0 over 100 ms");
}

TEST(Heartbeat, SecondStartLeavesTheRunningTimerAlone)
{
    HandClock hand;
    Heartbeat meter(hand.clock());
    meter.start();
    // An unchanged count of reads shows that the second start() didn't even look at the clock.
    const int reads = hand.reads;
    hand.now += 1s;
    meter.start();
    EXPECT_TRUE(meter.running());
    EXPECT_EQ(hand.reads, reads);
    // Had the second start taken effect, the next beat would measure from it.
    beatAfter(meter, hand, {0});
    EXPECT_EQ(meter.report(QStringLiteral("again")),
              "HEARTBEAT again: 1 beats, longest extra pause 980 ms, 1 over 50 ms, 1 over 100 ms");
}

TEST(Heartbeat, TimerBeatsOnTheMainThreadOnceStarted)
{
    Heartbeat meter;
    EXPECT_FALSE(meter.running());
    meter.start();
    // qWaitFor runs the event loop, which the timer needs in order to beat.
    EXPECT_TRUE(QTest::qWaitFor([&] { return meter.beats() >= 3; }, 5000));
    EXPECT_TRUE(meter.report(QStringLiteral("live")).startsWith(QStringLiteral("HEARTBEAT live: ")));
    // No events are handled between the report and this line, so no new beat can slip in.
    EXPECT_EQ(meter.beats(), 0);
}
