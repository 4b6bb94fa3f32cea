#include "diagnostics/AppRun.h"
#include "engines/Engines.h"
#include "engines/PictureEnginesTesting.h"
#include "fonts/FontLibrary.h"
#include "fonts/FontTesting.h"
#include "local/GeneratedPictures.h"
#include "support/Grabs.h"
#include "support/Slowness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

// The "--ui" scenarios on the reels pager, the home feed, the fonts page and the duplicate
// groups among web results, each run as its own process in a test home against the fixture
// web, with the shortest waits the command line allows.
namespace {

using test::FixtureWeb;

class UIWebScenarios : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(QDir().mkpath(outDir()));
    }

    [[nodiscard]] QString outDir() const { return m_work.filePath(QStringLiteral("out")); }
    [[nodiscard]] QString folder() const { return m_work.filePath(QStringLiteral("pictures")); }
    [[nodiscard]] QString step(const QString &name) const { return QDir(outDir()).filePath(name + QStringLiteral(".png")); }

    test::AppRun ui(const QStringList &rest)
    {
        test::AppRun run = test::runAppIn(m_home.path(), QStringList{QStringLiteral("--ui"), outDir()} + rest, 300000);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        return run;
    }

    // Photographs made here, each a different scene, written as JPEG into the test folder.
    void writePictures(int count)
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        for (int n = 1; n <= count; ++n) {
            QFile file(QDir(folder()).filePath(QStringLiteral("scene-%1.jpg").arg(n)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test::encoded(test::scene(quint32(40 + n)), "jpg", 90));
        }
    }

    // The status line of a step, "" when it was not printed.
    static QString status(const test::AppRun &run, const QString &name)
    {
        return run.lineStarting(u'[' + name + QStringLiteral("] "));
    }

    // The lines after the line `start` that begin with two blanks, up to the first that
    // doesn't: the section lines printed after a step's status line.
    static QStringList indented(const test::AppRun &run, const QString &start)
    {
        const QStringList lines = run.lines();
        const qsizetype from = lines.indexOf(start);
        QStringList found;
        if (from < 0)
            return found;
        for (qsizetype i = from + 1; i < lines.size() && lines[i].startsWith(QStringLiteral("  ")); ++i)
            found << lines[i];
        return found;
    }

    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/mvi-ui-home-XXXXXX")};
    QTemporaryDir m_work;
};

// ---- The reels pager.

// The reel a status line names; none for "-" or a missing line.
std::optional<int> reelAt(const QString &line)
{
    static const QRegularExpression at(QStringLiteral(", reels (true|false) at (\\d+|-), "));
    const QRegularExpressionMatch match = at.match(line);
    if (!match.hasMatch() || match.captured(2) == u"-")
        return std::nullopt;
    return match.captured(2).toInt();
}

TEST_F(UIWebScenarios, reels_over_a_folder_pages_zooms_and_closes)
{
    // The index takes MPEG-4 videos, not WebM: the WebM stays out of the results.
    writePictures(3);
    ASSERT_TRUE(QFile::copy(QStringLiteral(MVI_FIXTURES_DIR "/video/clip.webm"), QDir(folder()).filePath(QStringLiteral("clip.webm"))));

    const test::AppRun run = ui({QStringLiteral("reels"), folder()});

    const QStringList steps = {QStringLiteral("1-reels"), QStringLiteral("2-next"), QStringLiteral("3-next"),
                               QStringLiteral("3b-zoomed"), QStringLiteral("4-closed")};
    QList<std::optional<int>> at;
    for (const QString &name : steps) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(step(name));
        EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(1240, 840));
        const QString line = status(run, name);
        EXPECT_TRUE(line.startsWith(u'[' + name + QStringLiteral("] shown 3, sections 1, picked 0, picking false, reels ")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(name == u"4-closed" ? QStringLiteral(", reels false at ") : QStringLiteral(", reels true at ")));
        at << reelAt(line);
    }
    // Three reels, one after the other; the zoom stays on the third, which stays selected.
    ASSERT_TRUE(at[0] && at[1] && at[2]);
    EXPECT_NE(*at[0], *at[1]);
    EXPECT_NE(*at[1], *at[2]);
    EXPECT_NE(*at[0], *at[2]);
    EXPECT_EQ(at[3], at[2]);
    EXPECT_EQ(at[4], at[2]);
    // Pictures of this machine have no web player.
    EXPECT_EQ(run.lines().filter(QRegularExpression(QStringLiteral("^players: "))),
              (QStringList{QStringLiteral("players: []"), QStringLiteral("players: []")}));
    // The zoom and pan as set, printed while the third reel is magnified.
    const QStringList lines = run.lines();
    const qsizetype zoomed = lines.indexOf(QStringLiteral("zoom 2.5 pan (-120.0, 60.0)"));
    ASSERT_GE(zoomed, 0) << run.out.toStdString();
    EXPECT_TRUE(lines.value(zoomed - 1).startsWith(QStringLiteral("[3b-zoomed] ")));
    EXPECT_TRUE(lines.value(zoomed + 1).startsWith(QStringLiteral("[4-closed] ")));
    EXPECT_TRUE(test::saveGrab(QImage(step(QStringLiteral("3b-zoomed"))), QStringLiteral("ui-reels-zoomed.png")));
}

TEST_F(UIWebScenarios, reels_over_words_pages_through_the_videos_found)
{
    const test::AppRun run = ui({QStringLiteral("reels"), QStringLiteral("red car"), QStringLiteral("videos"), QString::number(20 * test::kSlowness)});

    // The words went to the video engines; Bing's and Yahoo's pages answer.
    EXPECT_FALSE(pictures::requests(QStringLiteral("www.bing.com"), QStringLiteral("/videos/search")).isEmpty());
    EXPECT_FALSE(pictures::requests(QStringLiteral("video.search.yahoo.com"), QStringLiteral("/search/video")).isEmpty());
    QList<std::optional<int>> at;
    for (const char *name : {"1-reels", "2-next", "3-next", "3b-zoomed"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QImage(step(QString::fromLatin1(name))).isNull());
        const QString line = status(run, QString::fromLatin1(name));
        EXPECT_TRUE(line.contains(QStringLiteral(", reels true at "))) << line.toStdString();
        at << reelAt(line);
    }
    EXPECT_TRUE(status(run, QStringLiteral("4-closed")).contains(QStringLiteral(", reels false at ")));
    ASSERT_TRUE(at[0] && at[1] && at[2]);
    EXPECT_NE(*at[0], *at[1]);
    EXPECT_NE(*at[1], *at[2]);
    // The current reel of a web video plays in one web player: its title, what it plays and
    // its last event.
    const QStringList players = run.lines().filter(QRegularExpression(QStringLiteral("^players: ")));
    ASSERT_EQ(players.size(), 2);
    const QRegularExpression onePlayer(QStringLiteral("^players: \\[\"[^\"]{0,40} (none|file|player|page) [^\" ]+\"\\]$"));
    for (const QString &line : players)
        EXPECT_TRUE(onePlayer.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(run.lines().contains(QStringLiteral("zoom 2.5 pan (-120.0, 60.0)")));
}

// ---- The home feed.

// The public interfaces of the home feed answer a few new things each; the stock sites'
// pages are missing, so their engines end at once.
void serveHomeSources(FixtureWeb &web)
{
    web.handle(QStringLiteral("commons.wikimedia.org"), QStringLiteral("/w/api.php"), [](const FixtureWeb::Request &request) {
        const bool videos = request.query().queryItemValue(QStringLiteral("gsrsearch"), QUrl::FullyDecoded) == u"filetype:video";
        QJsonArray pages;
        for (int n = 1; n <= (videos ? 1 : 2); ++n) {
            const QString name = videos ? QStringLiteral("Fresh clip.webm") : QStringLiteral("Fresh picture %1.jpg").arg(n);
            const QJsonObject info{{"url", "https://upload.wikimedia.org/c/" + name},
                                   {"thumburl", "https://upload.wikimedia.org/c/640px-" + name},
                                   {"mime", videos ? "video/webm" : "image/jpeg"},
                                   {"width", 1600},
                                   {"height", 1200},
                                   {"timestamp", videos ? "2026-12-02T10:00:00Z" : QStringLiteral("2026-12-0%1T10:00:00Z").arg(4 - n)}};
            pages << QJsonObject{{"title", "File:" + name}, {"index", n}, {"imageinfo", QJsonArray{info}}};
        }
        return pictures::json({{"query", QJsonObject{{"pages", pages}}}});
    });
    web.handle(QStringLiteral("api.dailymotion.com"), QStringLiteral("/videos"), [](const FixtureWeb::Request &) {
        return pictures::json({{"list", QJsonArray{QJsonObject{{"id", "xtrend"}, {"title", "Trending"}, {"created_time", 1796119200}}}}});
    });
    web.handle(QStringLiteral("archive.org"), QStringLiteral("/advancedsearch.php"), [](const FixtureWeb::Request &) {
        return pictures::json({{"response", QJsonObject{{"docs", QJsonArray{QJsonObject{{"identifier", "new_film"},
                                                                                        {"title", "New film"},
                                                                                        {"publicdate", "2026-11-30T10:00:00Z"}}}}}}});
    });
}

TEST_F(UIWebScenarios, home_lists_its_sections_now_and_later_then_its_engines_and_videos)
{
    writePictures(2);
    serveHomeSources(FixtureWeb::shared());

    const test::AppRun run = ui({QStringLiteral("home"), QStringLiteral("6"), folder()});

    for (const char *name : {"1-home-now", "2-home-later", "3-home-videos"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QImage(step(QString::fromLatin1(name))).isNull());
        EXPECT_FALSE(status(run, QString::fromLatin1(name)).isEmpty());
    }
    // At once: the folder indexed first is this machine's newest; each section by its count.
    const QStringList now = indented(run, status(run, QStringLiteral("1-home-now")));
    EXPECT_TRUE(now.contains(QStringLiteral("  On This Computer · newest: 2"))) << now.join(u'\n').toStdString();
    for (const QString &line : now)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^  [^:]+: \\d+$")).match(line).hasMatch()) << line.toStdString();

    // Later: the web's new pictures too, newest first, each as its site, kind and day.
    const QStringList later = indented(run, status(run, QStringLiteral("2-home-later")));
    ASSERT_EQ(later.size(), 2) << later.join(u'\n').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^  On This Computer · newest: 2 - \\S*pictures picture \\S* \\| \\S*pictures picture \\S*$"))
                    .match(later[0])
                    .hasMatch())
        << later[0].toStdString();
    EXPECT_EQ(later[1], QStringLiteral("  New on the web: 2 - commons.wikimedia.org picture 3 Dec 2026 | commons.wikimedia.org picture 2 Dec 2026"));

    // The engines with their counts; those still at work say so.
    const QString engines = run.lineStarting(QStringLiteral("engines: "));
    for (const char *entry : {"\"home-commons=3 \"", "\"home-dailymotion=1 \"", "\"home-archive=1 \""})
        EXPECT_TRUE(engines.contains(QString::fromUtf8(entry))) << engines.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^engines: \\[(\"home-\\w+=\\d+ [^\"]*\"(, )?){8}\\]$")).match(engines).hasMatch())
        << engines.toStdString();

    // The videos only, as the picture of that step counted them.
    const QRegularExpressionMatch videos = QRegularExpression(QStringLiteral("^videos only: (\\d+)$")).match(run.lineStarting(QStringLiteral("videos only: ")));
    ASSERT_TRUE(videos.hasMatch());
    EXPECT_TRUE(status(run, QStringLiteral("3-home-videos")).startsWith(QStringLiteral("[3-home-videos] shown ") + videos.captured(1) + u','));
    EXPECT_TRUE(test::saveGrab(QImage(step(QStringLiteral("2-home-later"))), QStringLiteral("ui-home-later.png")));
}

TEST_F(UIWebScenarios, home_without_a_folder_goes_on_with_the_feed_alone)
{
    serveHomeSources(FixtureWeb::shared());

    const test::AppRun run = ui({QStringLiteral("home"), QStringLiteral("1")});

    const QStringList sections = indented(run, status(run, QStringLiteral("1-home-now")))
        + indented(run, status(run, QStringLiteral("2-home-later")));
    EXPECT_TRUE(sections.filter(QStringLiteral("On This Computer")).isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(run.lineStarting(QStringLiteral("videos only: ")).isEmpty());
}

// ---- The fonts page.

TEST_F(UIWebScenarios, fonts_counts_the_catalogue_and_its_previews)
{
    QFile catalogue(QStringLiteral(MVI_FIXTURES_DIR "/web/fonts.google.com/metadata/fonts"));
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    const std::optional<QList<FontLibrary::Face>> google = FontLibrary::catalogue(catalogue.readAll());
    ASSERT_TRUE(google);
    ASSERT_EQ(google->size(), 7);
    // Every family the catalogue names a style of can be fetched; "Lone Family" names none.
    for (const FontLibrary::Face &face : *google)
        test::serveFamily(face.family, face.styles);

    const test::AppRun run = ui({QStringLiteral("fonts"), QStringLiteral("4")});

    for (const char *name : {"1-fonts", "2-fonts-arabic", "3-fonts-google"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QImage(step(QString::fromLatin1(name))).isNull());
        EXPECT_FALSE(status(run, QString::fromLatin1(name)).isEmpty());
    }
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral("^fonts: (\\d+) \\(google 7\\), arabic shown 7, previews ready 6$"))
            .match(run.lineStarting(QStringLiteral("fonts: ")));
    ASSERT_TRUE(counts.hasMatch()) << run.out.toStdString();
    // This machine's families come first and there are some.
    EXPECT_GT(counts.captured(1).toInt(), 7);
    // The preview text stays for the next start.
    QFile settings(QDir(m_home.path()).filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(settings.readAll()).object().value(QStringLiteral("fontSample")).toString(),
              QStringLiteral("Mirvo Media · ميرفو"));
    EXPECT_TRUE(test::saveGrab(QImage(step(QStringLiteral("3-fonts-google"))), QStringLiteral("ui-fonts-google.png")));
}

// ---- Duplicate groups among web results.

// How many pictures the web search finds twice: two copies of each, one big, one small.
constexpr int kCopiedPictures = 14;

// Bing finds every copied picture twice, on two sites and in two sizes, and two pictures
// once; the thumbnails are the pictures themselves, each copy re-encoded at its own size.
void serveCopies(FixtureWeb &web)
{
    QString tiles;
    const auto tile = [&tiles](const QString &id, const QString &site, const QString &size) {
        tiles += QStringLiteral("<li><div class=\"iuscp\"><div class=\"imgpt\"><a class=\"iusc\" "
                                "m='{\"murl\":\"https://%2/%1.jpg\",\"turl\":\"https://tse1.mm.bing.net/th?id=OIP.%1\","
                                "\"purl\":\"https://%2/page/%1\",\"t\":\"Picture %1\"}'></a>"
                                "<div class=\"img_info\"><span>%3 · jpeg</span></div></div></div></li>\n")
                     .arg(id, site, size);
    };
    for (int n = 1; n <= kCopiedPictures; ++n) {
        tile(QStringLiteral("c%1big").arg(n), QStringLiteral("big%1.example").arg(n), QStringLiteral("1600 x 1200"));
        tile(QStringLiteral("c%1small").arg(n), QStringLiteral("small%1.example").arg(n), QStringLiteral("800 x 600"));
    }
    tile(QStringLiteral("once1"), QStringLiteral("once.example"), QStringLiteral("640 x 480"));
    tile(QStringLiteral("once2"), QStringLiteral("once.example"), QStringLiteral("640 x 480"));
    const QString page = QStringLiteral("<ul class=\"dgControl_list\">\n") + tiles + QStringLiteral("</ul>");
    web.handle(QStringLiteral("www.bing.com"), QStringLiteral("/images/search"),
               [page](const FixtureWeb::Request &) { return pictures::page(page); });
    web.handle(QStringLiteral("tse1.mm.bing.net"), QStringLiteral("/th"), [](const FixtureWeb::Request &request) {
        static const QRegularExpression named(QStringLiteral("^OIP\\.(?:c(\\d+)(big|small)|once(\\d+))$"));
        const QRegularExpressionMatch match = named.match(request.query().queryItemValue(QStringLiteral("id")));
        if (!match.hasMatch())
            return test::reply(404, "", "text/plain");
        const bool copied = !match.captured(1).isEmpty();
        const quint32 seed = copied ? 100 + match.captured(1).toUInt() : 500 + match.captured(3).toUInt();
        const bool small = match.captured(2) == u"small";
        const QImage picture = test::scene(seed).scaled(small ? QSize(200, 150) : QSize(400, 300), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation);
        return test::reply(200, test::encoded(picture, small ? "jpg" : "png"), small ? "image/jpeg" : "image/png");
    });
}

TEST_F(UIWebScenarios, webdupes_lists_the_groups_of_copies_among_web_pictures)
{
    serveCopies(FixtureWeb::shared());
    // Only Bing searches: other engines' fixture pages answer any words, each at its own pace.
    ASSERT_TRUE(test::keepOnlyEngines(m_home.path(), {QStringLiteral("bing")}));

    // Bing's one page answers within a second or two; the wait is several times that, for a
    // busy machine, and the scenario reads the results only once all of it has passed.
    constexpr int kLater = 12 * test::kSlowness;
    QElapsedTimer ran;
    ran.start();
    const test::AppRun run = ui({QStringLiteral("webdupes"), QStringLiteral("red car"), QStringLiteral("photos"), QString::number(kLater)});
    EXPECT_GE(ran.elapsed(), kLater * 1000) << run.out.toStdString();

    EXPECT_EQ(run.lineStarting(QStringLiteral("results: ")), QStringLiteral("results: %1").arg(2 * kCopiedPictures + 2));
    const QString line = status(run, QStringLiteral("1-webgroups"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("[1-webgroups] shown %1, sections %2, ").arg(2 * kCopiedPictures).arg(kCopiedPictures)))
        << line.toStdString();
    EXPECT_FALSE(QImage(step(QStringLiteral("1-webgroups"))).isNull());

    // Twelve groups of the fourteen, each the big copy first, as site and size.
    const QStringList groups = indented(run, line);
    ASSERT_EQ(groups.size(), 12) << run.out.toStdString();
    QStringList seen;
    for (const QString &group : groups) {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(
            "^  [^:]+: \\[\"big(\\d+)\\.example 1600x1200\", \"small(\\d+)\\.example 800x600\"\\]$")).match(group);
        ASSERT_TRUE(match.hasMatch()) << group.toStdString();
        EXPECT_EQ(match.captured(1), match.captured(2));
        seen << match.captured(1);
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 12);
    EXPECT_TRUE(test::saveGrab(QImage(step(QStringLiteral("1-webgroups"))), QStringLiteral("ui-webgroups.png")));
}

} // namespace
