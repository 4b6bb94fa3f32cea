/*
 * Drives VideoSaver from a found result to a file on disk. A test builds a hit from a canned clip
 * result, FixtureWeb answers its download address, and VideoSaver::save speaks through a callback
 * that Reports records. The saved folder and the fixture are shared state, so tests that download
 * clear the one and set up the other before saving, then wait for a closing report before they
 * look at the files. freeToSave and progressText are checked from tables, with no download.
 */
#include "video/VideoSaver.h"

#include "platform/Paths.h"
#include "runtime/Sizes.h"
#include "support/OwnedHits.h"
#include "video/PlayerWebView.h"
#include "video/VideoTesting.h"

#include <QDir>
#include <gtest/gtest.h>

using test::FixtureWeb;

namespace {

// Keeps what one save said, in order; the bool of a pair marks the closing message.
struct Reports {
    QList<std::pair<QString, bool>> said;
    // The callback holds a bare pointer to this object, so a Reports must neither move nor go out
    // of scope while its save can still speak.
    VideoSaver::Report report()
    {
        return [this](const QString &text, bool last) { said << std::make_pair(text, last); };
    }
    // Counts closing messages instead of noting that one came, so a save that closes twice shows
    // up as 2.
    [[nodiscard]] int lasts() const
    {
        return int(std::count_if(said.begin(), said.end(), [](const auto &each) { return each.second; }));
    }
    // Walks from the back, so the newest closing message wins; the result is empty while none has
    // come.
    [[nodiscard]] QString last() const
    {
        for (auto each = said.crbegin(); each != said.crend(); ++each) {
            if (each->second)
                return each->first;
        }
        return {};
    }
};

QStringList savedFiles()
{
    return QDir(Paths::saved()).entryList(QDir::Files, QDir::Name);
}

// The name given to a download depends on what the folder already holds, so a leftover file would
// add a number to the next expected name. Subfolders are left alone.
void clearSaved()
{
    for (const QString &name : savedFiles())
        QFile::remove(QDir(Paths::saved()).filePath(name));
}

TEST(VideoSaver, FreeSites)
{
    struct Case {
        const char *page;
        bool free;
    };
    for (const Case &each : {Case{"https://www.pexels.com/video/x/", true}, Case{"https://de.wikipedia.org/wiki/X", true},
                             Case{"https://mixkit.co/free-stock-video/x/", true}, Case{"https://PIXABAY.COM/videos/x", true},
                             Case{"https://notpexels.com/video/x/", false}, Case{"https://pexels.com.evil.example/v", false},
                             Case{"https://www.youtube.com/watch?v=abc", false}, Case{"not an address", false}}) {
        test::OwnedHits hits;
        RawHit raw = test::clipResult();
        raw.page = QString::fromUtf8(each.page);
        EXPECT_EQ(VideoSaver::freeToSave(hits.add(raw, {})), each.free) << each.page;
    }
}

// Whole percentages from 1 to 99: under one percent and at the end there is no line.
TEST(VideoSaver, ProgressShowsWholePercentagesFromOneTo99)
{
    // Shares are cut down, not rounded: 999 of 1000 is 99.9 and shows 99%, and 5 of 1000 is 0.5
    // and shows nothing. 29 of 100 needs whole-number arithmetic, since 0.29 * 100 in doubles
    // falls just under 29 and would be cut to 28. A total of 0 or -1 gives no share to work out.
    const struct {
        qint64 received, total;
        const char *text;
    } cases[] = {
        {0, 1000, ""},
        {5, 1000, ""},
        {10, 1000, "Downloading the video… 1%"},
        {29, 100, "Downloading the video… 29%"},
        {1, 2, "Downloading the video… 50%"},
        {999, 1000, "Downloading the video… 99%"},
        {1000, 1000, ""},
        {1200, 1000, ""},
        {500, 0, ""},
        {500, -1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VideoSaver::progressText(c.received, c.total), QString::fromUtf8(c.text)) << c.received << " of " << c.total;
}

TEST(VideoSaver, TwoSavesOfOneTitleGiveTwoFilesWithThePageAsReferrer)
{
    clearSaved();
    const auto referers = test::serveClip();
    test::OwnedHits hits;
    Hit &hit = hits.add(test::clipResult(), {{"pexels", 1}});
    // The colon, slash and quotes can't all stand in a file name; the expected result is "Waves at
    // dusk calm", with single spaces where they were.
    hit.title = QStringLiteral("Waves: at/dusk \"calm\"");
    Reports first, second;
    VideoSaver::save(&hit, nullptr, first.report());
    // Starts without waiting for the first save, so the two must settle on different names even
    // when both are under way.
    VideoSaver::save(&hit, nullptr, second.report());
    ASSERT_TRUE(test::waitFor([&] { return first.lasts() == 1 && second.lasts() == 1; }));
    EXPECT_EQ(first.said.first().first, QStringLiteral("Downloading the video…"));
    EXPECT_FALSE(first.said.first().second);
    const QStringList files = savedFiles();
    // The numbered file comes first because a space sorts before a point.
    ASSERT_EQ(files, (QStringList{QStringLiteral("Waves at dusk calm 2.webm"), QStringLiteral("Waves at dusk calm.webm")}));
    const QString size = QStringLiteral(" (") + Sizes::mb(test::clip().size()) + u')';
    QStringList said{first.last(), second.last()};
    // Either save may take the plain name, so the messages are sorted before they are compared.
    said.sort();
    EXPECT_EQ(said, (QStringList{QStringLiteral("Saved to Downloads: Waves at dusk calm 2.webm") + size + u'.',
                                 QStringLiteral("Saved to Downloads: Waves at dusk calm.webm") + size + u'.'}));
    for (const QString &name : files) {
        QFile file(QDir(Paths::saved()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), test::clip());
    }
    // Two entries mean that each save fetched the clip itself, and both sent the result's page as
    // referrer.
    EXPECT_EQ(referers->all(), (QStringList{test::kVideoPage, test::kVideoPage}));
    EXPECT_EQ(first.lasts(), 1);
}

TEST(VideoSaver, RefusalsLeaveNoFile)
{
    struct Case {
        const char *name;
        int status;
        QByteArray type;
        const char *expected;
    };
    // The answers share one body, so only status and type tell the rows apart. A 403 is reported
    // by its number; with 200, a web page gets the same words as a playlist.
    const QList<Case> cases{
        {"forbidden", 403, "text/plain", "The video couldn't be downloaded (the site answered 403)."},
        {"hls playlist", 200, "application/vnd.apple.mpegurl", "pexels.com gave a playlist, not a video file: this video can't be saved here."},
        {"dash manifest", 200, "application/dash+xml", "pexels.com gave a playlist, not a video file: this video can't be saved here."},
        {"page", 200, "text/html", "pexels.com gave a playlist, not a video file: this video can't be saved here."},
    };
    for (const Case &each : cases) {
        clearSaved();
        FixtureWeb::shared().reset();
        // The handler stays in the shared fixture after this pass, so it captures copies and not a
        // reference to the row.
        const int status = each.status;
        const QByteArray type = each.type;
        FixtureWeb::shared().handle(test::kVideoHost, test::kVideoPath, [status, type](const FixtureWeb::Request &) {
            FixtureWeb::Answer answer;
            answer.status = status;
            answer.contentType = type;
            answer.body = "#EXTM3U\n";
            return answer;
        });
        test::OwnedHits hits;
        Hit &hit = hits.add(test::clipResult(), {{"pexels", 1}});
        Reports reports;
        VideoSaver::save(&hit, nullptr, reports.report());
        ASSERT_TRUE(test::waitFor([&] { return reports.lasts() == 1; })) << each.name;
        EXPECT_EQ(reports.last(), QString::fromUtf8(each.expected)) << each.name;
        EXPECT_TRUE(savedFiles().isEmpty()) << each.name;
        // Nothing more comes after the refusal, such as the cancelled request's end.
        Reports after;
        // A second full save keeps events running long enough for a late closing report of the
        // first to arrive; it would raise that count to 2.
        VideoSaver::save(&hit, nullptr, after.report());
        ASSERT_TRUE(test::waitFor([&] { return after.lasts() == 1; })) << each.name;
        EXPECT_EQ(reports.lasts(), 1) << each.name;
    }
}

// A file that never ends is given up at the limit and one that never comes at the deadline,
// long before the transfer's own time-out; neither leaves a file.
TEST(VideoSaver, AFileBeyondItsLimitOrItsDeadlineIsGivenUp)
{
    using namespace std::chrono_literals;
    const QString address = QStringLiteral("https://") + test::kVideoHost + test::kVideoPath;
    FixtureWeb::Answer endless;
    // A page or playlist type would be refused at once, before the size limit could matter.
    endless.contentType = "video/webm";
    endless.endless = true;
    FixtureWeb::Answer stalled;
    stalled.silent = true;
    constexpr qint64 kMost = 256 * 1024;
    // Each row makes one bound tight and keeps the other out of reach: the endless answer has 60
    // seconds to pass 256 KiB, and the silent one has 1.5 seconds and sends no bytes to count.
    const struct {
        const char *name;
        FixtureWeb::Answer answer;
        Bounded::Limit limit;
        QString expected;
    } cases[] = {
        {"endless", endless, {kMost, 60s, false},
         QStringLiteral("The video couldn't be downloaded (it is larger than ") + Sizes::mb(kMost) + QStringLiteral(").")},
        {"never answered", stalled, {kMost, 1500ms, false}, QStringLiteral("The video couldn't be downloaded (it took too long).")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearSaved();
        FixtureWeb::shared().reset();
        const FixtureWeb::Answer answer = c.answer;
        FixtureWeb::shared().handle(test::kVideoHost, test::kVideoPath, [answer](const FixtureWeb::Request &) { return answer; });
        test::OwnedHits hits;
        Hit &hit = hits.add(test::clipResult(), {{"pexels", 1}});
        Reports reports;
        VideoSaver::save(&hit, nullptr, reports.report(), c.limit);
        ASSERT_TRUE(test::waitFor([&] { return reports.lasts() == 1; }, 30000));
        EXPECT_EQ(reports.last(), c.expected);
        EXPECT_TRUE(savedFiles().isEmpty());
        if (c.answer.endless) {
            // Giving up must also close the connection, or the endless answer would go on in the
            // background.
            ASSERT_TRUE(test::waitFor([] { return !FixtureWeb::shared().hangUps().isEmpty(); }));
            const FixtureWeb::HangUp hangUp = FixtureWeb::shared().hangUps().first();
            EXPECT_EQ(hangUp.address, QUrl(address));
            // Data already in buffers lets the server send more than the limit before it notices,
            // so the bound is loose: 64 * 256 KiB is 16 MiB.
            EXPECT_LT(hangUp.sent, 64 * kMost);
        }
    }
}

TEST(VideoSaver, SitesAndResultsWithoutAFile)
{
    test::OwnedHits hits;
    RawHit raw = test::clipResult();
    raw.page = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    Hit &youtube = hits.add(raw, {{"youtube", 1}});
    Reports refused;
    VideoSaver::save(&youtube, nullptr, refused.report());
    // Compared without a wait: this refusal has to be reported before save returns, and as the
    // only message.
    EXPECT_EQ(refused.said, (QList<std::pair<QString, bool>>{{QStringLiteral("Videos from this site can be watched here, not saved."), true}}));

    raw = test::clipResult();
    // With no file address in the result, save has to turn to the player, and this one has nothing
    // playing yet.
    raw.full = QString();
    Hit &stream = hits.add(raw, {{"pexels", 1}});
    PlayerWebView player(true);
    Reports early;
    VideoSaver::save(&stream, &player, early.report());
    EXPECT_EQ(early.said, (QList<std::pair<QString, bool>>{
                              {QStringLiteral("Downloading needs the video playing first (only its file can be saved)."), true}}));
    EXPECT_TRUE(FixtureWeb::shared().requests().isEmpty());
}

TEST(VideoSaver, ExtensionAndSilence)
{
    struct Case {
        const char *path;
        QByteArray type;
        const char *file;
        bool silent;
    };
    // Without an extension in the address the type decides: video/webm gives .webm, while
    // video/mp2t ends up as .mp4. An upper-case .MOV is written in lower case. The served bytes
    // are the same in all rows, so the note about sound can't come from the content; the row that
    // expects it has MUTED in its path.
    const QList<Case> cases{
        {"/v/clip.MOV", "video/quicktime", "Waves 1.mov", false},
        {"/v/clip", "video/webm", "Waves 1.webm", false},
        {"/v/clip", "video/mp2t", "Waves 1.mp4", false},
        {"/v/MUTED/clip.mp4", "video/mp4", "Waves 1.mp4", true},
    };
    for (const Case &each : cases) {
        clearSaved();
        FixtureWeb::shared().reset();
        const QByteArray type = each.type;
        FixtureWeb::shared().handle(test::kVideoHost, QString::fromUtf8(each.path), [type](const FixtureWeb::Request &) {
            FixtureWeb::Answer answer;
            answer.contentType = type;
            answer.body = test::clip();
            return answer;
        });
        test::OwnedHits hits;
        RawHit raw = test::clipResult();
        raw.full = QStringLiteral("https://") + test::kVideoHost + QString::fromUtf8(each.path);
        Hit &hit = hits.add(raw, {{"pexels", 1}});
        Reports reports;
        VideoSaver::save(&hit, nullptr, reports.report());
        ASSERT_TRUE(test::waitFor([&] { return reports.lasts() == 1; })) << each.path;
        EXPECT_EQ(savedFiles(), QStringList{QString::fromUtf8(each.file)}) << each.path;
        // Comparing with the flag also proves that the other rows carry no such note.
        EXPECT_EQ(reports.last().endsWith(QStringLiteral(" It has no sound: pexels.com keeps the sound apart from the picture.")), each.silent)
            << reports.last().toStdString();
    }
}

} // namespace
