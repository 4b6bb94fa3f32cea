/*
 * Checks the --local commands (index, search, similar, dupes and compare) in two ways. The
 * fixture's tests run the whole application against generated pictures and a private home folder,
 * then read its output and exit code; those that need stored rows call index() first, and later
 * runs find them in the same home. The LocalProbeLines tests call the static functions of
 * LocalProbeDelegate directly, with no process and no files, to pin down formats and edge cases
 * that real pictures would not reach reliably.
 */
#include "diagnostics/LocalProbeDelegate.h"

#include "diagnostics/AppRun.h"
#include "local/GeneratedPictures.h"
#include "support/PictureSamples.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// The pattern has to cover the whole line, so literal text put into it, such as a folder name,
// must go through escaped() first.
bool matches(const QString &pattern, const QString &line)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(line).hasMatch();
}

QString escaped(const QString &text)
{
    return QRegularExpression::escape(text);
}

// A folder of pictures and a test home of its own for each test, so no two tests share an
// index. The folder holds a photograph, a smaller JPEG re-encode of it, a different picture
// and `extra` more different ones; a text file lies beside the folder.
class LocalModeTest : public ::testing::Test
{
protected:
    // The picture folder is a subfolder of work, which lets notes.txt lie beside it without being
    // indexed. A failed ASSERT here keeps the test's body from running.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(work.isValid());
        folder = work.filePath(QStringLiteral("pics"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Result lines name a picture's place by its last two folders, so a work folder /tmp/abc
        // gives abc/pics.
        site = QFileInfo(work.path()).fileName() + QStringLiteral("/pics");
        const QImage sunset = test::scene(11);
        sunsetPath = write(QStringLiteral("sunset.png"), test::encoded(sunset, "png"));
        // Half the width and height of the original and compressed with loss: close enough to be
        // grouped as a copy, while its size makes it the one not to keep.
        smallPath = write(QStringLiteral("sunset-small.jpg"),
                          test::encoded(sunset.scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                        "jpg", 80));
        forestPath = write(QStringLiteral("forest.png"), test::encoded(test::scene(22), "png"));
        notesPath = work.filePath(QStringLiteral("notes.txt"));
        QFile notes(notesPath);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture at all\n");
    }

    // Puts a file into the indexed folder and returns its full path. It checks with EXPECT because
    // GoogleTest's ASSERT macros only work in functions that return void. The file is closed on
    // return, so the application sees all the bytes.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // More pictures, none a copy of another.
    void addScenes(int count)
    {
        // The scene numbers start at 100, away from the 11 and 22 used in SetUp(), and the file
        // names run scene-00.png, scene-01.png and so on.
        for (int i = 0; i < count; ++i)
            write(QStringLiteral("scene-%1.png").arg(i, 2, 10, QLatin1Char('0')),
                  test::encoded(test::scene(100 + quint32(i), QSize(240, 180)), "png"));
    }

    // Every run of one test gets the same home, which is how a search can find what an earlier
    // index stored.
    test::AppRun local(const QStringList &args)
    {
        return test::runAppIn(home.path(), QStringList{QStringLiteral("--local")} + args);
    }

    // Indexes the folder; the runs after it find what it stored in the test home.
    void index(int pictures)
    {
        // The count in the last line is checked as well, so a test that goes on to search or group
        // knows how many rows it starts from.
        const test::AppRun run = local({QStringLiteral("index"), folder});
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        ASSERT_TRUE(matches(QStringLiteral("indexed: %1 pictures in \\d+\\.\\ds").arg(pictures), run.lines().last()))
            << run.out.toStdString() << run.err.toStdString();
    }

    // Read from disk at the time of the call, since the size of an encoded picture isn't known
    // beforehand.
    static qint64 bytesOf(const QString &path) { return QFileInfo(path).size(); }

    // GoogleTest builds a new fixture object for each test, so both folders are new each time and
    // are removed with it.
    QTemporaryDir home;
    QTemporaryDir work;
    QString folder;
    QString site;
    QString sunsetPath;
    QString smallPath;
    QString forestPath;
    QString notesPath;
};

TEST_F(LocalModeTest, UsageLinesStillEndWithZero)
{
    // No command at all gives the short line; a word that isn't a command gives the long one,
    // which also names dupes and compare.
    const QString shortUsage = QStringLiteral("usage: --local index <folder>... | search \"<words>\" | similar <file>");
    const QString longUsage = shortUsage + QStringLiteral(" | dupes | compare <file> <file>...");
    const struct {
        QStringList args;
        QString line;
    } cases[] = {
        {{}, shortUsage},
        {{"find", "cats"}, longUsage},
        // Commands match whole and case-sensitively.
        {{"Index"}, longUsage},
        {{"dupe"}, longUsage},
    };
    for (const auto &c : cases) {
        const test::AppRun run = local(c.args);
        ASSERT_TRUE(run.finished) << c.args.join(u' ').toStdString();
        // Wrong usage is not reported as a failure through the exit code.
        EXPECT_EQ(run.code, 0) << c.args.join(u' ').toStdString();
        EXPECT_EQ(run.lines(), QStringList{c.line}) << c.args.join(u' ').toStdString();
    }
}

TEST_F(LocalModeTest, IndexFollowsTheRunAndReportsTheCount)
{
    const test::AppRun run = local({QStringLiteral("index"), folder});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    ASSERT_FALSE(lines.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(matches(QStringLiteral("indexed: 3 pictures in \\d+\\.\\ds"), lines.last())) << lines.last().toStdString();
    // Whatever the run took, the lines before the count are seconds right-aligned in five
    // characters and the library's state.
    for (const QString &line : lines.mid(0, lines.size() - 1))
        EXPECT_TRUE(matches(QStringLiteral("[ \\d]{4}\\ds  \\S.*"), line)) << line.toStdString();
    // The index's own lines come on the other stream.
    EXPECT_TRUE(run.err.contains(QStringLiteral("local index: "))) << run.err.toStdString();
    // Together with the check above this keeps the two streams apart: a script reading the
    // standard output sees progress and the count, but none of the index's own messages.
    EXPECT_FALSE(run.out.contains(QStringLiteral("local index: ")));
}

TEST_F(LocalModeTest, IndexWithoutFoldersEmptiesTheListAndReportsWhatRemains)
{
    index(3);
    // The folders given replace the earlier list instead of adding to it, so giving none clears
    // it.
    const test::AppRun run = local({QStringLiteral("index")});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    ASSERT_FALSE(run.lines().isEmpty());
    // The folder is no longer on the list, so its rows went with it.
    EXPECT_TRUE(matches(QStringLiteral("indexed: 0 pictures in \\d+\\.\\ds"), run.lines().last()))
        << run.out.toStdString();
    const test::AppRun search = local({QStringLiteral("search")});
    ASSERT_TRUE(search.finished);
    ASSERT_EQ(search.lines().size(), 1) << search.out.toStdString();
    EXPECT_TRUE(search.lines().first().startsWith(QStringLiteral("0 results in ")));
}

TEST_F(LocalModeTest, SearchListsTheFirstTwelveResultsWithTheirRows)
{
    // Eleven scenes and the three pictures from SetUp() make 14 rows, two more than are listed, so
    // the cut can be seen.
    addScenes(11);
    index(14);

    // No words: every row, newest first, only twelve of them listed.
    const test::AppRun all = local({QStringLiteral("search")});
    ASSERT_TRUE(all.finished) << all.err.toStdString();
    EXPECT_EQ(all.code, 0);
    ASSERT_FALSE(all.lines().isEmpty()) << all.err.toStdString();
    // The first line counts all results, not only those listed below it.
    EXPECT_TRUE(matches(QStringLiteral("14 results in \\d+\\.\\d\\ds"), all.lines().first())) << all.out.toStdString();
    const QStringList listed = all.lines().mid(1);
    EXPECT_EQ(listed.size(), LocalProbeDelegate::kListed);
    for (const QString &line : listed) {
        // An indexed row answers "labels | text", so the line holds two separators.
        EXPECT_TRUE(matches(QStringLiteral("  \\[web\\] [a-z0-9-]+\\.(png|jpg) \\d+x\\d+ ") + escaped(site) +
                                QStringLiteral(" \\| .* \\| .*"),
                            line))
            << line.toStdString();
    }

    // Words find the file by its name; later arguments are ignored.
    const test::AppRun forest = local({QStringLiteral("search"), QStringLiteral("forest"), QStringLiteral("sunset")});
    // Sunset pictures are in the index too, so a single result shows that the second word played
    // no part.
    ASSERT_TRUE(forest.finished);
    EXPECT_EQ(forest.code, 0);
    ASSERT_EQ(forest.lines().size(), 2) << forest.out.toStdString();
    EXPECT_TRUE(matches(QStringLiteral("1 results in \\d+\\.\\d\\ds"), forest.lines().at(0)));
    // The site comes from the name of a temporary folder, so it is escaped along with the fixed
    // text.
    EXPECT_TRUE(matches(escaped(QStringLiteral("  [web] forest.png 640x480 ") + site) + QStringLiteral(" \\| .* \\| .*"),
                        forest.lines().at(1)))
        << forest.lines().at(1).toStdString();

    // Nothing found: only the count.
    const test::AppRun none = local({QStringLiteral("search"), QStringLiteral("zebra")});
    ASSERT_TRUE(none.finished);
    EXPECT_EQ(none.code, 0);
    ASSERT_EQ(none.lines().size(), 1) << none.out.toStdString();
    EXPECT_TRUE(matches(QStringLiteral("0 results in \\d+\\.\\d\\ds"), none.lines().first()));
}

TEST_F(LocalModeTest, SimilarFindsThePictureAndItsCopyFirst)
{
    index(3);
    // The picture asked about is itself in the index and is not left out of its own results.
    const test::AppRun run = local({QStringLiteral("similar"), sunsetPath});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    // One line for the count and two for the copies; whether the forest picture follows is left
    // open.
    ASSERT_GE(run.lines().size(), 3) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(matches(QStringLiteral("\\d+ results in \\d+\\.\\d\\ds"), run.lines().at(0)));
    const QString picture = QStringLiteral("  [copy] sunset.png 640x480 ") + site + QStringLiteral(" | ");
    const QString copy = QStringLiteral("  [copy] sunset-small.jpg 320x240 ") + site + QStringLiteral(" | ");
    const QStringList nearest = run.lines().mid(1, 2);
    // Either of the two may come first, since the test fixes no order between the picture and its
    // copy.
    EXPECT_TRUE((nearest.at(0).startsWith(picture) && nearest.at(1).startsWith(copy)) ||
                (nearest.at(0).startsWith(copy) && nearest.at(1).startsWith(picture)))
        << run.out.toStdString();
}

TEST_F(LocalModeTest, SimilarWithoutAPictureCantReadIt)
{
    // A missing argument, a file that isn't a picture and a file that doesn't exist all end in the
    // same line, and the exit code stays 0.
    const QList<QStringList> cases = {
        {QStringLiteral("similar")},
        {QStringLiteral("similar"), notesPath},
        {QStringLiteral("similar"), work.filePath(QStringLiteral("missing.jpg"))},
    };
    for (const QStringList &args : cases) {
        const test::AppRun run = local(args);
        ASSERT_TRUE(run.finished) << args.join(u' ').toStdString();
        EXPECT_EQ(run.code, 0) << args.join(u' ').toStdString();
        EXPECT_EQ(run.lines(), QStringList{QStringLiteral("can't read the picture")}) << args.join(u' ').toStdString();
    }
}

TEST_F(LocalModeTest, DupesListsEachGroupWithTheCopyToKeepFirst)
{
    // Before anything is indexed there is no group: only the count.
    const test::AppRun empty = local({QStringLiteral("dupes")});
    ASSERT_TRUE(empty.finished);
    EXPECT_EQ(empty.code, 0);
    ASSERT_EQ(empty.lines().size(), 1) << empty.out.toStdString();
    EXPECT_TRUE(matches(QStringLiteral("0 pictures in duplicate groups, in \\d+\\.\\d\\ds"), empty.lines().first()));

    index(3);
    const test::AppRun run = local({QStringLiteral("dupes"), QStringLiteral("ignored")});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    // The count, one group heading and two files; the forest picture resembles neither and appears
    // in no group.
    ASSERT_EQ(run.lines().size(), 4) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(matches(QStringLiteral("2 pictures in duplicate groups, in \\d+\\.\\d\\ds"), run.lines().first()));
    // The path is put in by the last arg(), so a percent sign in a folder name can't be taken for
    // a place marker. KEEP and the eight spaces of the other line take the same width, which lines
    // up the sizes.
    EXPECT_EQ(run.lines().mid(1),
              QStringList({
                  QStringLiteral("group 1:"),
                  QStringLiteral("   KEEP 640x480 %1 %2").arg(bytesOf(sunsetPath)).arg(sunsetPath),
                  QStringLiteral("        320x240 %1 %2").arg(bytesOf(smallPath)).arg(smallPath),
              }));
    // The total of 3 includes the forest picture, which is in no group.
    EXPECT_TRUE(run.err.contains(QStringLiteral("duplicates: 1 groups (2 pictures) among 3")));
}

TEST_F(LocalModeTest, CompareMeasuresEveryPairOnceInOrder)
{
    // Nothing is indexed first: compare reads the files it is given.
    const test::AppRun run = local({QStringLiteral("compare"), sunsetPath, smallPath, forestPath});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    const QString measures = QStringLiteral(": bits \\d+, fine \\d+, print \\d+\\.\\d{3}, same ");
    // Three files give three pairs, each file with those after it: 1-2, 1-3, 2-3. The entries are
    // patterns, hence the escaped dots; the measures may vary, but the verdict at the end is
    // fixed.
    const QStringList expected = {
        QStringLiteral("sunset\\.png ~ sunset-small\\.jpg") + measures + QStringLiteral("YES"),
        QStringLiteral("sunset\\.png ~ forest\\.png") + measures + QStringLiteral("no"),
        QStringLiteral("sunset-small\\.jpg ~ forest\\.png") + measures + QStringLiteral("no"),
    };
    // Has to stop the test on a mismatch, because the loop below reads both lists at the same
    // positions.
    ASSERT_EQ(run.lines().size(), expected.size()) << run.out.toStdString() << run.err.toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(matches(expected.at(i), run.lines().at(i))) << run.lines().at(i).toStdString();
}

TEST_F(LocalModeTest, CompareReadsTheSamePhotographAsJpegAndAsHeicWithinTwoBits)
{
    // The same number as in SetUp() gives the sunset scene again, here saved in two formats at
    // full size.
    const QImage photo = test::scene(11);
    const QString jpegPath = write(QStringLiteral("photo.jpg"), test::encoded(photo, "jpg", 90));
    const QString heicPath = folder + QStringLiteral("/photo.heic");
    ASSERT_TRUE(test::writeSample(photo, heicPath));
    const test::AppRun run = local({QStringLiteral("compare"), jpegPath, heicPath});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(run.lines().size(), 1) << run.out.toStdString() << run.err.toStdString();
    // Matched here and not through matches(), which only answers yes or no, because the number of
    // bits has to be read out; the pattern therefore brings its own anchors.
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^photo\\.jpg ~ photo\\.heic: bits (\\d+), fine \\d+, print \\d+\\.\\d{3}, same YES$"))
            .match(run.lines().first());
    ASSERT_TRUE(line.hasMatch()) << run.lines().first().toStdString();
    EXPECT_LE(line.captured(1).toInt(), 2);
}

TEST_F(LocalModeTest, CompareNamesThePairsItCantRead)
{
    // The unreadable file stands in the middle, so it spoils the first and third pairs while the
    // second, between the two good pictures, must still be measured.
    const test::AppRun run = local({QStringLiteral("compare"), sunsetPath, notesPath, smallPath});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(run.lines().size(), 3) << run.out.toStdString();
    // A pair that can't be read is named by full paths, while a measured pair shows file names
    // only.
    EXPECT_EQ(run.lines().at(0), QStringLiteral("can't read ") + sunsetPath + QStringLiteral(" or ") + notesPath);
    EXPECT_TRUE(run.lines().at(1).startsWith(QStringLiteral("sunset.png ~ sunset-small.jpg: bits ")));
    EXPECT_EQ(run.lines().at(2), QStringLiteral("can't read ") + notesPath + QStringLiteral(" or ") + smallPath);
}

TEST_F(LocalModeTest, CompareWithFewerThanTwoFilesPrintsNothing)
{
    // With no file or a single one there is no pair to measure, so the output stays empty; it
    // isn't answered with a usage line either.
    for (const QStringList &args : {QStringList{QStringLiteral("compare")}, QStringList{QStringLiteral("compare"), sunsetPath}}) {
        const test::AppRun run = local(args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

TEST(LocalProbeLines, ResultLineKeepsTheFirst120CharactersOfTheAnswer)
{
    RawHit hit;
    hit.kind = HitKind::copy;
    hit.title = QStringLiteral("a b.png");
    hit.width = 640;
    hit.height = 480;
    hit.site = QStringLiteral("me/Pictures");
    // The separator is printed even when the answer is empty, so the head ends in a bar and a
    // space in every case.
    const QString head = QStringLiteral("  [copy] a b.png 640x480 me/Pictures | ");
    // An accented letter written as two code points is one character.
    const QString accented = QStringLiteral("e\u0301");
    // The last case tells characters from code units: 130 accented letters are 260 units, and the
    // cut must leave 120 letters, or 240 units. Counting units would leave only 60 letters.
    const struct {
        QString answer;
        QString tail;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("cat, dog | a sign"), QStringLiteral("cat, dog | a sign")},
        {QString(200, u'x'), QString(120, u'x')},
        {accented.repeated(130), accented.repeated(120)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalProbeDelegate::resultLine(hit, c.answer), head + c.tail);

    // Each kind has its own word in the brackets; the rest of the hit is reused unchanged.
    const struct {
        HitKind kind;
        const char *name;
    } kinds[] = {{HitKind::copy, "copy"}, {HitKind::similar, "similar"}, {HitKind::web, "web"}, {HitKind::video, "video"}};
    for (const auto &k : kinds) {
        hit.kind = k.kind;
        EXPECT_TRUE(LocalProbeDelegate::resultLine(hit, {}).startsWith(QStringLiteral("  [") +
                                                                       QString::fromLatin1(k.name) +
                                                                       QStringLiteral("] ")));
    }
}

TEST(LocalProbeLines, FilePathDecodesAddressesAndKeepsOtherText)
{
    // In the first case %20 becomes a space and %23 a number sign. A path without a scheme has
    // nothing to decode and comes back as it was.
    const struct {
        QString full;
        QString path;
    } cases[] = {
        {QStringLiteral("file:///home/me/a%20b%23c.png"), QStringLiteral("/home/me/a b#c.png")},
        {QStringLiteral("/home/me/plain.png"), QStringLiteral("/home/me/plain.png")},
        // Not a valid address: the text as it stands.
        {QStringLiteral("/home/me/50%off.png"), QStringLiteral("/home/me/50%off.png")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalProbeDelegate::filePath(c.full), c.path) << c.full.toStdString();
}

TEST(LocalProbeLines, GroupLinesHeadEachGroupAndMarkTheKeptCopy)
{
    // Builds a row with the height at half the width, so 800 gives 800x400. The path is stored as
    // an encoded file address, so "a copy.jpg" holds %20 here and must come out with its space
    // again.
    const auto hit = [](qint64 group, bool keep, const char *path, qint64 w, qint64 bytes) {
        RawHit h;
        h.group = group;
        h.keep = keep;
        h.full = QUrl::fromLocalFile(QString::fromUtf8(path)).toString(QUrl::FullyEncoded);
        h.width = w;
        h.height = w / 2;
        h.bytes = bytes;
        return h;
    };
    // The rows of a group stand together with the kept one first. The name b.png occurs twice in
    // group 2, in different folders, which only the full path tells apart.
    const QList<RawHit> hits = {hit(1, true, "/p/a.jpg", 800, 9000), hit(1, false, "/p/a copy.jpg", 400, 3000),
                                hit(2, true, "/p/b.png", 200, 700), hit(2, false, "/q/b.png", 200, 600),
                                hit(2, false, "/q/b2.png", 100, 100)};
    EXPECT_EQ(LocalProbeDelegate::groupLines(hits), QStringList({
                                                        "group 1:",
                                                        "   KEEP 800x400 9000 /p/a.jpg",
                                                        "        400x200 3000 /p/a copy.jpg",
                                                        "group 2:",
                                                        "   KEEP 200x100 700 /p/b.png",
                                                        "        200x100 600 /q/b.png",
                                                        "        100x50 100 /q/b2.png",
                                                    }));
    // Without hits there is no heading either.
    EXPECT_TRUE(LocalProbeDelegate::groupLines({}).isEmpty());
}

TEST(LocalProbeLines, PrintDistanceIsInfiniteUnlessTheLengthsAgree)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The first case is the straight-line distance: 3 and 4 give the square root of 25, which is
    // 5. Two empty prints are infinitely far apart rather than 0, so pictures without a print
    // can't pass for identical.
    const struct {
        std::vector<float> a;
        std::vector<float> b;
        double distance;
    } cases[] = {
        {{0, 0}, {3, 4}, 5},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{1, 2}, {1}, inf},
        {{}, {1}, inf},
        {{}, {}, inf},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(LocalProbeDelegate::printDistance(c.a, c.b), c.distance);
}

TEST(LocalProbeLines, CompareLineNamesTheFilesByTheirLastComponent)
{
    // A folder in front of the name is dropped and a bare name stays as it is. The print distance
    // is cut to three decimals, 0.12345 to 0.123.
    EXPECT_EQ(LocalProbeDelegate::compareLine(QStringLiteral("/a/x.png"), QStringLiteral("y.jpg"), 3, 12, 0.12345, true),
              QStringLiteral("x.png ~ y.jpg: bits 3, fine 12, print 0.123, same YES"));
    // Values that can come from a failed measure still give a complete line: an infinite distance
    // prints as inf, and a fine value of -1 is shown unchanged.
    EXPECT_EQ(LocalProbeDelegate::compareLine(QStringLiteral("x.png"), QStringLiteral("/b/y.jpg"), 40, -1,
                                              std::numeric_limits<double>::infinity(), false),
              QStringLiteral("x.png ~ y.jpg: bits 40, fine -1, print inf, same no"));
}

} // namespace
