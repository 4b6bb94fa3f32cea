/*
 * Tests the reading loop and the login wall check that the social video engines share. A test
 * loads a fixture page into a run's driver, then lets Engines::videoReads() evaluate a script
 * there repeatedly; the scripts made by reader() return prepared rows and keep their run count and
 * scroll positions on the page's window. The rows found land in the run's outcome, and the keys of
 * reported videos in a set the caller owns. Because the counters live in the window, a page has to
 * be loaded before the reads, and a new load starts them afresh.
 */
#include "engines/PageSearchTesting.h"
#include "engines/SocialVideos.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using bingyahoo::endOf;
using test::FixtureWeb;

namespace {
const QString kFeedHost = QStringLiteral("www.example.com");
const QString kFeed = QStringLiteral("https://www.example.com/feed");

FixtureWeb::Answer page(const QByteArray &body)
{
    return bingyahoo::html("<!doctype html><html><body>" + body + "</body></html>");
}

// A reader made to order: its n-th run answers reads[n-1] (rows as JSON objects, or "throw"
// for a run that fails), each row titled with the words it was given, and notes where the
// page stood when it ran.
QString reader(const QJsonArray &reads)
{
    return QStringLiteral("const reads = %1;\n"
                          "const run = window.__runs = (window.__runs || 0) + 1;\n"
                          "(window.__at = window.__at || []).push(Math.round(scrollY));\n"
                          "const read = reads[run - 1];\n"
                          "if (read === 'throw') throw new Error('broken');\n"
                          "return JSON.stringify((read || []).map(row => Object.assign({title: Q}, row)));")
        .arg(QString::fromUtf8(QJsonDocument(reads).toJson(QJsonDocument::Compact)));
}

// An empty full stands for a row that knows only its page, which leaves the page address as its
// single key.
QJsonObject row(const QString &page, const QString &full = {})
{
    return QJsonObject{{"page", page}, {"full", full}, {"thumb", "https://img.example/t.jpg"}};
}

// One run's rows as an array. The reader expects an array of these, with the bare string "throw"
// in place of one that fails.
QJsonArray read(std::initializer_list<QJsonObject> rows)
{
    QJsonArray out;
    for (const QJsonObject &one : rows)
        out.append(one);
    return out;
}

// Five reads 0.2 s apart, as one search.
QCoro::Task<> readsOf(EngineDriver &driver, QString script, QSet<QString> &seen)
{
    // The driver and the set are held by reference across the pauses, so both must outlive the
    // task; the script is a copy of its own. The pause gives a cancellation a place to take effect
    // between reads.
    co_await Engines::videoReads(driver, test::wordsQuery("cats"), script, 5, true, 0.2, 3, seen);
}

// The page of each reported row, with its rank and title.
QStringList pages(const QList<RawHit> &rows)
{
    QStringList out;
    // The rank is printed as well because it shows which rows of a read were dropped before this
    // one.
    for (const RawHit &hit : rows)
        out << QString::number(hit.rank) + u' ' + hit.page + u' ' + hit.title + u' ' + bingyahoo::kindName(hit.kind);
    return out;
}
} // namespace

class SocialVideos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        // Tall enough that scrolling to the end moves the page.
        web.handle(kFeedHost, "/feed", [](const FixtureWeb::Request &) {
            // 5000px leaves room below the window, so a scroll shows up as a position above 0.
            return page("<div style=\"height:5000px\">feed</div>");
        });
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(SocialVideos, TheLoginWallIsALoginPathNotALookAlike)
{
    const struct {
        const char *address;
        bool wall;
    } cases[] = {
        {"https://x.com/i/flow/login?redirect_after_login=%2Fsearch", true},
        {"https://x.com/i/jf/onboarding", true},
        {"https://www.instagram.com/accounts/login/?next=%2Fpopular%2Fcats%2F", true},
        {"https://www.facebook.com/login/?next=https%3A%2F%2Fwww.facebook.com%2F", true},
        {"https://www.facebook.com/login.php", true},
        {"https://www.facebook.com/LOGIN", true},
        {"https://www.facebook.com/login?next=1", true},
        {"https://www.facebook.com/search/videos/?q=cats&mode=login", true},
        {"https://www.facebook.com/checkpoint/828281030927956/", true},
        {"https://www.facebook.com/loginhelp", false},
        {"https://www.instagram.com/loginsights/", false},
        {"https://x.com/search?q=login%20page", false},
        {"https://www.facebook.com/search/videos/?q=cats", false},
    };
    // One run serves all the cases, since each load replaces the page that the check looks at.
    pagesearch::Run run(*Engines::byKey("facebook"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url(QString::fromLatin1(c.address));
        // The handler is registered for the path alone, and the body is the same for each case, so
        // only the address can decide the result.
        web.handle(url.host(), url.path(), [](const FixtureWeb::Request &) { return page("<p>a page</p>"); });
        test::await(run.driver.load(url.toString(), 30));

        bool wall = false;
        try {
            // The check reports a wall by throwing and returns normally without one. An
            // EngineError of another kind leaves the flag false and so fails the cases that expect
            // a wall.
            Engines::videoWall(run.driver);
        } catch (const EngineError &error) {
            wall = error.kind() == EngineError::Kind::signIn;
        }

        EXPECT_EQ(wall, c.wall);
    }
}

TEST_F(SocialVideos, ReadsUntilTheirNumberOrTooManyEmptyReads)
{
    // The query after a.mp4 is not part of the file's key, so sig=1 here and sig=2 in the last
    // case name the same file.
    const QJsonObject a = row("https://v.example/a", "https://files.example/a.mp4?sig=1");
    const QJsonObject b = row("https://v.example/b");
    const QJsonObject c = row("https://v.example/c");
    const struct {
        const char *name;
        QJsonArray reads;
        int count;
        int idle;
        int runs;
        QStringList rows;
    } cases[] = {
        {"no reads still reads once", {read({a})}, 0, 3, 1, {"0 https://v.example/a cats video"}},
        {"every read brings something", {read({a}), read({a, b}), read({a, b, c})}, 3, 3, 3,
         {"0 https://v.example/a cats video", "1 https://v.example/b cats video", "2 https://v.example/c cats video"}},
        // Repeats make an empty read; two in a row end the loop before its number.
        {"idle reads end it", {read({a}), read({a}), read({a}), read({a, b})}, 8, 2, 3,
         {"0 https://v.example/a cats video"}},
        {"no idle allowed stops after one", {read({a}), read({a, b})}, 8, 0, 1, {"0 https://v.example/a cats video"}},
        // A failed read is an empty one; the loop goes on.
        {"a failed read", {read({a}), "throw", read({a, b})}, 3, 2, 3,
         {"0 https://v.example/a cats video", "1 https://v.example/b cats video"}},
        // Another page with the same file before its query is the same video; a row without
        // a page is none.
        {"the same file under another page", {read({a, row("https://v.example/a2", "https://files.example/a.mp4?sig=2"),
                                                    row("", "https://files.example/z.mp4"), b})},
         1, 3, 1, {"0 https://v.example/a cats video", "3 https://v.example/b cats video"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new run, page and set for each case, so that neither rows, run count nor seen keys
        // carry over from the one before.
        pagesearch::Run run(*Engines::byKey("x"));
        test::await(run.driver.load(kFeed, 30));
        QSet<QString> seen;

        const qint64 total = test::await(
            Engines::videoReads(run.driver, test::wordsQuery("cats"), reader(c.reads), c.count, true, 0, c.idle, seen));

        EXPECT_EQ(pages(run.outcome.rows), c.rows);
        // The loop returns the number of new rows it reported, not the number of rows read: the
        // second case reads six and returns 3.
        EXPECT_EQ(total, c.rows.size());
        // Asks the page itself how often the script ran, which also counts reads that threw or
        // brought nothing new.
        EXPECT_EQ(test::await(run.driver.eval("String(window.__runs)")), QString::number(c.runs));
    }
}

TEST_F(SocialVideos, TheSeenSetCarriesOverAndHoldsBothKeysOfARow)
{
    pagesearch::Run run(*Engines::byKey("x"));
    test::await(run.driver.load(kFeed, 30));
    // Stands for a video an earlier loop reported, so the second row of the read below is dropped
    // although this loop meets it for the first time.
    QSet<QString> seen{QStringLiteral("https://v.example/b")};

    QJsonArray reads;
    // Appending keeps the read as one nested element, which the reader needs because it takes one
    // element for each run.
    reads.append(read({row("https://v.example/a", "https://files.example/a.mp4?sig=1"), row("https://v.example/b")}));

    test::await(Engines::videoReads(run.driver, test::wordsQuery("cats"), reader(reads), 1, true, 0, 3, seen));

    EXPECT_EQ(pages(run.outcome.rows), QStringList{"0 https://v.example/a cats video"});
    // The first row leaves its page and its file without the query. The second has no file, and no
    // empty key is added for it, since that would make later rows without a file look like
    // repeats.
    EXPECT_EQ(seen, (QSet<QString>{"https://v.example/a", "https://files.example/a.mp4", "https://v.example/b"}));
}

TEST_F(SocialVideos, WithoutSweepTheLoopScrollsBetweenReadsWithSweepNever)
{
    const QJsonArray reads{read({row("https://v.example/a")}), read({row("https://v.example/b")}),
                           read({row("https://v.example/c")})};
    for (const bool sweep : {false, true}) {
        SCOPED_TRACE(sweep ? "sweep" : "scroll");
        pagesearch::Run run(*Engines::byKey("x"));
        test::await(run.driver.load(kFeed, 30));
        QSet<QString> seen;

        // With no pause and three reads there are two gaps between reads, and these are the places
        // where the loop may scroll.
        test::await(Engines::videoReads(run.driver, test::wordsQuery("cats"), reader(reads), 3, sweep, 0, 3, seen));

        const QString at = test::await(run.driver.eval("JSON.stringify(window.__at)"));
        const QJsonArray places = QJsonDocument::fromJson(at.toUtf8()).array();
        // Stops here when a run is missing, since the checks below index the list; the text is
        // printed to show which positions were noted.
        ASSERT_EQ(places.size(), 3) << at.toStdString();
        EXPECT_EQ(places[0].toInt(), 0);
        if (sweep) {
            EXPECT_EQ(places[1].toInt(), 0);
            EXPECT_EQ(places[2].toInt(), 0);
        } else {
            // The first position is 0 in both modes because scrolling comes between reads, not
            // before the first one.
            EXPECT_GT(places[1].toInt(), 0);
        }
    }
}

TEST_F(SocialVideos, SweepModeDefinesSweepForTheScriptAndLogoWordsReachIt)
{
    const struct {
        bool sweep;
        bool logos;
        const char *text;
        const char *answer;
    } cases[] = {
        {true, false, "acme", "1 acme"},
        {false, false, "acme", "none acme"},
        {true, true, "acme", "1 acme logo"},
        {true, true, "Acme Logos", "1 Acme Logos"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        pagesearch::Run run(*Engines::byKey("x"));
        test::await(run.driver.load(kFeed, 30));
        Query query = test::wordsQuery(QString::fromLatin1(c.text));
        query.logos = c.logos;
        QSet<QString> seen;

        test::await(Engines::videoReads(
            run.driver, query,
            "return JSON.stringify([{page: 'https://v.example/a', title: "
            "(typeof SWEEP === 'undefined' ? 'none' : String(SWEEP)) + ' ' + Q}]);",
            1, c.sweep, 0, 3, seen));

        // The next check takes the first row, so an empty result has to end the test here.
        ASSERT_EQ(run.outcome.rows.size(), 1);
        EXPECT_EQ(run.outcome.rows[0].title, c.answer);
    }
}

TEST_F(SocialVideos, ACancelledSearchEndsTheLoopAtItsPause)
{
    pagesearch::Run run(*Engines::byKey("x"));
    test::await(run.driver.load(kFeed, 30));
    // Cancels as soon as the first row is reported, while the loop still has four of its five
    // reads to go. It has to be set before the run starts.
    run.onFound = [](EngineDriver &driver) { driver.token.cancel(); };
    QSet<QString> seen;

    // The second read holds a new row, so its absence from the outcome shows that the loop ended
    // before reading again.
    const QString script = reader({read({row("https://v.example/a")}), read({row("https://v.example/b")})});

    const bingyahoo::Outcome &outcome = run(readsOf(run.driver, script, seen));

    EXPECT_EQ(endOf(outcome), "cancelled");
    // A cancelled search keeps the rows it had already reported.
    EXPECT_EQ(pages(outcome.rows), QStringList{"0 https://v.example/a cats video"});
}
