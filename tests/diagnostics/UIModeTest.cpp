/*
 * Tests UITestDelegate at two levels. The first tests call its static helpers directly and compare
 * return values; the later ones start the application with `--ui` and judge the run by its exit
 * code, its printed lines, the PNGs it wrote and the files left on disk. UIModeHits supplies hits
 * for the direct calls, while UIModeTest gives each test a fresh home, picture folder and out dir.
 * The application is another process, so a test must write its pictures and settings before the
 * run, and must see that the run finished before reading its results.
 */
#include "diagnostics/UITestDelegate.h"

#include "diagnostics/AppRun.h"
#include "fetch/FakeCompanion.h"
#include "local/GeneratedPictures.h"
#include "runtime/Hit.h"
#include "support/OwnedHits.h"
#include "video/PlayerWebView.h"
#include "video/VideoTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Compared as the whole output of a run, so the application's wording and this text have to change
// together.
const QString kUsageLine = QStringLiteral("usage: --ui <out dir> dupes|reels|move|webdupes <folder or words>");

// ---- The pure parts.

TEST(UIModeParts, the_window_width_is_a_number_text_or_the_default)
{
    // Text that isn't a number from end to end gives 1240: a leading blank or a trailing "px" is
    // enough to refuse it. Zero, negative and non-finite numbers give 1240 too. A fraction comes
    // out whole ("800.4" gives 800), and a finite number that is too large is cut to 10000 instead
    // of falling back.
    const struct {
        const char *text;
        int width;
    } cases[] = {
        {"", 1240},     {"wide", 1240}, {"1500", 1500},  {"1e3", 1000},   {"800.4", 800},
        {" 900", 1240}, {"900px", 1240}, {"0", 1240},    {"-300", 1240},  {"nan", 1240},
        {"inf", 1240},  {"99999", 10000},
    };
    // The text is printed with a failure because the two widths alone wouldn't tell which row
    // failed; many rows share 1240.
    for (const auto &c : cases)
        EXPECT_EQ(UITestDelegate::windowWidth(QString::fromLatin1(c.text)), c.width) << c.text;
}

TEST(UIModeParts, seconds_are_the_whole_text_as_a_number_else_the_default)
{
    // The rules differ from those for the width. Zero is a valid answer here, and infinity counts
    // as a very large number, cut to 86400 just as "1e30" is, where the width would take its
    // default. NaN and negative numbers still give the default, which is the 30 passed in the call
    // below.
    const struct {
        const char *text;
        double seconds;
    } cases[] = {
        {"40", 40}, {"2.5", 2.5}, {"1e1", 10}, {"", 30}, {"40s", 30}, {"forty", 30},
        {"-5", 30}, {"nan", 30},  {"inf", 86400}, {"1e30", 86400}, {"0", 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(UITestDelegate::seconds(QString::fromLatin1(c.text), 30), c.seconds) << c.text;
}

TEST(UIModeParts, the_test_folder_is_absolute_and_standardised)
{
    // Relative subjects are resolved against the working directory, which depends on how the tests
    // are started, so the expected paths are built from it.
    const QString here = QDir::currentPath();
    // In the first row "." disappears, "b/.." cancels out and the closing slash is dropped,
    // leaving /tmp/a/c. None of these folders is made first, so the result may not depend on their
    // being on disk.
    const struct {
        QString subject;
        QString folder;
    } cases[] = {
        {QStringLiteral("/tmp/a/./b/../c/"), QStringLiteral("/tmp/a/c")},
        {QStringLiteral("pics"), here + QStringLiteral("/pics")},
        {QStringLiteral("./pics/../more"), here + QStringLiteral("/more")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UITestDelegate::testFolder(c.subject), c.folder) << c.subject.toStdString();
}

// Owns the hits and the folder of a test, so the plain `Hit *` pointers handed out stay good until
// the test ends.
class UIModeHits : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running with an unusable folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // An empty `local` leaves the hit without a local file, which is how the tests make a web
    // result. A path that is given needn't exist: nothing is created here, so a hit can also stand
    // for a file that has gone.
    Hit *hit(const QString &local, const QString &title = QStringLiteral("t"))
    {
        // Numbers run from 1 in order of creation, since the size is read before the new hit is
        // added.
        auto made = std::make_unique<Hit>(int(hits.size()) + 1, RawHit());
        made->title = title;
        if (!local.isEmpty())
            made->setLocal(QUrl::fromLocalFile(local));
        hits.push_back(std::move(made));
        // The pointer survives later calls: when the vector grows it moves the unique_ptrs, not
        // the hits they own.
        return hits.back().get();
    }

    // Makes an empty file and returns its full path; the QFile closes as it goes out of scope. The
    // check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    QString file(const QString &name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<Hit>> hits;
};

TEST_F(UIModeHits, test_pictures_are_local_files_inside_the_folder)
{
    // The folder is never created, so the answers below come from the paths alone.
    const QString folder = dir.path() + QStringLiteral("/pics");
    Hit *inside = hit(folder + QStringLiteral("/a.jpg"));
    Hit *deeper = hit(folder + QStringLiteral("/sub/b.jpg"));
    Hit *beside = hit(dir.path() + QStringLiteral("/pics-other/c.jpg"));
    Hit *web = hit(QString());
    Hit *theFolder = hit(folder);
    // One hit outside is enough to refuse the whole list, whether it comes last (`beside`) or
    // first (`web`). "/pics-other/c.jpg" is there because its path begins with the folder's own
    // path: comparing beginnings without the separating slash would let it through.
    const struct {
        const char *what;
        QList<Hit *> hits;
        bool passes;
    } cases[] = {
        {"none", {}, true},
        {"inside and deeper", {inside, deeper}, true},
        {"a folder whose name only begins the same", {inside, beside}, false},
        {"a web result", {web, inside}, false},
        {"the folder itself", {theFolder}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UITestDelegate::testPictures(c.hits, folder), c.passes) << c.what;
}

TEST_F(UIModeHits, on_disk_lists_only_the_hits_with_a_local_file)
{
    // Only this hit has a real file; `gone` has a path with nothing behind it.
    Hit *here = hit(file(QStringLiteral("here.jpg")));
    Hit *gone = hit(dir.filePath(QStringLiteral("gone.jpg")));
    Hit *web = hit(QString());
    // The answers keep the order of the hits but not their positions: the web result in the middle
    // leaves no entry, so three hits give two answers.
    EXPECT_EQ(UITestDelegate::onDisk({here, web, gone}), (QStringList{QStringLiteral("here"), QStringLiteral("gone")}));
    EXPECT_EQ(UITestDelegate::onDisk(QList<Hit *>{web}), QStringList());
    // A missing file is still listed: what counts is that the hit has a local path, not that the
    // file exists.
    EXPECT_EQ(UITestDelegate::localFiles({web, gone}), QStringList{dir.filePath(QStringLiteral("gone.jpg"))});
}

TEST(UIModePlayerLine, a_player_with_nothing_to_show_is_dashes_and_none)
{
    const PlayerWebView player(true);
    // The parts are title, source and last event, so an empty player still gives three words.
    EXPECT_EQ(UITestDelegate::playerLine(player), QStringLiteral("- none -"));
}

TEST(UIModePlayerLine, a_playing_player_shows_its_title_source_and_last_event)
{
    const std::shared_ptr<test::Referers> referers = test::serveClip();
    test::OwnedHits hits;
    Hit &hit = hits.add(test::clipResult(), {{QStringLiteral("pexels"), 1}});
    PlayerWebView player(true);
    player.show();
    // The second title has 39 plain letters, then "e" with a combining accent: 40 characters to a
    // reader but 41 UTF-16 units. Cutting at 40 units would keep the "e" and lose its accent.
    const struct {
        QString title;
        QString shown;
    } cases[] = {
        {QStringLiteral("Waves"), QStringLiteral("Waves")},
        // Forty as a reader counts them: an accent written after its letter stays with it.
        {QString(39, u'x') + QStringLiteral("e\u0301 and more"), QString(39, u'x') + QStringLiteral("e\u0301")},
    };
    player.play(&hit, 0);
    // The line ends with the player's last event, so there is nothing definite to compare until
    // one has arrived.
    ASSERT_TRUE(test::waitFor([&] { return player.media().contains(QStringLiteral("ev")); }, 30000));
    // Which event came last depends on timing, so the test takes whatever is there instead of
    // expecting a fixed name.
    const QString event = player.media().value(QStringLiteral("ev")).toString();
    for (const auto &c : cases) {
        // The title changes after play() and the clip isn't started again, so the line has to read
        // the hit's current title.
        hit.title = c.title;
        EXPECT_EQ(UITestDelegate::playerLine(player), c.shown + QStringLiteral(" file ") + event) << c.title.toStdString();
    }
}

// ---- Runs of the mode.

TEST(UIModeRuns, without_a_test_home_it_refuses_before_reading_the_arguments)
{
    // The variable is removed explicitly because the shell that runs the tests may have it set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MVI_HOME"));
    const test::AppRun run = test::runAppWith(environment, {QStringLiteral("--ui")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 2);
    // The arguments are too few as well, and that also ends with code 2, as the next test shows.
    // Only the text proves that the home was checked first.
    EXPECT_EQ(run.lines(), QStringList{QStringLiteral("--ui runs only in a test copy (MVI_HOME)")});
}

TEST(UIModeRuns, fewer_than_three_arguments_give_the_usage_line)
{
    // The scenario is a known one and only its subject is missing, so the usage line can come only
    // from the count of arguments.
    const test::AppRun run = test::runApp({QStringLiteral("--ui"), QDir::tempPath(), QStringLiteral("move")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.lines(), QStringList{kUsageLine});
}

TEST(UIModeRuns, an_unknown_scenario_gives_the_usage_line_and_ends_as_done)
{
    // Names match exactly (a capital letter or a blank makes another name), and only the nine
    // scenarios' names are known: a round of searches is not one of them.
    for (const QString &name : {QStringLiteral("Dupes"), QStringLiteral("webdupes "), QStringLiteral("searches")}) {
        SCOPED_TRACE(name.toStdString());
        const test::AppRun run = test::runApp({QStringLiteral("--ui"), QDir::tempPath(), name, QStringLiteral("x")});
        ASSERT_TRUE(run.finished);
        // Unlike too few arguments, which end with 2, an unknown name ends with 0; a caller can't
        // tell it from a completed scenario by the code.
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.lines(), QStringList{kUsageLine});
    }
}

// A test home and a folder of generated pictures for each test; the out dir gets the pictures.
class UIModeTest : public ::testing::Test
{
protected:
    // The out dir is made here because the mode doesn't make it: a run given an absent one leaves
    // it absent.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(work.isValid());
        folder = work.filePath(QStringLiteral("pics"));
        out = work.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(out));
    }

    // `name` may hold a subfolder, as in "sub/deeper.png", so the parent is made first. The file
    // closes on return, which puts its bytes on disk before a run looks for them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Tests that need unlike pictures pass different seeds; the same picture twice would count as
    // copies in the dupes scenario.
    QString scene(const QString &name, quint32 seed)
    {
        return write(name, test::encoded(test::scene(seed, QSize(320, 240)), "png"));
    }

    // A run in the test home; `width` goes to MVI_WIDTH when given.
    test::AppRun ui(const QString &scenario, const QString &subject, const QString &width = {})
    {
        // The home belongs to the test, not to the run, so a second run in one test starts with
        // what the first left there.
        QProcessEnvironment environment = test::appEnvironment(home.path());
        if (!width.isNull())
            environment.insert(QStringLiteral("MVI_WIDTH"), width);
        return test::runAppWith(environment, {QStringLiteral("--ui"), out, scenario, subject});
    }

    // The picture of a step was written and is the window's size.
    void expectPicture(const QString &step, int width = UITestDelegate::kWidth)
    {
        // A missing or unreadable file loads as a null image of size 0 by 0, so the size checks
        // fail along with the first one.
        const QImage picture(out + u'/' + step + QStringLiteral(".png"));
        EXPECT_FALSE(picture.isNull()) << step.toStdString();
        EXPECT_EQ(picture.width(), width) << step.toStdString();
        EXPECT_EQ(picture.height(), UITestDelegate::kHeight) << step.toStdString();
    }

    // Kept apart from `work`, so that what the application stores never lands among the pictures
    // it indexes.
    QTemporaryDir home;
    QTemporaryDir work;
    QString folder;
    QString out;
};

// Builds a list the way the run prints it, as in ["a", "b"], and [] when empty. Quotes inside an
// item aren't escaped, so it suits only plain paths.
QString list(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items)
        quoted << u'"' + item + u'"';
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

TEST_F(UIModeTest, move_moves_two_pictures_and_back_then_copies_them_and_takes_the_copies_away)
{
    const QString a = scene(QStringLiteral("a.png"), 1);
    const QString b = scene(QStringLiteral("b.png"), 2);
    const QString movedHere = folder + QStringLiteral("/moved here");

    const test::AppRun run = ui(QStringLiteral("move"), folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.lineStarting(QStringLiteral("indexed ")), QStringLiteral("indexed 2"));
    EXPECT_TRUE(run.lineStarting(QStringLiteral("[1-local] ")).startsWith(QStringLiteral("[1-local] shown 2, sections ")))
        << run.out.toStdString();

    // Which of the two comes first is the grid's order; the lines name both either way.
    const QString after = run.lineStarting(QStringLiteral("after move: "));
    // Both orders are spelled out in full, so a line that names one picture twice or leaves one
    // out still fails.
    const QString movedFirst = list({movedHere + QStringLiteral("/a.png"), movedHere + QStringLiteral("/b.png")});
    const QString movedOther = list({movedHere + QStringLiteral("/b.png"), movedHere + QStringLiteral("/a.png")});
    EXPECT_TRUE(after == QStringLiteral("after move: ") + movedFirst + QStringLiteral(" old there: [false, false]")
                || after == QStringLiteral("after move: ") + movedOther + QStringLiteral(" old there: [false, false]"))
        << after.toStdString();
    EXPECT_TRUE(run.lineStarting(QStringLiteral("[2-moved] ")).contains(QStringLiteral("notice: Moved 2 pictures")))
        << run.out.toStdString();
    const QString undone = run.lineStarting(QStringLiteral("after undo: "));
    EXPECT_TRUE(undone == QStringLiteral("after undo: ") + list({a, b}) + QStringLiteral(" back: [true, true]")
                || undone == QStringLiteral("after undo: ") + list({b, a}) + QStringLiteral(" back: [true, true]"))
        << undone.toStdString();
    // Unlike the lines above, this one gives bare names and is expected in one order only.
    EXPECT_EQ(run.lineStarting(QStringLiteral("copied: ")), QStringLiteral("copied: [\"a.png\", \"b.png\"]"));
    EXPECT_EQ(run.lineStarting(QStringLiteral("after undo of copy: ")), QStringLiteral("after undo of copy: []"));

    // The files really are where the lines say: back in place, no copy left.
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
    // An absent folder lists as empty too, so this holds whether or not the undo leaves "moved
    // here" behind.
    EXPECT_EQ(QDir(movedHere).entryList(QDir::Files), QStringList());
    expectPicture(QStringLiteral("1-local"));
    expectPicture(QStringLiteral("2-moved"));
}

TEST_F(UIModeTest, move_with_one_picture_stops_before_moving_anything)
{
    scene(QStringLiteral("only.png"), 3);
    // An out dir that isn't there takes no pictures; the lines come all the same.
    out = work.filePath(QStringLiteral("absent"));
    const test::AppRun run = ui(QStringLiteral("move"), folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    // Fatal, because the at() calls below would abort the whole test program on a shorter list.
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("indexed 1"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("[1-local] shown 1, ")));
    EXPECT_EQ(lines.at(2), QStringLiteral("not two test pictures"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/moved here")));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(UIModeTest, dupes_trashes_the_extra_copy_and_undo_puts_it_back)
{
    const QImage sunset = test::scene(11);
    const QString original = write(QStringLiteral("sunset.png"), test::encoded(sunset, "png"));
    // Same picture, other encoding: the two files share no bytes to speak of, so they can be
    // grouped only by how they look.
    const QString copy = write(QStringLiteral("sunset-copy.jpg"), test::encoded(sunset, "jpg", 85));
    scene(QStringLiteral("forest.png"), 22);

    const test::AppRun run = ui(QStringLiteral("dupes"), folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    ASSERT_EQ(lines.size(), 9) << run.out.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("indexed 3"));
    // Three pictures are indexed but two shown: the forest has no copy and belongs to no group.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("[1-groups] shown 2, sections 1, picked 0, picking false, reels false at -, notice: ")))
        << lines.at(1).toStdString();
    // The group's line: its title, then the kept copy (the larger file) marked with "*".
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("  ")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral(": [\"*sunset.png\", \"sunset-copy.jpg\"]"))) << lines.at(2).toStdString();
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("[2-picked] shown 2, sections 1, picked 1, picking true, ")));
    EXPECT_EQ(lines.at(4), QStringLiteral("picked: [\"sunset-copy.jpg\"]"));
    EXPECT_EQ(lines.at(5), QStringLiteral("on disk after Move to Trash: [\"gone\"], index 2"));
    // With one of the two copies trashed, the other has no partner left, so the group goes and
    // nothing is shown, though the index still holds 2.
    EXPECT_TRUE(lines.at(6).startsWith(QStringLiteral("[3-trashed] shown 0, ")));
    EXPECT_TRUE(lines.at(6).endsWith(QStringLiteral("notice: Moved 1 picture to the Trash."))) << lines.at(6).toStdString();
    EXPECT_EQ(lines.at(7), QStringLiteral("on disk after Undo: [\"here\"], index 3"));
    EXPECT_TRUE(lines.at(8).startsWith(QStringLiteral("[4-undone] shown 2, sections 1, ")));

    EXPECT_TRUE(QFileInfo::exists(original));
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The run asked for no confirmation of the Trash and left the test folder as the library's.
    QFile settings(home.filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(settings.readAll()).object();
    EXPECT_EQ(stored.value(QStringLiteral("trashNoAsk")), QJsonValue(true));
    EXPECT_EQ(stored.value(QStringLiteral("localFolders")).toVariant().toStringList(), QStringList{folder});
    for (const char *step : {"1-groups", "2-picked", "3-trashed", "4-undone"})
        expectPicture(QString::fromLatin1(step));
}

// At the width asked, also one below the least a user's window may be (920).
TEST_F(UIModeTest, dupes_without_copies_stops_after_picking_nothing)
{
    scene(QStringLiteral("a.png"), 1);
    scene(QStringLiteral("b.png"), 2);
    // Both runs write pictures of the same names to the same out dir. Checking the width each time
    // shows that the second run wrote its own: a leftover from the first would be 1000 wide, not
    // 800.
    for (const int width : {1000, 800}) {
        SCOPED_TRACE(width);
        const test::AppRun run = ui(QStringLiteral("dupes"), folder, QString::number(width));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        const QStringList lines = run.lines();
        ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
        EXPECT_EQ(lines.at(0), QStringLiteral("indexed 2"));
        EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("[1-groups] shown 0, sections 0, ")));
        EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("[2-picked] shown 0, sections 0, picked 0, ")));
        EXPECT_EQ(lines.at(3), QStringLiteral("nothing (or not only test pictures) picked: stop"));
        // Neither picture was trashed: the run stopped with both files in place.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
        expectPicture(QStringLiteral("1-groups"), width);
        expectPicture(QStringLiteral("2-picked"), width);
    }
}

TEST_F(UIModeTest, videos_counts_the_kinds_over_all_pictures_and_one_folder)
{
    // Large enough for the index, which passes over files of a few bytes.
    ASSERT_TRUE(test::makeVideo(folder + QStringLiteral("/clip.mp4"), 2, QSize(320, 240)));
    ASSERT_GT(QFileInfo(folder + QStringLiteral("/clip.mp4")).size(), 4096);
    scene(QStringLiteral("top.png"), 1);
    // The only file below the top folder, and so the one that separates "with subfolders" (3
    // shown) from "top folder only" (2 shown).
    scene(QStringLiteral("sub/deeper.png"), 2);
    // The index takes the video kinds this desktop's players read; a WebM is not one of them.
    QFile::copy(QStringLiteral(MVI_FIXTURES_DIR "/video/clip.webm"), folder + QStringLiteral("/clip.webm"));

    const test::AppRun run = ui(QStringLiteral("videos"), folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The three are clip.mp4, top.png and sub/deeper.png; had the WebM been indexed, the counts of
    // videos would be 2. The output is compared whole, so an extra line or another order fails
    // too.
    EXPECT_EQ(run.lines(), (QStringList{
                               QStringLiteral("All Photos, pictures and videos: 3 shown, 1 videos"),
                               QStringLiteral("All Photos, Videos: 1 shown, 1 videos"),
                               QStringLiteral("top folder with subfolders, Videos: 1 shown, 1 videos"),
                               QStringLiteral("top folder with subfolders, both: 3 shown, 1 videos"),
                               QStringLiteral("top folder only, both: 2 shown, 1 videos"),
                               QStringLiteral("All Photos, Pictures: 2 shown, 0 videos"),
                           }));
    // Nothing is pictured: the out dir stays empty.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList());
}

TEST_F(UIModeTest, hometab_tells_home_from_a_click_on_this_mac)
{
    scene(QStringLiteral("a.png"), 1);
    scene(QStringLiteral("b.png"), 2);
    const test::AppRun run = ui(QStringLiteral("hometab"), folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    // The home feed shows this machine's pictures beside the web's (none offline) on the Photos tab.
    EXPECT_EQ(lines.at(0), QStringLiteral("Home: tab photos, web results 0, this Mac's 2"));
    // The counts match the line above, so only the tab and the local query tell the two states
    // apart.
    EXPECT_EQ(lines.at(1), QStringLiteral("This Mac clicked: tab local, local query true, web results 0, this Mac's 2"));
}

TEST_F(UIModeTest, nvr_prints_what_the_companion_answered)
{
    const QString app = work.filePath(QStringLiteral("Nuvarra/resources"));
    ASSERT_TRUE(test::fakeCompanion(app));
    QFile settings(home.filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QJsonDocument(QJsonObject{{QStringLiteral("nuvarraApp"), app}}).toJson());
    // Closed before the run starts, since bytes still in the buffer would be missing from what the
    // application reads.
    settings.close();
    const QString picture = scene(QStringLiteral("a.png"), 1);

    const test::AppRun run = ui(QStringLiteral("nvr"), picture);
    ASSERT_TRUE(run.finished);
    // The companion's refusal is a result to print, not a failure of the run, so the code stays 0.
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.lines(), QStringList{QStringLiteral("NVR bridge: ok=false said: there's no application called NoSuchApp")});
    EXPECT_TRUE(run.err.contains(QStringLiteral("insert into NoSuchApp: ValueError: there's no application called NoSuchApp")));

    // Without the companion the start itself fails, and the line says so.
    const test::AppRun missing = test::runApp({QStringLiteral("--ui"), out, QStringLiteral("nvr"), picture});
    ASSERT_TRUE(missing.finished);
    // The prefix is 27 characters long, so a longer line means that some reason follows it; the
    // wording is left open.
    EXPECT_TRUE(missing.lineStarting(QStringLiteral("NVR bridge: ok=false said: ")).size() > 27) << missing.out.toStdString();
}

} // namespace
