/*
 * Runs the application in page mode and compares its printed report line by line. A report opens
 * with the load line, followed by the title, a "step" line for each reading, the total, and then
 * sample rows or, when nothing was found, the page's text. The tests start through runPage and
 * most drop the varying load line with afterLoad. A failed load ends with 0 as well, so the text
 * has to be judged along with the exit code.
 */
#include "diagnostics/AppRun.h"
#include "support/Printers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {
// Ends in a slash, as the address of the page itself; file names are appended to it directly.
const QString kGallery = QStringLiteral("https://gallery.example.net/");
// Has no slash at the end, because the paths appended to it begin with one.
const QString kHere = QStringLiteral("https://gallery.example.net");

// The address goes first in `more`, right behind the switch, and the options follow it.
test::AppRun runPage(const QStringList &more)
{
    return test::runApp(QStringList{QStringLiteral("--page")} + more);
}

// The report without its first line, whose load time varies.
QStringList afterLoad(const test::AppRun &run)
{
    // An empty report gives an empty list here, so a run that printed nothing fails at the
    // comparison.
    return run.lines().mid(1);
}

QString scriptFile(const QTemporaryDir &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder.filePath(name);
    // Closed, and so written out, when the function returns, which is before the application is
    // started to read it. The file lasts only as long as the caller's temporary folder.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

// A port on this machine that nothing listens on.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free one. The number has to be read before close(), since a
    // server that isn't listening reports 0.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
} // namespace

TEST(PageMode, ReportsTheLoadEachReadingTheTotalAndASample)
{
    const test::AppRun run = runPage({kGallery});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // Leaves the test here, because first() must not be called on an empty list.
    ASSERT_FALSE(run.lines().isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^loaded in \\d+\\.\\ds: https://gallery\\.example\\.net/$"))
                    .match(run.lines().first())
                    .hasMatch())
        << run.lines().first().toStdString();
    // The counts follow from the rows: three pictures, all 0x0 and so none with a size, and two
    // with a page link. The loose picture has no link, so its row ends right after "page=".
    EXPECT_EQ(afterLoad(run),
              QStringList({
                  "title: Fixture gallery",
                  "step 0: 3 read, 3 new, 3 unique",
                  "TOTAL unique: 3, with size: 0, with page link: 2",
                  "   First picture | 0x0 | full=" + kHere + "/i/one.svg | page=" + kHere + "/photo/1",
                  "   Second picture | 0x0 | full=" + kHere + "/i/two.svg | page=" + kHere + "/album/b",
                  "   Loose picture | 0x0 | full=" + kHere + "/i/four.svg | page=",
              }));
}

TEST(PageMode, ScrollsReadAfterTheLastOrBeforeEveryScrollWithEach)
{
    // Without "--each" there is one reading, after the last scroll, so all four pictures are new.
    // With it, two scrolls give three readings, and "new" counts against the earlier ones: step 1
    // reads four, of which three were known from step 0.
    const struct {
        QStringList options;
        QStringList steps;
    } cases[] = {
        {{"--scrolls", "1", "--pause", "0.5"}, {"step 1: 4 read, 4 new, 4 unique"}},
        {{"--scrolls", "2", "--pause", "0.5", "--each"},
         {"step 0: 3 read, 3 new, 3 unique", "step 1: 4 read, 1 new, 4 unique", "step 2: 4 read, 0 new, 4 unique"}},
        // Not a number: no scroll at all, one reading as step 0.
        {{"--scrolls", "many", "--each"}, {"step 0: 3 read, 3 new, 3 unique"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const test::AppRun run = runPage(QStringList{kGallery} + c.options);
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        QStringList steps;
        for (const QString &line : run.lines()) {
            if (line.startsWith(QStringLiteral("step ")))
                steps << line;
        }
        EXPECT_EQ(steps, c.steps);
        // Field 6 counted from 0 between blanks is the unique count: "step 2: 4 read, 0 new, 4
        // unique" gives 4. The total has to repeat the count of the last step.
        const qsizetype total = c.steps.last().section(u' ', 6, 6).toLongLong();
        EXPECT_TRUE(run.lineStarting(QStringLiteral("TOTAL unique: ")).startsWith(
            QStringLiteral("TOTAL unique: %1, with size: 0,").arg(total)))
            << run.out.toStdString();
    }
}

// The backslash has to pass through the command line and into the page's script unchanged; without
// it the pattern would look for the letter d. Of the three pictures, strict reading drops the one
// linked to an album and the one with no link.
TEST(PageMode, LinkPatternWithBackslashesAndStrictKeepOnlyMatchingPictures)
{
    const test::AppRun run = runPage({kGallery, "--link", R"(/photo/\d$)", "--strict"});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(afterLoad(run), QStringList({
                                  "title: Fixture gallery",
                                  "step 0: 1 read, 1 new, 1 unique",
                                  "TOTAL unique: 1, with size: 0, with page link: 1",
                                  "   First picture | 0x0 | full=" + kHere + "/i/one.svg | page=" + kHere + "/photo/1",
                              }));
}

TEST(PageMode, OwnScriptReplacesTheReader)
{
    QTemporaryDir folder;
    // Q holds the word given with "--text", so "cats" ends up in the picture's address. Since the
    // row brings its own width and height, it is counted as having a size.
    const QString body = scriptFile(folder, QStringLiteral("body.js"),
                                    "return [{full: 'https://cdn.example.net/' + Q + '.jpg', page: location.href, "
                                    "title: 'own', w: 640, h: 480}];\n");
    // A bare expression with no "return". It answers with the page's title, which can't be read as
    // rows, so the step line shows it as raw text.
    const QString plain = scriptFile(folder, QStringLiteral("plain.js"), "document.title\n");
    const struct {
        // The last case names a file that doesn't exist: the built-in reader is used, with the
        // same counts as a run without "--js".
        QStringList options;
        QStringList lines;
    } cases[] = {
        {{"--js", body, "--text", "cats"},
         {"step 0: 1 read, 1 new, 1 unique", "TOTAL unique: 1, with size: 1, with page link: 1",
          "   own | 640x480 | full=https://cdn.example.net/cats.jpg | page=" + kGallery}},
        // An answer that isn't rows shows as raw text, and with nothing found the page's text follows.
        {{"--js", plain},
         {"step 0: 0 read, 0 new, 0 unique  raw: Fixture gallery", "TOTAL unique: 0, with size: 0, with page link: 0"}},
        {{"--js", folder.filePath(QStringLiteral("missing.js"))},
         {"step 0: 3 read, 3 new, 3 unique", "TOTAL unique: 3, with size: 0, with page link: 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const test::AppRun run = runPage(QStringList{kGallery} + c.options);
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.code, 0);
        // Skips the title and compares only as many lines as the case lists; sample rows or page
        // text after them are left unchecked.
        EXPECT_EQ(afterLoad(run).mid(1, c.lines.size()), c.lines);
    }
}

TEST(PageMode, PageWithoutPicturesShowsTheStartOfItsText)
{
    const test::AppRun run = runPage({kGallery + "empty.html"});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    // With nothing found there are no sample rows, and the page's text takes their place on a
    // single line.
    EXPECT_EQ(afterLoad(run), QStringList({
                                  "title: Nothing here",
                                  "step 0: 0 read, 0 new, 0 unique",
                                  "TOTAL unique: 0, with size: 0, with page link: 0",
                                  "page text: Nothing here Only words, and no pictures at all.",
                              }));
}

TEST(PageMode, FailedLoadPrintsTheFailureAndEndsWithZero)
{
    // The address is on this machine with no listener behind it, so the load fails without
    // depending on a network.
    const QString address = QStringLiteral("http://127.0.0.1:%1/gallery").arg(closedPort());
    const test::AppRun run = runPage({address});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.code, 0);
    // Nothing may follow the failure: no title, no step and no total.
    ASSERT_EQ(run.lines().size(), 1) << run.out.toStdString();
    const QString line = run.lines().first();
    // Only the two ends of the line are fixed; the reason between them is left open.
    EXPECT_TRUE(line.startsWith(QStringLiteral("LOAD FAILED: "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("  url=") + address)) << line.toStdString();
}
