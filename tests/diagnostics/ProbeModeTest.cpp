// The probe mode run as a person runs it: the application's own process, searching the
// fixture web.
#include "diagnostics/AppRun.h"
#include "runtime/Net.h"
#include "support/FixtureWeb.h"
#include "support/Printers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {
using test::FixtureWeb;

// Compared with the whole output of a run, so it has to match the mode's own text character for
// character, the two blanks before [--engines included.
const QString kUsage = QStringLiteral(
    "usage: --probe words \"<words>\" | --probe photo <file>  [--engines a,b] [--logos] [--more] [--download]");
// The host names under which the fixture web answers in place of the two engines. A handler set
// for another name would leave the engine with the fixture's usual page.
const QString kBingHost = QStringLiteral("www.bing.com");
const QString kYahooHost = QStringLiteral("images.search.yahoo.com");

// A run of the mode in a fresh home; `show`, when given, is its MVI_SHOW (how many hits it lists).
test::AppRun probe(const QStringList &arguments, const std::optional<QByteArray> &show = std::nullopt)
{
    // The folder is removed when this function returns, after the process has been waited for. A
    // run therefore finds nothing saved by an earlier one, and a test can't look into the home
    // afterwards: what it checks must be in the output or in the requests the fixture web saw.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mvi-app-XXXXXX"));
    QProcessEnvironment environment = test::appEnvironment(home.path());
    // Without a value the variable is left as the test environment has it, and the runs below then
    // list three hits for an engine.
    if (show)
        environment.insert(QStringLiteral("MVI_SHOW"), QString::fromUtf8(*show));
    return test::runAppWith(environment, QStringList{QStringLiteral("--probe")} + arguments);
}

// The status can be set so that a test can let an engine's page fail, as the 500 in the visibility
// test does.
FixtureWeb::Answer html(const QByteArray &body, int status = 200)
{
    return {status, body, "text/html; charset=utf-8", {}};
}

// The first group is the engine's key, the second its state. For "   1.2s  bing: searching" they
// are "bing" and "searching". The lookahead fixes the width at six characters, which the number's
// own pattern would not. The key stops at the first colon, so a state may hold colons itself.
const QRegularExpression &stateLine()
{
    // Seconds right-aligned in six characters with one decimal, two blanks, key and state.
    static const QRegularExpression pattern(QStringLiteral(R"(^(?=.{6}s  ) *\d+\.\ds  ([^:]+): (.*)$)"));
    return pattern;
}

// The states each engine went through, in order, without their times.
QHash<QString, QStringList> statesOf(const test::AppRun &run)
{
    // The hash gives up the order between engines, which may differ from run to run as they search
    // side by side. The order within one engine is kept, as its states are appended while the
    // lines are read from top to bottom.
    QHash<QString, QStringList> states;
    for (const QString &line : run.lines()) {
        const QRegularExpressionMatch match = stateLine().match(line);
        if (match.hasMatch())
            states[match.captured(1)] << match.captured(2);
    }
    return states;
}

// The report after its first line, which carries the time the search took.
QStringList reportOf(const test::AppRun &run)
{
    // If the line is not found, the index ends at the list's size and mid gives an empty list. The
    // comparison then fails with a readable difference, without reading past the end.
    const QStringList lines = run.lines();
    qsizetype at = 0;
    while (at < lines.size() && !lines.at(at).startsWith(QStringLiteral("---- done in ")))
        ++at;
    return lines.mid(at + 1);
}

// The lines before the report that are neither state lines nor the page visibility check.
QStringList otherLinesBeforeTheReport(const test::AppRun &run)
{
    // Used to show that nothing unexpected is printed during the search. The visibility check is
    // left out because it comes after six seconds, so whether it appears depends on how long the
    // search took.
    QStringList others;
    for (const QString &line : run.lines()) {
        // Stops here because the report's lines match neither pattern below and would be taken for
        // unexpected ones.
        if (line.startsWith(QStringLiteral("---- done in ")))
            break;
        if (!stateLine().match(line).hasMatch() && !line.startsWith(QStringLiteral("page ")))
            others << line;
    }
    return others;
}

// Keeps the order and the repeats, so the size of the result also tells how often such a line was
// printed.
QStringList withPrefix(const QStringList &lines, const QString &prefix)
{
    QStringList kept;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            kept << line;
    }
    return kept;
}

// The standard error is cut to its last 3000 characters, where the messages nearest to the end of
// the run are. The standard output is shown whole, as the checks are made on it.
QString diagnose(const test::AppRun &run)
{
    return QStringLiteral("stdout:\n%1\nstderr:\n%2").arg(run.out, run.err.right(3000));
}

// A Bing results page with one tile per (full address, title).
QByteArray bingPage(const QList<QPair<QString, QString>> &tiles)
{
    // Addresses and titles go unescaped into JSON that itself sits in a single-quoted attribute. A
    // title with a quote, an apostrophe or a backslash would break the tile, so the callers use
    // plain ones.
    QByteArray page = "<!doctype html><html><body><ul class=\"dgControl_list\">";
    // Numbers the tiles from 1, which gives each its own thumbnail and page address. The third
    // tile has the thumbnail ending in id=t3, and the logos test expects exactly that.
    int n = 0;
    for (const auto &[full, title] : tiles) {
        ++n;
        page += "<li><div class=\"iuscp\"><div class=\"imgpt\"><a class=\"iusc\" m='{\"murl\":\"" + full.toUtf8() +
                "\",\"turl\":\"https://tse1.mm.bing.net/th?id=t" + QByteArray::number(n) +
                "\",\"purl\":\"https://logos.example/" + QByteArray::number(n) + "\",\"t\":\"" + title.toUtf8() +
                "\"}'></a></div></div></li>";
    }
    return page + "</ul></body></html>";
}

// The handler captures a copy of the page, because it is called while a later run is going on,
// when the caller's value may be gone. Must be called before the run whose search it should
// answer.
void serveBing(const QByteArray &page)
{
    FixtureWeb::shared().handle(kBingHost, QStringLiteral("/images/search"),
                                [page](const FixtureWeb::Request &) { return html(page); });
}

// The same for Yahoo's picture search, whose path has its two words the other way round from
// Bing's.
void serveYahoo(const QByteArray &page)
{
    FixtureWeb::shared().handle(kYahooHost, QStringLiteral("/search/images"),
                                [page](const FixtureWeb::Request &) { return html(page); });
}

// Gives the encoded bytes of a picture in one flat colour. The buffer writes straight into the
// byte array, so the result is complete once save returns. Its length depends on the encoder,
// which is why the download test asks for size() and does not write a number.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The three lines of the fixture Bing page's first hits, as the report prints them.
const QStringList kBingHits{
    "   [similar] A red car at dusk | 1920x1080 | full=https://cars.example/red-1.jpg | "
    "thumb=https://tse1.mm.bing.net/th?id=OIP.r1 | page=https://www.cars.example/red/1",
    "   [similar] Blue car in the rain | 800x600 | full=https://autos.example/blue.png | "
    "thumb=https://tse2.mm.bing.net/th?id=OIP.b2 | page=https://autos.example/blue",
    "   [similar] No size, no page | 0x0 | full=https://cars.example/no-page.jpg | thumb= | page=not an address",
    "   [similar] Green truck | 640x480 | full=https://trucks.example/green.webp | "
    "thumb=https://tse3.mm.bing.net/th?id=OIP.g3 | page=http://trucks.example/green",
};
} // namespace

// The engines are named as yahoo,bing but reported with Bing first, so the order comes from the
// table and not from the option. Three hits are listed for each, although the counts in the
// headings are 4 and 6: the heading counts what was found, not what is shown.
TEST(ProbeMode, WordsSearchPrintsTheMeaningEachStateAndTheReportInTableOrder)
{
    const test::AppRun run = probe({"words", "red car", "--engines", "yahoo,bing"});
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0) << diagnose(run).toStdString();
    // Besides state lines and the visibility check, the line with the meaning has to be the one
    // thing printed before the report.
    EXPECT_EQ(otherLinesBeforeTheReport(run), QStringList{"meaning: find=[red car] ask=[red car] not=[] big=false"});

    const QHash<QString, QStringList> states = statesOf(run);
    const QStringList lifetime{"waiting", "searching", "finished(nil)"};
    EXPECT_EQ(states.value("bing"), lifetime);
    EXPECT_EQ(states.value("yahoo"), lifetime);
    // An engine that was not named but searched anyway would add a third key here.
    EXPECT_EQ(states.size(), 2);

    // The time is whole seconds and differs between runs, so only the line's shape is checked and
    // reportOf leaves the line out.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^---- done in \d+s$)")).match(run.lineStarting("---- done")).hasMatch())
        << diagnose(run).toStdString();
    // Bing reports its four pictures once; Yahoo its three twice, page shown and further page alike.
    EXPECT_EQ(reportOf(run),
              QStringList({
                  "bing: 4 hits, finished(nil)",
                  kBingHits[0],
                  kBingHits[1],
                  kBingHits[2],
                  "yahoo: 6 hits, finished(nil)",
                  "   [similar] Red car at dusk | 1920x1080 | full=https://cars.example/red-1.jpg | "
                  "thumb=https://tse1.mm.bing.net/th?id=OIP.y1 | page=https://www.cars.example/red/1",
                  "   [similar] Blue car | 800x600 | full=https://autos.example/blue.png | "
                  "thumb=https://tse2.mm.bing.net/th?id=OIP.y2 | page=https://m.autos.example/blue",
                  "   [similar] Green truck | 640x480 | full=http://trucks.example/green.webp | "
                  "thumb=https://tse3.mm.bing.net/th?id=OIP.y3 | page=http://trucks.example/green",
              }))
        << diagnose(run).toStdString();
}

// Covers no arguments, an unknown form, a form in the wrong letter case, a form without its value
// and an option where the form should be. The exit code 2 sets these apart from a search that ran
// and found nothing, which ends with 0.
TEST(ProbeMode, UsageErrorsPrintTheUsageLineAndEndWithTwo)
{
    // "videos" stands here because its words are missing, not because the form is unknown: with
    // words after it, it runs in the test for searches without engines.
    const QList<QStringList> cases{
        {},
        {"pictures", "cats"},
        {"Words", "cats"},
        {"PHOTO", "cat.png"},
        {"words"},
        {"videos"},
        {"photo"},
        {"--engines", "bing"},
    };
    for (const QStringList &arguments : cases) {
        // The checks in the loop share their line numbers, so the trace adds the arguments of the
        // failing case to the message.
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const test::AppRun run = probe(arguments);
        // A failed ASSERT leaves the whole test and not just this round, so the cases after it are
        // not run.
        ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
        EXPECT_EQ(run.code, 2);
        // Comparing the complete output also proves that no search was started, as that would have
        // printed further lines.
        EXPECT_EQ(run.lines(), QStringList{kUsage}) << diagnose(run).toStdString();
    }
}

// The picture is read before the search begins: one line comes out, with no states and no report,
// though an engine was named.
TEST(ProbeMode, PictureThatCannotBeReadIsNamedAsTypedAndEndsWithTwo)
{
    QTemporaryDir folder;
    // The name ends in .png while the content is text, so a reader that trusted the ending would
    // get past this case.
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are words, not a picture");
    // Closing writes out what is still buffered. The other process opens the file by its path and
    // could otherwise find it empty.
    file.close();
    // A missing file, one that is no picture, a relative path and a folder. The relative one shows
    // that the message repeats the argument and does not turn it into an absolute path.
    const QStringList paths{folder.filePath(QStringLiteral("missing.jpg")), text, QStringLiteral("no/such/picture.png"),
                            folder.path()};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const test::AppRun run = probe({"photo", path, "--engines", "google"});
        ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.lines(), QStringList{"can't read " + path}) << diagnose(run).toStdString();
    }
}

// When no engine is left, the run is no usage error: it prints the meaning and the report's first
// line, and ends with 0. An empty --engines value, or one made of commas, names no engine and does
// not bring back the full table.
TEST(ProbeMode, SearchWithoutEnginesPrintsOnlyTheReportsFirstLine)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("red.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The picture has to be a real one here, or the photo case would end at reading it with code 2
    // and not reach the choice of engines.
    file.write(pngOf(40, 30));
    file.close();

    // With nothing to wait for the search ends within its first second, so this line can be
    // compared as fixed text, time included.
    const QString done = QStringLiteral("---- done in 0s");
    const QString cats = QStringLiteral("meaning: find=[cats] ask=[cats] not=[] big=false");
    const struct {
        QStringList arguments;
        QStringList lines;
    } cases[] = {
        {{"words", "cats", "--engines", "nosuch"}, {cats, done}},
        {{"words", "cats", "--engines", ""}, {cats, done}},
        {{"words", "cats", "--engines", ",,"}, {cats, done}},
        // The blank stays part of the key.
        {{"words", "cats", "--engines", "nosuch, bing"}, {cats, done}},
        // A home-feed row serves none of the three kinds of search.
        {{"videos", "cats", "--engines", "home-commons"}, {cats, done}},
        // A logos-only engine stays out of a search that isn't one for logos.
        {{"words", "cats", "--engines", "brand"}, {cats, done}},
        // A search by picture reads no words.
        {{"photo", picture, "--engines", "nosuch"}, {done}},
    };
    // The trace joins the arguments with a bar and not a blank, so an empty value and the blank
    // inside "nosuch, bing" can be seen in a failure message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        const test::AppRun run = probe(c.arguments);
        ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.lines(), c.lines) << diagnose(run).toStdString();
    }
}

// The words are taken by their position after the form, even when they begin with dashes, and the
// flags are looked for among the same arguments. So "--big" fills both places.
TEST(ProbeMode, WordsThatLookLikeAFlagAreBothWordsAndTheFlag)
{
    const test::AppRun run = probe({"words", "--big", "--engines", "nosuch"});
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0);
    // Checked before first() is used below, which must not be called on an empty list.
    ASSERT_FALSE(run.lines().isEmpty()) << diagnose(run).toStdString();
    // What ends up between the brackets is left open. The test is about the words being accepted
    // and the flag being set.
    EXPECT_TRUE(run.lines().first().startsWith("meaning: find=[")) << diagnose(run).toStdString();
    EXPECT_TRUE(run.lines().first().endsWith(" big=true")) << diagnose(run).toStdString();
}

// The minus word is taken out of find, stays in ask as it was typed, and is listed without its
// minus under not.
TEST(ProbeMode, ExcludedWordsAreListedQuoted)
{
    const test::AppRun run = probe({"words", "cats -dogs", "--engines", "nosuch"});
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.lines().value(0), "meaning: find=[cats] ask=[cats -dogs] not=[\"dogs\"] big=false")
        << diagnose(run).toStdString();
}

// "0" lists no hits, "+2" is read as 2, and 99 is more than the four found, so all four appear.
// "two" is no number and gives the usual three. The heading says 4 hits in each case, as the limit
// applies to the listing alone.
TEST(ProbeMode, ShowSetsHowManyHitsEachEngineLists)
{
    const struct {
        QByteArray show;
        QStringList hits;
    } cases[] = {
        {"0", {}},
        {"+2", kBingHits.mid(0, 2)},
        {"99", kBingHits},
        {"two", kBingHits.mid(0, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.show.toStdString());
        const test::AppRun run = probe({"words", "red car", "--engines", "bing"}, c.show);
        ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(reportOf(run), QStringList{"bing: 4 hits, finished(nil)"} + c.hits) << diagnose(run).toStdString();
    }
}

TEST(ProbeMode, GrepListsTheHitsWhosePageMatches)
{
    const struct {
        QStringList options;
        QStringList matches;
    } cases[] = {
        {{"--grep", "example/(red|blue)"},
         {"   [match] https://www.cars.example/red/1 | full=https://cars.example/red-1.jpg",
          "   [match] https://autos.example/blue | full=https://autos.example/blue.png"}},
        // Case-sensitive.
        {{"--grep", "Example"}, {}},
        // Not a pattern: nothing matches, and nothing is said.
        {{"--grep", "(red"}, {}},
        // The last argument has no value.
        {{"--grep"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        // The option goes at the very end so that the row with --grep alone really has nothing
        // after it. Showing 0 hits removes the usual list, and the matches still appear, so they
        // do not depend on that limit.
        const test::AppRun run = probe(QStringList{"words", "red car", "--engines", "bing"} + c.options, "0");
        ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(reportOf(run), QStringList{"bing: 4 hits, finished(nil)"} + c.matches) << diagnose(run).toStdString();
    }
}

// A logos search adds a line counting the hits by file ending, in alphabetical order after the
// question mark, which stands for an address without an ending, like /d. Svg and pdf count as
// vector. Logos A and C fill the two places, so Logo E is counted under "svg 2" but not listed.
TEST(ProbeMode, LogosListFormatsAndAtMostTwoVectorHits)
{
    serveBing(bingPage({
        {"https://logos.example/a.svg", "Logo A"},
        {"https://logos.example/b.png", "Logo B"},
        {"https://logos.example/c.pdf", "Logo C"},
        {"https://logos.example/d", "Logo D"},
        {"https://logos.example/e.svg", "Logo E"},
    }));
    // A results page with an empty list, so Yahoo ends normally with 0 hits. Its formats line is
    // still printed, with nothing after the blank.
    serveYahoo("<!doctype html><html><body><ul id=\"sres\"></ul></body></html>");
    // Showing 0 hits leaves just the lines that --logos adds under each heading.
    const test::AppRun run = probe({"words", "acme", "--engines", "bing,yahoo", "--logos"}, "0");
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(reportOf(run),
              QStringList({
                  "bing: 5 hits, finished(nil)",
                  "   formats: ? 1, pdf 1, png 1, svg 2",
                  "   [vector] Logo A | full=https://logos.example/a.svg | thumb=https://tse1.mm.bing.net/th?id=t1",
                  "   [vector] Logo C | full=https://logos.example/c.pdf | thumb=https://tse1.mm.bing.net/th?id=t3",
                  "yahoo: 0 hits, finished(nil)",
                  "   formats: ",
              }))
        << diagnose(run).toStdString();
}

// An engine that fails does not make the run fail: it still ends with 0, and the error appears
// both as the engine's last state and in its heading in the report. The quotes in the error text
// are printed with backslashes, so the text can be told from the quotes around it.
TEST(ProbeMode, FailedEngineShowsItsErrorInTheStateAndTheReport)
{
    // A results page whose own code breaks the reader, with an error text that needs quoting.
    serveBing("<!doctype html><html><body><script>"
              "document.querySelectorAll = () => { throw new Error('no \\\"tiles\\\" here'); };"
              "</script></body></html>");
    // Bing's page replaces querySelectorAll with a function that throws, so the reader stops at
    // its first use of it and no hit is found.
    const test::AppRun run = probe({"words", "red car", "--engines", "bing"});
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0);
    const QString failed = QStringLiteral(R"re(finished(Optional(MirvoImages.EngineError.script("no \"tiles\" here"))))re");
    EXPECT_EQ(statesOf(run).value("bing"), QStringList({"waiting", "searching", failed})) << diagnose(run).toStdString();
    EXPECT_EQ(reportOf(run), QStringList{"bing: 0 hits, " + failed});
}

// The two hits on the first page are read before the page hangs, and the report must still count
// them next to the error. The engine therefore has to pass on what it found and not wait until its
// end.
TEST(ProbeMode, APageThatStopsAnsweringEndsItsEngineAsAFailureWithWhatItFound)
{
    // The results page holds its one thread for good once the reader fetches its further pages.
    QByteArray page = bingPage({{"https://cars.example/red-1.jpg", "A red car"}, {"https://cars.example/red-2.jpg", "Another"}});
    // The wrapped fetch first sets a timer and then makes the real call. The endless loop thus
    // begins once the reader's current step is over, and after that no answer, timer or script can
    // run in the page.
    page.replace("</body>", "<script>const fetched = window.fetch; window.fetch = (...asked) => {"
                            " setTimeout(() => { for (;;) {} }, 0); return fetched(...asked); };</script></body>");
    serveBing(page);
    const test::AppRun run = probe({"words", "red fox", "--engines", "bing"}, "0");
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0);
    // The engine is called by its display name here, "Bing", while the state and report lines use
    // its key, "bing".
    const QString failed = QStringLiteral(R"(finished(Optional(MirvoImages.EngineError.timeout("Bing took too long"))))");
    EXPECT_EQ(statesOf(run).value("bing"), QStringList({"waiting", "searching", failed})) << diagnose(run).toStdString();
    EXPECT_EQ(reportOf(run), QStringList{"bing: 2 hits, " + failed}) << diagnose(run).toStdString();
    // It ends once the page is given up, long before the further pages' time-out of 90 s.
    const QStringList lines = run.lines();
    // Finding a line by a regular expression in a string list needs the whole line to match, which
    // is why the pattern ends in ".*".
    const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral(R"(^ *[\d.]+s  bing: finished.*)")));
    ASSERT_GE(at, 0) << diagnose(run).toStdString();
    // Takes the text before the first letter s as the time: "  21.4s  bing: finished" gives 21.4.
    // The bound of 40 leaves room for a slow machine but stays well under the 90 seconds mentioned
    // above.
    EXPECT_LT(lines.at(at).trimmed().section(u's', 0, 0).toDouble(), 40.0) << lines.at(at).toStdString();
}

// Bing is named first in the option, yet the page asked about is Google's, so "first" means the
// first in the table. The check is made once in a run, whether that engine is still searching or
// has already ended.
TEST(ProbeMode, VisibilityOfTheFirstEnginesPageIsAskedAfterSixSeconds)
{
    // A results page that keeps growing holds Google's harvest for more than six seconds.
    QFile endless(QStringLiteral(MVI_FIXTURES_DIR "/web/www.google.com/images/endless.html"));
    // Without the file the page would be empty and the first case would no longer keep Google
    // busy, so the test stops here.
    ASSERT_TRUE(endless.open(QIODevice::ReadOnly));
    const QByteArray growing = endless.readAll();
    // Bing's reader waits eight seconds for each further page it fetches.
    QByteArray slow = bingPage({{"https://cars.example/red-1.jpg", "A red car"}});
    // Holds back each fetch for 8000 ms before making it. In the second case Google ends at once,
    // and this delay in Bing keeps the run going past the six seconds at which the check is due.
    slow.replace("</body>", "<script>const fetched = window.fetch; window.fetch = (...asked) =>"
                            " new Promise(done => setTimeout(() => done(fetched(...asked)), 8000));</script></body>");
    // The first case keeps Google at work beyond six seconds, the second ends it before them. The
    // last field says on which side of Google's finished line the check must appear.
    const struct {
        const char *name;
        FixtureWeb::Answer google;
        QByteArray bing; // empty for the fixture's own page
        bool afterGoogleEnded;
    } cases[] = {
        {"while Google searches", html(growing), {}, false},
        // Google fails at once, and its page rests: it wakes to answer.
        {"after Google ended", html("<html><body>down</body></html>", 500), slow, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the handlers of the case before, so that a case without its own Bing page gets
        // the fixture's one.
        FixtureWeb::shared().reset();
        FixtureWeb::shared().handle(QStringLiteral("www.google.com"), QStringLiteral("/search"),
                                    [answer = c.google](const FixtureWeb::Request &) { return answer; });
        if (!c.bing.isEmpty())
            serveBing(c.bing);
        const test::AppRun run = probe({"words", "cats", "--engines", "bing,google"});
        ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
        EXPECT_EQ(run.code, 0);
        const QStringList lines = run.lines();
        // Exactly one check is expected, although two engines are running.
        const QStringList checks = withPrefix(lines, QStringLiteral("page "));
        ASSERT_EQ(checks.size(), 1) << diagnose(run).toStdString();
        // Visible and hidden are both accepted, and so is each size: the test asks that the page
        // answers, not what it answers.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^page google: (visible|hidden) \d+x\d+$)")).match(checks.first()).hasMatch())
            << diagnose(run).toStdString();
        const qsizetype ended = lines.indexOf(QRegularExpression(QStringLiteral(R"(^ *[\d.]+s  google: finished.*)")));
        ASSERT_GE(ended, 0) << diagnose(run).toStdString();
        // Compares positions in the output and not times, so two lines with the same stamp are
        // still told apart by their order.
        EXPECT_EQ(lines.indexOf(checks.first()) > ended, c.afterGoogleEnded) << diagnose(run).toStdString();
    }
}

// The summary is added for an engine with 0 hits. Yahoo's made-up page has a title, text with
// uneven blanks and two pictures, none of them in the form its reader looks for.
TEST(ProbeMode, DumpSummarizesThePageOfAnEngineThatFoundNothing)
{
    // The first picture has its size in attributes and sits inside a link, the second has it in a
    // style and has no link. The style's 20.4 by 9.6 must come out rounded as 20x10, and the
    // missing link as a dash.
    serveYahoo("<!doctype html><html><head><title>No results for acme</title></head><body>"
               "<p>We found   nothing\nfor acme.</p>"
               "<a href=\"/go/one\"><span><img src=\"https://gallery.example.net/i/one.svg\" width=\"40\" height=\"30\"></span></a>"
               "<img src=\"https://gallery.example.net/i/two.svg\" style=\"width:20.4px;height:9.6px\">"
               "</body></html>");
    const test::AppRun run = probe({"words", "acme", "--engines", "bing,yahoo", "--dump"}, "0");
    ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
    EXPECT_EQ(run.code, 0);
    const QStringList report = reportOf(run);
    // Bing found pictures: no summary of its page.
    ASSERT_GE(report.size(), 3) << diagnose(run).toStdString();
    // The heading of the summary shares its line with the opening brace, so the JSON begins in the
    // middle of the report's third line.
    EXPECT_EQ(report.mid(0, 3), QStringList({"bing: 4 hits, finished(nil)", "yahoo: 0 hits, finished(nil)", "   page: {"}))
        << diagnose(run).toStdString();

    // The summary is indented JSON over several lines, its keys in a fixed order.
    const QString summary = QStringList(report.mid(2)).join(u'\n').mid(QStringLiteral("   page: ").size());
    // Checked on the text because QJsonObject sorts its keys, and the printed order would be lost
    // after parsing. The indentation is one blank for each level.
    EXPECT_TRUE(summary.startsWith("{\n \"url\": ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("\n \"first\": [\n  \"")) << summary.toStdString();
    // Takes everything to the end of the output as JSON, which works because Yahoo is last in the
    // report. A further line after the summary would make the parsing fail.
    QJsonParseError error;
    const QJsonObject page = QJsonDocument::fromJson(summary.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << summary.toStdString();
    // The five keys are checked one by one below, so this count catches a key that was added.
    EXPECT_EQ(page.keys().size(), 5);
    EXPECT_EQ(page.value("url").toString(), "https://images.search.yahoo.com/search/images?p=acme&vm=r");
    EXPECT_EQ(page.value("title").toString(), "No results for acme");
    EXPECT_EQ(page.value("images").toInt(), 2);
    // The run of blanks and the line break in the page's text must have become single blanks.
    // Blanks at the two ends are left open by trimming.
    EXPECT_EQ(page.value("text").toString().trimmed(), "We found nothing for acme.");
    // Each entry is the picture's address, its size and the link around it. The link is given as
    // the page writes it, "/go/one", and not completed to a full address.
    EXPECT_EQ(page.value("first").toArray(), QJsonArray({"https://gallery.example.net/i/one.svg 40x30 -> /go/one",
                                                         "https://gallery.example.net/i/two.svg 20x10 -> -"}));
}

// One picture is fetched for the engine, the full one of its first hit. A failed download is
// reported in its own line and leaves the hits and the exit code as they are.
TEST(ProbeMode, DownloadFetchesTheFirstFullPictureOfEachEngine)
{
    // The full address of the first hit on Bing's fixture page. It must stay equal to that page's
    // first tile, since the handler, the file name and the request check all depend on it.
    const QString full = QStringLiteral("https://cars.example/red-1.jpg");
    const QByteArray png = pngOf(3, 2);
    // The expected name uses the application's own hash function, so the test fixes that the name
    // comes from the address, not how the hash is worked out. For the 3 by 2 picture the line
    // reads: name, 3x2, the number of bytes, png.
    const struct {
        bool served;
        QString line;
    } cases[] = {
        // Named by its address, with the extension of what it turned out to be.
        {true, "   download: " + Net::hash(full) + ".png 3x2 " + QString::number(png.size()) + " bytes png"},
        {false, "   download FAILED: The picture couldn't be downloaded (the site answered 404)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Takes away the picture served in the first case. The second then gets the fixture web's
        // 404, which has to appear in the printed reason.
        FixtureWeb::shared().reset();
        if (c.served) {
            FixtureWeb::shared().handle(QStringLiteral("cars.example"), QStringLiteral("/red-1.jpg"),
                                        [png](const FixtureWeb::Request &) { return FixtureWeb::Answer{200, png, "image/png", {}}; });
        }
        const test::AppRun run = probe({"words", "red car", "--engines", "bing", "--download"}, "0");
        ASSERT_TRUE(run.finished) << diagnose(run).toStdString();
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(reportOf(run), QStringList({"bing: 4 hits, finished(nil)", c.line})) << diagnose(run).toStdString();
        // Collects what was asked of the picture's host, to show that the 404 came from a real
        // request. Contains is used and not equality, so a repeated request would also be
        // accepted.
        QStringList asked;
        for (const FixtureWeb::Request &request : FixtureWeb::shared().requests()) {
            if (request.host == u"cars.example")
                asked << request.path;
        }
        EXPECT_TRUE(asked.contains("/red-1.jpg")) << asked.join(u' ').toStdString();
    }
}
