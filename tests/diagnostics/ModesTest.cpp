/*
 * Checks how a command line picks a diagnostic mode and what the frame behind the modes does with
 * options, hits, waits and time limits. Most tests call these functions within the test process,
 * on argument lists that line() builds with a program path in front. Behaviour that ends the
 * process is watched from outside: the watchdog and the endless wait in a death test child, the
 * help, version and refusal answers by running the application and judging its exit code and
 * output.
 */
#include "diagnostics/Modes.h"

#include "diagnostics/AppRun.h"
#include "diagnostics/DiagnosticDelegate.h"
#include "diagnostics/PageDelegate.h"
#include "diagnostics/ProbeDelegate.h"
#include "support/Await.h"
#include "support/Printers.h"
#include "support/Slowness.h"

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include <optional>
#include <vector>

namespace {
// Only fills the first place of a list made by line(); no test here starts it.
const QString kProgram = QStringLiteral("/usr/bin/mirvo-media");

// Puts the program's path before the words, as a process receives its arguments, so even line({})
// holds one element.
QStringList line(std::initializer_list<const char *> words)
{
    QStringList arguments{kProgram};
    for (const char *word : words)
        arguments << QString::fromUtf8(word);
    return arguments;
}

// The frame's argument readers, on a delegate that does nothing.
class Bare final : public DiagnosticDelegate
{
public:
    explicit Bare(QStringList args)
        : DiagnosticDelegate(std::move(args))
    {
    }
    void applicationDidFinishLaunching() override {}
};

// Sets the address alone, so two hits made here can differ in nothing else when newHits compares
// them.
RawHit hit(const char *full)
{
    RawHit made;
    made.full = QString::fromUtf8(full);
    return made;
}

// Keeps the order of the hits, so a comparison with a list checks the order as well as the choice.
QStringList fullsOf(const QList<RawHit> &hits)
{
    QStringList fulls;
    for (const RawHit &one : hits)
        fulls << one.full;
    return fulls;
}
} // namespace

// The order is part of the behaviour: when several switches are given, the earliest in this table
// wins, so moving a row changes which mode runs.
TEST(Modes, TableHoldsTheElevenSwitchesInTheirTestingOrder)
{
    QStringList switches;
    for (const Modes::Mode &mode : Modes::table())
        switches << QString::fromLatin1(mode.switch_);
    EXPECT_EQ(switches, QStringList({"--local", "--ui", "--draw", "--clip", "--engine", "--draw-engines", "--draw-home",
                                     "--snapshot", "--page", "--play", "--probe"}));
}

// The table's order decides, not the position on the line: "--probe words cats --page" chooses
// "--page", with nothing after it. A switch has to match a whole element, letter case included, so
// "--probe=1", "--Probe" and "--pages" choose nothing, and "--draw-engines" isn't taken for
// "--draw".
TEST(Modes, ChoosesTheFirstSwitchInTableOrderAndHandsItWhatFollows)
{
    const struct {
        QStringList arguments;
        const char *chosen; // nullptr: the desktop application starts
        // Starts after the first occurrence of the chosen switch. Words before it are dropped,
        // while a repetition after it stays: "--probe a --probe b" hands over "a", "--probe", "b".
        QStringList args;
    } cases[] = {
        {line({}), nullptr, {}},
        {line({"--page", "https://a.example/"}), "--page", {"https://a.example/"}},
        {line({"first", "--page", "https://a.example/"}), "--page", {"https://a.example/"}},
        {line({"--page"}), "--page", {}},
        {line({"--probe", "words", "cats", "--page"}), "--page", {}},
        {line({"--probe", "cats", "--local"}), "--local", {}},
        {line({"--draw-engines", "out.png", "dark"}), "--draw-engines", {"out.png", "dark"}},
        {line({"--engines", "bing", "--draw-home", "x"}), "--draw-home", {"x"}},
        {line({"--engine", "steps"}), "--engine", {"steps"}},
        {line({"--probe", "a", "--probe", "b"}), "--probe", {"a", "--probe", "b"}},
        {line({"--Probe", "cats"}), nullptr, {}},
        {line({"--probe=1"}), nullptr, {}},
        {line({"-page", "https://a.example/"}), nullptr, {}},
        {line({"--pages", "--engines", "--draw-engine"}), nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const std::optional<Modes::Choice> choice = Modes::choose(c.arguments);
        if (!c.chosen) {
            EXPECT_FALSE(choice.has_value());
            continue;
        }
        // An assertion that leaves the test, since reading through an empty optional below would
        // be undefined.
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->switch_, QString::fromUtf8(c.chosen));
        EXPECT_EQ(choice->args, c.args);
    }
}

// Looks only at whether the choice carries a maker; it isn't called, so no page is loaded.
TEST(Modes, PageModeIsBuiltIn)
{
    const std::optional<Modes::Choice> choice = Modes::choose(line({"--page", "https://a.example/"}));
    ASSERT_TRUE(choice.has_value());
    EXPECT_NE(choice->make, nullptr);
}

// The next element is the value whatever it looks like, so "--engines --logos" gives "--logos" as
// the value of "--engines". Of "--x 1 --x 2" the first pair counts.
TEST(DiagnosticFrame, OptionIsTheElementAfterTheFirstOccurrence)
{
    const struct {
        QStringList args;
        const char *name;
        // Empty when the name is absent or stands last. An empty element is still a value, and
        // QString() compares equal to it, so that case tells "given but empty" from "not given".
        std::optional<QString> value;
    } cases[] = {
        {{"--engines"}, "--engines", std::nullopt},
        {{"--engines", "--logos"}, "--engines", QStringLiteral("--logos")},
        {{"a", "--x", "1", "--x", "2"}, "--x", QStringLiteral("1")},
        {{"--x", ""}, "--x", QString()},
        {{"a", "b", "--x"}, "--x", std::nullopt},
        {{"a", "b"}, "--x", std::nullopt},
        {{"--X", "1"}, "--x", std::nullopt},
        {{}, "--x", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(Bare(c.args).option(QString::fromUtf8(c.name)), c.value);
    }
}

// Any element can be asked for, with dashes or without, but the comparison is exact: "--Each"
// isn't "--each".
TEST(DiagnosticFrame, FlagIsOnWhereverItStands)
{
    const Bare frame({"cats", "--engines", "--logos", "--each"});
    EXPECT_TRUE(frame.flag("--logos"));
    EXPECT_TRUE(frame.flag("--each"));
    EXPECT_TRUE(frame.flag("cats"));
    EXPECT_FALSE(frame.flag("--Each"));
    EXPECT_FALSE(frame.flag("--strict"));
}

// Empty pieces vanish and blanks stay, so "bing, google" yields " google" with its blank. The
// result is a set: "a,a,b," comes down to two keys.
TEST(DiagnosticFrame, EngineKeysSplitAtCommasWithoutTrimming)
{
    const struct {
        const char *value;
        QSet<QString> keys;
    } cases[] = {
        {"a,,b", {"a", "b"}},
        {"bing", {"bing"}},
        {"", {}},
        {",,,", {}},
        {"bing, google", {"bing", " google"}},
        {"a,a,b,", {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DiagnosticDelegate::engineKeys(QString::fromUtf8(c.value)), c.keys);
    }
}

TEST(DiagnosticFrame, NewHitsKeepsTheFirstOfEachKeyAcrossCalls)
{
    // Filled by newHits and handed to each of the calls below, which is how a later call knows
    // what an earlier one returned.
    QSet<QString> seen;
    const QList<RawHit> first{hit("https://a.example/1.jpg"), hit("http://www.a.example/1.jpg"),
                              hit("https://a.example/2.jpg")};
    EXPECT_EQ(fullsOf(DiagnosticDelegate::newHits(first, seen)),
              QStringList({"https://a.example/1.jpg", "https://a.example/2.jpg"}));
    EXPECT_TRUE(DiagnosticDelegate::newHits(first, seen).isEmpty());
    // The third address is new and the second was returned by the first call, so one hit of the
    // two comes back.
    EXPECT_EQ(fullsOf(DiagnosticDelegate::newHits({hit("https://a.example/3.jpg"), hit("https://a.example/2.jpg")}, seen)),
              QStringList({"https://a.example/3.jpg"}));
    // Eight hits went in over the three calls and left three keys, one for each picture.
    EXPECT_EQ(seen.size(), 3);
}

TEST(DiagnosticFrameDeathTest, WatchdogPrintsTimeoutRunsItsHookAndEndsWithOne)
{
    // The child starts afresh rather than forking a process that runs a web engine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is looked for in the child's error stream, which is why the hook writes there.
    // Nothing tells the event loop to quit, so the child can end with the expected code only
    // through the watchdog.
    EXPECT_EXIT(
        {
            Bare frame({});
            frame.watchdog(0.05, [] { std::fputs("report before the exit\n", stderr); });
            QEventLoop().exec();
        },
        ::testing::ExitedWithCode(DiagnosticDelegate::kFailed), "report before the exit");
}

TEST(DiagnosticFrame, APollingWaitEndsOnceItsStateClears)
{
    int tested = 0;
    // Counts its own calls: 1, 2 and 3 keep the wait going and 4 ends it, which is the count
    // expected below. A poll too many or too few would show there.
    std::function<bool()> holds = [&tested] { return ++tested < 4; };
    std::function<QString()> awaited = [] { return QStringLiteral("never asked"); };
    test::await(DiagnosticDelegate::waitWhile(std::move(holds), std::chrono::milliseconds(1), std::chrono::minutes(1),
                                              std::move(awaited)));
    EXPECT_EQ(tested, 4);
}

// A state that never clears ends the mode with the line of what was awaited, as it stood then.
TEST(DiagnosticFrameDeathTest, APollingWaitPastItsLimitEndsWithATimeOutLineAndOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the child's error stream is matched, so dup2 first sends standard output there too. The
    // state adds one before it compares, so it holds at each poll and only the limit can end the
    // wait. The awaited text reads the counter when it is called; the pattern accepts any number
    // because the polls that fit into the limit vary with the machine. The task is dropped, and
    // the event loop carries it on.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            int tested = 0;
            std::function<bool()> holds = [&tested] { return ++tested > 0; };
            std::function<QString()> awaited = [&tested] { return QStringLiteral("the state to clear (tested %1 times)").arg(tested); };
            static_cast<void>(DiagnosticDelegate::waitWhile(std::move(holds), std::chrono::milliseconds(10),
                                                            std::chrono::milliseconds(50), std::move(awaited)));
            QEventLoop().exec();
        },
        ::testing::ExitedWithCode(DiagnosticDelegate::kFailed),
        "TIMEOUT waiting for the state to clear \\(tested [0-9]+ times\\)\n");
}

// Without a switch, "--help" and "--version" answer on standard output and end with 0 before
// anything of the application starts (nothing is written into the home); after a switch they are arguments.
TEST(DiagnosticApp, HelpAndVersionAnswerAndEndUnlessASwitchComesFirst)
{
    const QString help = Modes::help(QStringLiteral("mirvo-media"));
    const QString version = QStringLiteral("Mirvo Media 1.0\n");
    const struct {
        QStringList arguments;
        QString out;
        int code;
    } cases[] = {
        {{"--help"}, help, 0},
        {{"-h"}, help, 0},
        {{"https://pictures.example/cat.png", "--help"}, help, 0},
        {{"--version"}, version, 0},
        {{"--help", "--version"}, help, 0},
        // "--page" is tested for first: "--help" is the page mode's address, which it refuses.
        {{"--help", "--page"}, QStringLiteral("usage: ") + PageDelegate::kUsage + u'\n', DiagnosticDelegate::kRefused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // A new home for each case, so the check for emptiness below speaks of this run alone.
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mvi-app-XXXXXX"));
        const test::AppRun run = test::runAppIn(home.path(), c.arguments, 60000 * test::kSlowness);
        // Without a finished run, the exit code and output below would mean nothing.
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        // The refused case isn't held to a silent error stream and an untouched home, because
        // there a mode was chosen.
        if (c.code == 0) {
            EXPECT_EQ(run.err, QString());
            EXPECT_TRUE(QDir(home.path()).isEmpty()) << "the test home is left as it was";
        }
    }
    // Every switch of the table has its line, with the arguments its own usage line names.
    for (const Modes::Mode &mode : Modes::table()) {
        const QString switch_ = QString::fromLatin1(mode.switch_);
        // The blank after the switch keeps the "--draw-engines" line from counting for "--draw".
        // Exactly one line has to match, so a switch listed twice fails just as a missing one
        // does.
        EXPECT_EQ(help.split(u'\n').filter(QRegularExpression(u'^' + QRegularExpression::escape(QStringLiteral("  ") + switch_ + u' '))).size(), 1)
            << mode.switch_;
    }
    // With the indent in front and the line break behind, the mode's usage text has to fill the
    // rest of its help line.
    EXPECT_TRUE(help.contains(QStringLiteral("  ") + PageDelegate::kUsage + u'\n'));
    EXPECT_TRUE(help.contains(QStringLiteral("  ") + ProbeDelegate::kUsage + u'\n'));
}

TEST(DiagnosticApp, PageModeRefusesMissingOrNonWebAddressesWithItsUsageLine)
{
    // Written out rather than taken from PageDelegate::kUsage, so a changed option has to be
    // changed here as well.
    const QString usage = QStringLiteral(
        "usage: --page <url> [--link <pattern>] [--strict] [--scrolls N] [--pause secs] [--js file] [--each] [--text word]");
    const std::vector<QStringList> cases{
        {"--page"},
        {"--page", "ftp://gallery.example.net/"},
        {"--page", "--scrolls", "2"},
        // "--page" is tested before "--probe", so this is the page mode with nothing after it.
        {"--probe", "words", "cats", "--page"},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const test::AppRun run = test::runApp(arguments);
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.code, DiagnosticDelegate::kRefused);
        // The usage line is the whole report: nothing about a load may come before or after it.
        EXPECT_EQ(run.lines(), QStringList{usage});
    }
}
