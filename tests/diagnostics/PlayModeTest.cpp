// The play mode run as a person runs it: the application's own process, playing fixture
// pages and the videos of fixture video engines at the sites' real addresses.
#include "diagnostics/AppRun.h"
#include "support/FixtureWeb.h"
#include "support/Printers.h"
#include "support/Slowness.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using test::FixtureWeb;

const QString kUsage = QStringLiteral(
    "usage: --play videos \"<words>\" [--engines a,b] [--each N] [--secs S] [--download] [--related] [--browser] "
    "[--shots dir] | --play url <page> [--full f]");

// Pages under tests/fixtures/web/clips.example.org: a video that plays by itself, one whose
// file the site refuses, and one whose video is made only by a click that never comes.
const QString kPlays = QStringLiteral("https://clips.example.org/watch/plays");
const QString kRefused = QStringLiteral("https://clips.example.org/watch/refused");
const QString kStill = QStringLiteral("https://clips.example.org/watch/still");
const QString kFile = QStringLiteral("https://clips.example.org/media/waves.webm");

// How long each video of a run plays, and how long such a run may take. The seconds count from
// asking the player for the video, its page's load among them: a sanitized build loads the
// pages that much slower.
const QString kSecsEach = QString::number(5 * test::kSlowness);
constexpr int kPlayingRunMs = 180000 * test::kSlowness;

test::AppRun play(const QStringList &arguments, int timeoutMs = 180000)
{
    return test::runApp(QStringList{QStringLiteral("--play")} + arguments, timeoutMs);
}

QString diagnose(const test::AppRun &run)
{
    return QStringLiteral("stdout:\n%1\nstderr:\n%2").arg(run.out, run.err.right(4000));
}

// A stamped line: the seconds since launch right-aligned in six characters with one decimal,
// the letter s and two blanks.
const QRegularExpression &stamped()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(?=.{6}s  ) *\d+\.\ds  (.*)$)"));
    return pattern;
}

// The run's lines with their stamps taken off; bare lines stay as they are.
QStringList unstamped(const test::AppRun &run)
{
    QStringList lines;
    for (const QString &line : run.lines()) {
        const QRegularExpressionMatch match = stamped().match(line);
        lines << (match.hasMatch() ? match.captured(1) : line);
    }
    return lines;
}

QStringList starting(const QStringList &lines, const QString &start)
{
    QStringList kept;
    for (const QString &line : lines) {
        if (line.startsWith(start))
            kept << line;
    }
    return kept;
}

// The lines after "---- summary".
QStringList summaryOf(const test::AppRun &run)
{
    const QStringList lines = run.lines();
    const qsizetype at = lines.indexOf(QStringLiteral("---- summary"));
    return at < 0 ? QStringList() : lines.mid(at + 1);
}

FixtureWeb::Answer html(const QByteArray &body)
{
    return {200, body, "text/html; charset=utf-8", {}};
}

// Bing's and Yahoo's video results pages, each tile (page, title) as the sites write them.
QByteArray bingVideos(const QList<QPair<QString, QString>> &tiles)
{
    QByteArray page = "<!doctype html><html><body>";
    int n = 0;
    for (const auto &[address, title] : tiles) {
        ++n;
        page += "<div class=\"dg_u\"><div class=\"mc_vtvc\" mmeta='{\"pgurl\":\"" + address.toUtf8() +
                "\",\"turl\":\"https://tse1.mm.bing.net/th?id=OVP.b" + QByteArray::number(n) +
                "\"}'><div class=\"mc_vtvc_title\">" + title.toUtf8() + "</div></div></div>";
    }
    return page + "</body></html>";
}

QByteArray yahooVideos(const QList<QPair<QString, QString>> &tiles)
{
    QByteArray page = "<!doctype html><html><body><ol class=\"results\">";
    int n = 0;
    for (const auto &[address, title] : tiles) {
        ++n;
        page += "<li><a class=\"video-tile\" data-referenceurl=\"" + address.toUtf8() +
                "\"><img src=\"https://tse1.mm.bing.net/th?id=OVP.y" + QByteArray::number(n) + "\" alt=\"" +
                title.toUtf8() + "\"></a></li>";
    }
    return page + "</ol></body></html>";
}

FixtureWeb::Answer dailymotion(const QStringList &ids)
{
    QJsonArray list;
    for (const QString &id : ids) {
        list.append(QJsonObject{{"id", id}, {"url", "https://www.dailymotion.com/video/" + id}, {"title", "Motion " + id}});
    }
    return {200, QJsonDocument(QJsonObject{{"list", list}, {"has_more", false}}).toJson(), "application/json", {}};
}

// Three video engines that answer "waves": Bing with three videos, Yahoo with Bing's first
// and one of its own, Dailymotion with two. Their further pages hold nothing.
void serveVideoEngines()
{
    FixtureWeb &web = FixtureWeb::shared();
    const QByteArray bing = bingVideos({{kPlays, "Waves that play"},
                                        {"https://clips.example.org/watch/b2", "Second Bing video"},
                                        {"https://clips.example.org/watch/b3", "Third Bing video"}});
    web.handle("www.bing.com", "/videos/search", [bing](const FixtureWeb::Request &) { return html(bing); });
    web.handle("www.bing.com", "/videos/asyncv2",
               [](const FixtureWeb::Request &) { return html("<!doctype html><html><body></body></html>"); });
    const QByteArray yahoo =
        yahooVideos({{kPlays, "Waves that play"}, {"https://clips.example.org/watch/y2", "Yahoo's own video"}});
    web.handle("video.search.yahoo.com", "/search/video", [yahoo](const FixtureWeb::Request &request) {
        const bool further = request.query().hasQueryItem(QStringLiteral("b"));
        return html(further ? QByteArray("<!doctype html><html><body><ol class=\"results\"></ol></body></html>") : yahoo);
    });
    web.handle("api.dailymotion.com", "/videos", [](const FixtureWeb::Request &request) {
        const bool first = request.query().queryItemValue(QStringLiteral("sort")) == u"relevance";
        return first ? dailymotion({"x8a", "x8b"}) : dailymotion({});
    });
}
} // namespace

TEST(PlayMode, ArgumentsThatMakeNoRunPrintTheUsageLineAndEndWithTwo)
{
    const QList<QStringList> cases{{}, {"videos"}, {"url"}, {"pictures", "cats"}};
    for (const QStringList &arguments : cases) {
        const test::AppRun run = play(arguments);
        ASSERT_TRUE(run.finished) << arguments.join(u' ').toStdString();
        EXPECT_EQ(run.code, 2) << diagnose(run).toStdString();
        EXPECT_EQ(run.lines(), QStringList{kUsage}) << diagnose(run).toStdString();
    }
}

// One run over the three pages, with every per-video extra a fixture site can answer: the
// pictures of the player, the saving (refused: not a free site), the related-videos lookup
// (no engine searches this site) and the viewer check.
TEST(PlayMode, UrlFormPlaysEachPageAndJudgesIt)
{
    QTemporaryDir out;
    const QString shots = out.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(shots));
    const QString viewer = out.filePath(QStringLiteral("viewer.png"));
    const test::AppRun run = play({"url", kPlays, kRefused, kStill, "--secs", kSecsEach, "--shots", shots,
                                   "--download", "--related", "--viewer", viewer, "--viewer-secs", "6"},
                                  kPlayingRunMs);
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0) << diagnose(run).toStdString();

    // Every line but the summary block is stamped.
    const QStringList lines = run.lines();
    const qsizetype summaryAt = lines.indexOf(QStringLiteral("---- summary"));
    ASSERT_GE(summaryAt, 0) << diagnose(run).toStdString();
    for (const QString &line : lines.mid(0, summaryAt))
        EXPECT_TRUE(stamped().match(line).hasMatch()) << line.toStdString();

    const QStringList said = unstamped(run);
    EXPECT_EQ(starting(said, "PLAY "), QStringList({"PLAY clips.example.org |  | page=" + kPlays,
                                                    "PLAY clips.example.org |  | page=" + kRefused,
                                                    "PLAY clips.example.org |  | page=" + kStill}))
        << diagnose(run).toStdString();

    const QStringList summary = summaryOf(run);
    ASSERT_EQ(summary.size(), 3) << diagnose(run).toStdString();
    const QRegularExpression playing(QStringLiteral(
        R"(^clips\.example\.org: page https://clips\.example\.org/watch/plays -> PLAYING t=(\d+(\.\d)?) of 9s 64x36 \| src file \| download: file$)"));
    const QRegularExpressionMatch played = playing.match(summary[0]);
    // How far it got in its seconds depends on how busy the machine is, so any second counts.
    ASSERT_TRUE(played.hasMatch()) << summary[0].toStdString();
    EXPECT_EQ(summary[1], "clips.example.org: page " + kRefused + " -> not playing | src - | errors 1 code 4 | download: no file");
    EXPECT_EQ(summary[2], "clips.example.org: page " + kStill + " -> not playing | src - | download: no file");

    // The verdicts are said as they come, with the media address and the frame after them.
    for (const QString &line : summary)
        EXPECT_TRUE(said.contains(QStringLiteral("   ") + line)) << line.toStdString();
    EXPECT_EQ(starting(said, "   src: "), QStringList{"   src: " + kFile});
    EXPECT_EQ(starting(said, "   frame: "), QStringList{"   frame: " + kPlays});

    EXPECT_EQ(starting(said, "   DOWNLOAD: "),
              QStringList(3, QStringLiteral("   DOWNLOAD: Videos from this site can be watched here, not saved.")));
    // Untitled videos without an author give the site search no words.
    EXPECT_EQ(starting(said, "   RELATED on "), QStringList(3, QStringLiteral("   RELATED on - (): 0; like it in results: 0")));

    for (const char *name : {"1-clips.example.org.png", "2-clips.example.org.png", "3-clips.example.org.png"})
        EXPECT_FALSE(QImage(QDir(shots).filePath(QString::fromLatin1(name))).isNull()) << name;

    const QStringList players = starting(said, "viewer player: ");
    ASSERT_EQ(players.size(), 1) << diagnose(run).toStdString();
    const QRegularExpression viewerPlayer(QStringLiteral(
        R"(^viewer player: frame \(\d+\.0, \d+\.0, \d+\.0, \d+\.0\) in window true source page https://clips\.example\.org/watch/plays media (playing|time) t=\d+(\.\d)? 64x36$)"));
    EXPECT_TRUE(viewerPlayer.match(players[0]).hasMatch()) << players[0].toStdString();
    EXPECT_EQ(starting(said, "viewer drawn to "), QStringList{"viewer drawn to " + viewer});
    const QImage drawn(viewer);
    EXPECT_EQ(drawn.size(), QSize(1300, 840));

    // The viewer check comes after the last video and before the summary.
    EXPECT_LT(said.indexOf(starting(said, "   RELATED on ").last()), said.indexOf(players[0]));
    EXPECT_EQ(said.indexOf("viewer drawn to " + viewer) + 1, summaryAt);
}

// Three engines, one video each: Yahoo's first is Bing's first, so Yahoo gives its second.
TEST(PlayMode, VideosFormSearchesTheNamedEnginesAndPlaysEachNewVideoOnce)
{
    serveVideoEngines();
    const test::AppRun run = play({"videos", "waves", "--engines", "dailymotion,,yahoo,bing,nosuch", "--each", "1",
                                   "--secs", kSecsEach, "--wait", "60", "--browser"},
                                  kPlayingRunMs);
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0) << diagnose(run).toStdString();
    const QStringList said = unstamped(run);

    QStringList ends = starting(said, "bing: ") + starting(said, "yahoo: ") + starting(said, "dailymotion: ");
    EXPECT_EQ(ends, QStringList({"bing: finished(nil) (3)", "yahoo: finished(nil) (2)", "dailymotion: finished(nil) (2)"}))
        << diagnose(run).toStdString();
    EXPECT_TRUE(starting(said, "nosuch").isEmpty());
    EXPECT_EQ(starting(said, "search done: "), QStringList{"search done: 7 videos; playing 3"}) << diagnose(run).toStdString();

    EXPECT_EQ(starting(said, "PLAY "),
              QStringList({"PLAY clips.example.org | Waves that play | page=" + kPlays,
                           "PLAY clips.example.org | Yahoo's own video | page=https://clips.example.org/watch/y2",
                           "PLAY dailymotion.com | Motion x8a | page=https://www.dailymotion.com/video/x8a"}))
        << diagnose(run).toStdString();
    const QStringList summary = summaryOf(run);
    ASSERT_EQ(summary.size(), 3) << diagnose(run).toStdString();
    EXPECT_TRUE(summary[0].startsWith("clips.example.org: page " + kPlays + " -> PLAYING t=")) << summary[0].toStdString();

    // The browser opened on a found page and was looked at four times, while the wait went on.
    const QStringList opened = starting(said, "BROWSER opened ");
    ASSERT_EQ(opened.size(), 1) << diagnose(run).toStdString();
    const QStringList checks = starting(said, "BROWSER after ");
    ASSERT_EQ(checks.size(), 4) << diagnose(run).toStdString();
    const QStringList seconds{"3", "8", "15", "25"};
    for (qsizetype i = 0; i < checks.size(); ++i) {
        // A slow machine may look before the page's first answer: it is then still loading,
        // with no address yet. The last look finds the page's address.
        const QString at = "BROWSER after " + seconds[i] + "s: url=";
        EXPECT_TRUE(checks[i].startsWith(at + "https://")
                    || (i + 1 < checks.size() && checks[i].startsWith(at + "nil ") && checks[i].contains(" loading=yes ")))
            << checks[i].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral(" loading=(yes|no) progress=\\d\\.\\d\\d$")).match(checks[i]).hasMatch())
            << checks[i].toStdString();
    }
    EXPECT_LT(said.indexOf(checks.last()), said.indexOf(starting(said, "search done: ").value(0)));
}

// No wait: the engines are stopped before they answer, nothing is chosen, and an empty list
// skips the viewer check too.
TEST(PlayMode, SearchWithoutWaitPlaysNothingAndPrintsOnlyTheSummaryHead)
{
    serveVideoEngines();
    QTemporaryDir out;
    const QString viewer = out.filePath(QStringLiteral("viewer.png"));
    const test::AppRun run = play({"videos", "waves", "--engines", "bing", "--wait", "0", "--viewer", viewer});
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0) << diagnose(run).toStdString();
    EXPECT_EQ(unstamped(run), QStringList({"search done: 0 videos; playing 0", "---- summary"})) << diagnose(run).toStdString();
    EXPECT_TRUE(stamped().match(run.lines().value(0)).hasMatch()) << diagnose(run).toStdString();
    EXPECT_FALSE(QFileInfo::exists(viewer));
}
