/*
 * Tests the script that picks the pictures out of a page, and the parsing of the page mode's
 * options. The reader tests load a fixture page into a real engine driver, evaluate the script
 * built by PageDelegate::reader there, and turn its text answer into rows through RawHit::list.
 * The option tests call static functions of PageDelegate and need no engine.
 */
#include "diagnostics/PageDelegate.h"

#include "platform/WebPage.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineInfo.h"
#include "support/Await.h"
#include "support/EngineTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {
const QString kGallery = QStringLiteral("https://gallery.example.net/");
const QString kRules = QStringLiteral("https://gallery.example.net/reader.html");

// The address and script are taken by value because the coroutine keeps using them after it has
// been suspended, when a caller's temporaries may be gone. The driver is held by reference and has
// to outlive the task. Loading comes first, since the script reads whatever page is in place.
QCoro::Task<QString> readAt(EngineDriver &driver, QString address, QString script)
{
    co_await driver.load(address, 30);
    co_return co_await driver.eval(script);
}

// The part of a hit these tests compare; sizes are left out. Rows are filled in by position, so
// the order title, page, full matters to every list of expected rows.
struct Row {
    QString title;
    QString page;
    QString full;
    bool operator==(const Row &) const = default;
};

// Found by GoogleTest through the namespace of Row, so it has to stay beside that type; otherwise
// a failed comparison wouldn't print the rows in this form.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << '{' << row.title.toStdString() << " | " << row.page.toStdString() << " | " << row.full.toStdString() << '}';
}

// Keeps the order of the answer, which the comparisons with expected lists rely on.
QList<Row> rowsOf(const QString &answer)
{
    QList<Row> rows;
    for (const RawHit &hit : RawHit::list(answer))
        rows.append({hit.title, hit.page, hit.full});
    return rows;
}
} // namespace

class PageReader : public ::testing::Test
{
protected:
    // The driver member already exists when this runs. The engine host is set up before it is
    // asked to take in the driver's page.
    void SetUp() override
    {
        test::useEngineHost();
        EngineHost::shared().place(driver.webView().page());
    }

    // Loads the page anew on each call and blocks until the answer is there, so no task outlives
    // the driver.
    QList<Row> read(const QString &address, const QString &link, bool strict)
    {
        return rowsOf(test::await(readAt(driver, address, PageDelegate::reader(link, strict))));
    }

    // GoogleTest builds a new fixture for each test, so a page or title left by one test can't
    // reach the next.
    EngineDriver driver{PageDelegate::engine()};
};

TEST_F(PageReader, FindsPicturesTheirLargestSourcesAndSkipsDecorations)
{
    const QString here = QStringLiteral("https://gallery.example.net");
    // Compared whole and in order, so a decoration that slipped through would show as an extra
    // row. An address wrapped in another is taken out when it names a picture, but "wrapped page"
    // stays as it is because its inner address is an .html page. The "736x" under "boards" also
    // stays, unlike the row above, which ends up under "originals".
    const QList<Row> expected{
        {"srcset", "", here + "/i/one-big.svg"},
        {"data-srcset", "", here + "/i/two-c.svg"},
        {"empty srcset", "", here + "/i/three-big.svg"},
        // "0w" weighs as much as no descriptor, and the later of two equals wins.
        {"zero width", "", here + "/i/zero-b.svg"},
        {"wrapped picture", "", "https://cdn.example.net/p/5.jpg"},
        {"wrapped page", "", here + "/lazy/page?url=https%3A%2F%2Fcdn.example.net%2Fpage.html&x=1"},
        {"social named", "", "https://pbs.twimg.com/media/AbC.jpg?format=jpg&name=orig"},
        {"social plain", "", "https://pbs.twimg.com/media/XyZ.jpg?name=orig"},
        {"pinboard", "", "https://i.pinimg.com/originals/aa/bb/cc.jpg"},
        {"pinboard size further down", "", "https://i.pinimg.com/boards/736x/dd.jpg"},
        {"photos lettered", "", "https://live.staticflickr.com/65535/123_abc_b.jpg"},
        {"photos plain", "", "https://live.staticflickr.com/65535/456_def_b.png"},
        {"first sighting", "", here + "/i/again.jpg"},
        {"", "", here + "/i/bg.svg"},
    };
    EXPECT_EQ(read(kRules, QString(), false), expected);
}

TEST_F(PageReader, LinkPatternAndStrictChooseWhichLinksCount)
{
    const QString here = QStringLiteral("https://gallery.example.net");
    const Row first{"First picture", here + "/photo/1", here + "/i/one.svg"};
    const Row second{"Second picture", here + "/album/b", here + "/i/two.svg"};
    const Row loose{"Loose picture", "", here + "/i/four.svg"};
    // An empty pattern lets any link count. A picture without a counted link keeps its row with an
    // empty page when strict is off, and loses the row when it is on: "/album/" with strict leaves
    // only the second picture.
    const struct {
        const char *link;
        bool strict;
        QList<Row> rows;
    } cases[] = {
        {"", false, {first, second, loose}},
        {"", true, {first, second}},
        // A picture whose own link doesn't match has no link, so nothing gives it a title.
        {R"(/photo/\d$)", false, {first, {"", "", here + "/i/two.svg"}, loose}},
        {R"(/photo/\d$)", true, {first}},
        {"/album/", true, {second}},
    };
    // The first load leaves the page in place; each case only reads it again.
    test::await(driver.load(kGallery, 30));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.link) + (c.strict ? " strict" : ""));
        const QString answer = test::await(driver.eval(PageDelegate::reader(QString::fromUtf8(c.link), c.strict)));
        EXPECT_EQ(rowsOf(answer), c.rows);
    }
}

TEST_F(PageReader, LinkPatternIsOnlyEverAPattern)
{
    // Holds quotes, backslashes and a statement that would rename the page if the text were pasted
    // into the script as it is. The parentheses are escaped, so it is still a valid pattern, one
    // that matches none of the links.
    const QString hostile = QStringLiteral(R"(x'\); document.title = 'changed'; \(" \\ ')");
    const QList<Row> rows = read(kGallery, hostile, false);
    // Reading isn't strict, so all three pictures stay although none has a matching link.
    EXPECT_EQ(rows.size(), 3);
    for (const Row &row : rows)
        EXPECT_EQ(row.page, QString());
    // The title would read "changed" if any of the pattern had run as a statement.
    EXPECT_EQ(driver.webView().title(), "Fixture gallery");
}

// No pictures means an empty answer, not the text of an empty list such as "[]".
TEST_F(PageReader, PageWithoutPicturesAnswersNothing)
{
    EXPECT_EQ(test::await(readAt(driver, kGallery + "empty.html", PageDelegate::reader(QString(), false))), QString());
}

// The word has to be followed by a blank but may stand anywhere, so "return a" on the second line
// counts. "return(a)" and "'returns'" don't, and are taken as plain expressions.
TEST(PageOptions, OwnScriptIsAFunctionBodyWhenItAwaitsOrReturns)
{
    const struct {
        const char *script;
        bool body;
    } cases[] = {
        {"return []", true},
        {"  \n\treturn JSON.stringify([])\n", true},
        {"const a = 1;\nreturn a", true},
        {"await fetch('/x')", true},
        {"JSON.stringify([{full: 'https://a.example/1.jpg'}])", false},
        {"const a = 1;\nreturn(a)", false},
        {"'returns'", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(PageDelegate::isFunctionBody(QString::fromUtf8(c.script)), c.body);
    }
}

// The whole text has to be a number: " 3" and "2.5" give 0, while "+2" is accepted. Negative
// counts become 0, and so does a number too large for 64 bits, rather than the largest possible
// count.
TEST(PageOptions, ScrollCountIsAWholeNumberOrZero)
{
    const struct {
        std::optional<QString> value;
        qint64 count;
    } cases[] = {
        {std::nullopt, 0}, {QStringLiteral("3"), 3},   {QStringLiteral("+2"), 2}, {QStringLiteral("-4"), 0},
        {QStringLiteral("2.5"), 0}, {QStringLiteral(" 3"), 0}, {QStringLiteral("x"), 0}, {QString(), 0},
        {QStringLiteral("99999999999999999999"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.value_or("none").toStdString());
        EXPECT_EQ(PageDelegate::scrollCount(c.value), c.count);
    }
}

// A missing or unreadable value gives 1.6, and a readable one is held between 0 and 300: "-3"
// becomes 0, "1e30" and "inf" become 300. "nan" does parse as a number, so it gives 0 and not the
// default.
TEST(PageOptions, PauseIsSecondsHeldToAUsableWait)
{
    const struct {
        std::optional<QString> value;
        double seconds;
    } cases[] = {
        {std::nullopt, 1.6},          {QStringLiteral("0.25"), 0.25}, {QStringLiteral("2"), 2},
        {QStringLiteral(".5"), 0.5},  {QStringLiteral("1e-1"), 0.1},  {QStringLiteral("soon"), 1.6},
        {QString(), 1.6},             {QStringLiteral("-3"), 0},      {QStringLiteral("-inf"), 0},
        {QStringLiteral("inf"), 300}, {QStringLiteral("nan"), 0},     {QStringLiteral("1e30"), 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.value_or("none").toStdString());
        EXPECT_DOUBLE_EQ(PageDelegate::pauseSeconds(c.value), c.seconds);
    }
}

// The PageReader fixture builds its driver from this same row, so a change here also changes the
// engine those tests run on.
TEST(PageOptions, PageEngineRowCarriesTheRobotCheckMarkers)
{
    const EngineInfo row = PageDelegate::engine();
    EXPECT_EQ(row.key, "page");
    EXPECT_EQ(row.name, "Page");
    EXPECT_TRUE(row.photo);
    EXPECT_TRUE(row.words);
    EXPECT_FALSE(row.videos);
    // Compared as a whole list, so adding, removing or reordering a marker has to be repeated
    // here.
    EXPECT_EQ(row.captcha, QStringList({"/sorry/", "captcha", "showcaptcha", "challenge"}));
}
