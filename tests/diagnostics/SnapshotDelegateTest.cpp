// "--snapshot" run as a person runs it: the application's own process searching the fixture
// web, then writing a picture of its main window and the model's counts.
#include "diagnostics/AppRun.h"
#include "diagnostics/SnapshotDelegate.h"
#include "support/Grabs.h"
#include "support/Slowness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kUsage = QStringLiteral("usage: --snapshot out.png \"<words>\" [seconds] [photos|logos|videos]");

// The engines of the searches, enough for what each test reads (Bing's pictures, Pinterest's
// SVG ones, YouTube's videos): their fixture pages answer within seconds. Bing alone also ends
// its search within seconds, long before the wait is over.
const QStringList kBing{QStringLiteral("bing")};
const QStringList kPictureEngines{QStringLiteral("bing"), QStringLiteral("yahoo"), QStringLiteral("pinterest")};
const QStringList kVideoEngines{QStringLiteral("bing"), QStringLiteral("yahoo"), QStringLiteral("youtube")};

// The wait given to the searches: several times what the fixture engines take to answer, for a
// busy machine. The mode waits all of it, however soon they answer.
constexpr int kWaitSeconds = 20 * test::kSlowness;
const QString kWait = QString::number(kWaitSeconds);

QString diagnose(const test::AppRun &run)
{
    return QStringLiteral("stdout:\n%1\nstderr:\n%2").arg(run.out, run.err.right(3000));
}

QRegularExpressionMatch matched(const QString &pattern, const QString &line)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(line);
}

// The three report lines, in their order.
const QString kCounts = QStringLiteral(R"(shown (\d+), sections \[(.*)\], engines \[(.*)\])");
const QString kSight = QStringLiteral(R"(sight \[.*\]: looked (\d+) of (\d+), shows (\d+))");
const QString kSensitive = QStringLiteral(R"(sensitive \((\w*)\): checked (\d+), sensitive (\d+))");

// The count line's number for `engine`, -1 when it isn't listed.
int engineCount(const QString &engines, const QString &engine)
{
    const QRegularExpressionMatch match = QRegularExpression(u'"' + engine + QStringLiteral("=(\\d+)\"")).match(engines);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The sum of the count line's engine numbers.
int foundInAll(const QString &engines)
{
    int sum = 0;
    QRegularExpressionMatchIterator each = QRegularExpression(QStringLiteral("=(\\d+)\"")).globalMatch(engines);
    while (each.hasNext())
        sum += each.next().captured(1).toInt();
    return sum;
}

class SnapshotDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_work.isValid()); }

    [[nodiscard]] QString out(const QString &name) const { return m_work.filePath(name); }

    // A run in a home of its own; with `engines`, only they search.
    static test::AppRun snapshot(const QStringList &arguments, const QStringList &engines = {})
    {
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mvi-app-XXXXXX"));
        if (!engines.isEmpty() && !test::keepOnlyEngines(home.path(), engines))
            return {};
        return test::runAppIn(home.path(), QStringList{QStringLiteral("--snapshot")} + arguments, 240000 * test::kSlowness);
    }

    QTemporaryDir m_work;
};

TEST(SnapshotDelegateParts, the_wait_is_a_number_of_seconds_or_45)
{
    const struct {
        const char *text;
        double seconds;
    } cases[] = {
        {"", 45}, {"3", 3}, {"0.5", 0.5}, {"soon", 45}, {" 3", 45}, {"nan", 45}, {"-2", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SnapshotDelegate::waitSeconds(QString::fromLatin1(c.text)), c.seconds);
    }
}

TEST_F(SnapshotDelegateTest, fewer_than_two_arguments_print_the_usage_line_and_end_with_two)
{
    for (const QStringList &arguments : {QStringList{}, QStringList{out(QStringLiteral("a.png"))}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const test::AppRun run = snapshot(arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.lines(), QStringList{kUsage});
        EXPECT_FALSE(QFile::exists(out(QStringLiteral("a.png"))));
    }
}

TEST_F(SnapshotDelegateTest, after_the_whole_wait_a_search_gives_a_picture_of_the_window_and_three_lines)
{
    const QString file = out(QStringLiteral("red car.png"));
    QElapsedTimer ran;
    ran.start();
    const test::AppRun run = snapshot({file, QStringLiteral("red car"), kWait, QStringLiteral("photos")}, kBing);
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0) << diagnose(run).toStdString();
    // The wait starts after the process did, and the picture comes 1.5 s after it, though Bing's
    // search has ended long before.
    EXPECT_GE(ran.elapsed(), kWaitSeconds * 1000 + SnapshotDelegate::kSaveAfterMs) << diagnose(run).toStdString();
    const QStringList lines = run.lines();
    ASSERT_EQ(lines.size(), 3) << diagnose(run).toStdString();

    const QRegularExpressionMatch counts = matched(kCounts, lines[0]);
    ASSERT_TRUE(counts.hasMatch()) << lines[0].toStdString();
    EXPECT_GT(counts.captured(1).toInt(), 0);
    EXPECT_GT(engineCount(counts.captured(3), QStringLiteral("bing")), 0) << lines[0].toStdString();
    const QRegularExpressionMatch sight = matched(kSight, lines[1]);
    ASSERT_TRUE(sight.hasMatch()) << lines[1].toStdString();
    EXPECT_LE(sight.captured(1).toInt(), sight.captured(2).toInt());
    EXPECT_GE(sight.captured(2).toInt(), counts.captured(1).toInt()) << "every shown result is among the model's results";
    EXPECT_TRUE(matched(kSensitive, lines[2]).hasMatch()) << lines[2].toStdString();

    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(SnapshotDelegate::kWidth, SnapshotDelegate::kHeight));
    EXPECT_TRUE(test::saveGrab(picture, QStringLiteral("snapshot-red-car.png")));
}

// A format key filters what is shown, not what the engines found; a file that can't be
// written is not reported and the run still ends with 0.
TEST_F(SnapshotDelegateTest, a_format_key_filters_the_shown_results_and_an_unwritable_file_is_passed_over)
{
    const QString file = out(QStringLiteral("no/such/folder/svg.png"));
    // The format filter is the logos mode's: in the photos mode it lets every picture through.
    const test::AppRun run = snapshot({file, QStringLiteral("red car"), kWait, QStringLiteral("logos"), QStringLiteral("svg")}, kPictureEngines);
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0) << diagnose(run).toStdString();
    ASSERT_EQ(run.lines().size(), 3) << diagnose(run).toStdString();
    const QRegularExpressionMatch counts = matched(kCounts, run.lines()[0]);
    ASSERT_TRUE(counts.hasMatch()) << run.lines()[0].toStdString();
    // Bing's fixture answers with JPEG, PNG and WebP pictures only: the filter holds them back,
    // and what is shown comes from the other engines.
    const int bing = engineCount(counts.captured(3), QStringLiteral("bing"));
    EXPECT_GT(bing, 0) << run.lines()[0].toStdString();
    EXPECT_LE(counts.captured(1).toInt(), foundInAll(counts.captured(3)) - bing) << run.lines()[0].toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SnapshotDelegateTest, inline_without_a_result_says_no_videos_and_ends_with_one)
{
    const QString file = out(QStringLiteral("none.png"));
    // The first check comes before any engine could answer.
    const test::AppRun run = snapshot({file, QStringLiteral("cats"), QStringLiteral("0"), QStringLiteral("videos"), QStringLiteral("inline")});
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.lines(), QStringList{QStringLiteral("no videos")}) << diagnose(run).toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SnapshotDelegateTest, inline_with_videos_reports_the_tile_players_the_picture_and_the_viewer)
{
    const QString file = out(QStringLiteral("inline.png"));
    const test::AppRun run = snapshot({file, QStringLiteral("cats"), kWait, QStringLiteral("videos"), QStringLiteral("inline")}, kVideoEngines);
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0) << diagnose(run).toStdString();
    const QStringList lines = run.lines();

    // Tile lines, then the three report lines, then the open line, then the viewer's lines.
    // At least one tile plays something: a build in which no tile ever gets a source fails.
    qsizetype at = 0;
    qsizetype sourced = 0;
    const QRegularExpression tile(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(TILE player \(-?\d+\.0, -?\d+\.0, \d+\.0, \d+\.0\) scroll view (true|false) )"
                       R"(source (\w+) \S* media \S+ t=\S+ \S+x\S+)")));
    while (at < lines.size() && lines[at].startsWith(QStringLiteral("TILE player "))) {
        const QRegularExpressionMatch line = tile.match(lines[at++]);
        EXPECT_TRUE(line.hasMatch()) << lines[at - 1].toStdString();
        sourced += line.hasMatch() && line.captured(2) != u"none";
    }
    EXPECT_GE(sourced, 1) << diagnose(run).toStdString();
    ASSERT_LE(at + 4, lines.size()) << diagnose(run).toStdString();
    EXPECT_TRUE(matched(kCounts, lines[at]).hasMatch()) << lines[at].toStdString();
    EXPECT_TRUE(matched(kSight, lines[at + 1]).hasMatch()) << lines[at + 1].toStdString();
    EXPECT_TRUE(matched(kSensitive, lines[at + 2]).hasMatch()) << lines[at + 2].toStdString();
    EXPECT_TRUE(matched(QStringLiteral(R"(OPEN from \S+s; tile players left: \d+)"), lines[at + 3]).hasMatch())
        << lines[at + 3].toStdString();
    // Videos were found and the first one opened: the viewer is up and reports its player.
    const QStringList rest = lines.mid(at + 4);
    ASSERT_FALSE(rest.isEmpty()) << diagnose(run).toStdString();
    for (const QString &line : rest)
        EXPECT_TRUE(matched(QStringLiteral(R"(VIEWER player source \w+ \S* media \S+ t=\S+)"), line).hasMatch())
            << line.toStdString();
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(test::saveGrab(picture, QStringLiteral("snapshot-inline.png")));
}

} // namespace
