/*
 * Runs the DuckDuckGo picture search against a fixture web and compares its rows, its end and its
 * requests with expected text. A search loads the start page, then a page that holds a token, then
 * asks /i.js for pictures in one or more passes, a pass being one filter and its chain of further
 * pages. The fixture serves the start pages before a test; the test adds its passes with
 * servePictures() and then searches. Looped cases clear the shared request log first, so counts
 * belong to one case.
 */
#include "engines/DuckDuckGoTesting.h"

#include <gtest/gtest.h>

using namespace bingyahoo;
using namespace duck;

namespace {
Query cats(bool more = false, bool big = false)
{
    Query query = test::wordsQuery(QStringLiteral("cats"));
    query.more = more;
    query.big = big;
    return query;
}

// The address that opens a pass. It has no s offset, and the filter comes last, after the token.
QString firstAsked(const QString &filter)
{
    return QStringLiteral("/i.js?l=wt-wt&o=json&p=1&q=cats&vqd=") + QString::fromLatin1(kToken) + QStringLiteral("&f=")
        + filter;
}

// Counts pages from 0 within a pass, so page 2 gives p=3 and s=200. The query is x although the
// search is for "cats": a match shows that the engine followed the address in the previous answer
// and didn't build one from the words.
QString furtherAsked(int page, const QString &filter)
{
    return QStringLiteral("/i.js?q=x&o=json&p=%1&s=%2&u=bing&f=%3&l=wt-wt&vqd=")
               .arg(page + 1)
               .arg(page * 100)
               .arg(filter)
        + QString::fromLatin1(kToken);
}

// The row expected for a made picture, in the text form that picture() writes. The second arg
// fills all four %2 places, so one id decides the picture, thumbnail, page and title.
QString madePicture(qint64 rank, const QString &id)
{
    return QStringLiteral("%1 https://img.example/%2.jpg | https://tse.example/th?id=%2 | https://site.example/%2 | "
                          "Picture %2 | Example | 640x480 | web")
        .arg(rank)
        .arg(id);
}

// A pass of one page without a further one.
QList<Page> single(const QStringList &ids)
{
    return {Page{ids, false}};
}
} // namespace

class DuckDuckGo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        // Comes after the reset, which clears the web for the new test. Tests of the token or the
        // start page call it again with pages of their own.
        serveStart();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(DuckDuckGo, PlainSearchReadsEightPagesOfOnePass)
{
    // Twelve pages are on offer, so stopping after eight is the engine's own limit. The fixture
    // file is the answer to the first request in place of further[0], so p0-a and p0-b are not
    // among the expected rows.
    QList<Page> further;
    for (int i = 0; i < 12; ++i)
        further.append(Page{{QStringLiteral("p%1-a").arg(i), QStringLiteral("p%1-b").arg(i)}});
    servePictures({{",,,,,", further}}, fixture("web/duckduckgo.com/i.js"));

    const Outcome outcome = search(&Engines::duckduckgo, "duckduckgo", cats());

    EXPECT_EQ(endOf(outcome), "");
    QStringList expected{
        "0 https://cats.example/tabby.jpg | https://tse1.mm.bing.net/th?id=OIP.tabby&pid=Api | "
        "https://www.cats.example/tabby | A tabby cat | Bing | 1920x1080 | web",
        "1 https://pets.example/black.png | https://tse2.mm.bing.net/th?id=OIP.black&pid=Api | https://pets.example/black | "
        "Black cat | Pets | 800x600 | web",
        "2 https://cats.example/nosize.jpg | https://tse3.mm.bing.net/th?id=OIP.nosize&pid=Api | https://cats.example/nosize | "
        " |  | 0x0 | web",
    };
    // Rows 3 (no picture) and 4 (the tabby again) give nothing; the further pages rank on.
    for (int i = 1; i < 8; ++i) {
        // The fixture's five results use up ranks 0 to 4, even the two that give no row. Page i=1
        // therefore gets 5 and 6, and the last page, i=7, gets 17 and 18.
        expected << madePicture(5 + 2 * (i - 1), QStringLiteral("p%1-a").arg(i))
                 << madePicture(6 + 2 * (i - 1), QStringLiteral("p%1-b").arg(i));
    }
    EXPECT_EQ(lines(outcome.rows, picture), expected);

    QStringList targets;
    for (const auto &request : pictureRequests()) {
        targets << request.target();
        EXPECT_EQ(request.headers.value("accept"), "application/json");
    }
    QStringList asked{firstAsked(",,,,,")};
    // The second address comes from the fixture file and so still asks for cats; the later ones
    // come from made pages.
    asked << QStringLiteral("/i.js?q=cats&o=json&p=2&s=100&u=bing&f=,,,,,&l=wt-wt&vqd=") + QString::fromLatin1(kToken);
    for (int i = 2; i < 8; ++i)
        asked << furtherAsked(i, ",,,,,");
    EXPECT_EQ(targets, asked);

    // The start page first, then the picture-search page that hands out the token.
    const QStringList duck = bingyahoo::asked(kHost);
    // Guards the two indexed reads below; it is a minimum because only the first two addresses
    // matter here.
    ASSERT_GE(duck.size(), 2);
    EXPECT_EQ(duck[0], "/");
    EXPECT_EQ(duck[1], "/?q=cats&iax=images&ia=images&kp=1");
}

TEST_F(DuckDuckGo, WishesChooseTheFilterPassesAndEachPictureComesOnce)
{
    const QStringList plain{",,,,,"};
    const QStringList big{",size:Wallpaper,,,,", ",size:Large,,,,"};
    const QStringList bigMore{",size:Wallpaper,,,,", ",size:Large,,,,", ",size:Large,,,layout:Wide,",
                              ",size:Large,,,layout:Tall,", ",size:Large,,,layout:Square,",
                              ",size:Wallpaper,,type:photo,,", ",size:Large,,type:photo,,"};
    // The order counts as well as the contents, since the filters asked are compared as a list. It
    // also decides which pass reports a shared picture first.
    const QStringList more{",,,,,", ",size:Large,,,layout:Tall,", ",size:Large,,,layout:Square,",
                           ",size:Large,,,layout:Wide,", ",size:Wallpaper,,,,", ",size:Medium,,,,",
                           ",size:Medium,,type:photo,,", "time:Year,,,,,", ",,color:Monochrome,,,",
                           ",,,type:transparent,,", ",,,,layout:Tall,", ",,,,layout:Square,", ",,,type:clipart,,",
                           ",,,,,license:Public", ",,,type:gif,,", ",size:Large,,,,"};
    const struct {
        const char *name;
        bool big, more;
        QStringList filters;
    } cases[] = {
        {"plain", false, false, plain},
        {"big", true, false, big},
        {"big and more", true, true, bigMore},
        {"more", false, true, more},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        // Each pass finds the picture "shared" and one of its own, the first pass first.
        Passes passes;
        for (qsizetype i = 0; i < c.filters.size(); ++i)
            passes.insert(c.filters[i], single({QStringLiteral("shared"), QStringLiteral("own%1").arg(i)}));
        servePictures(passes);

        const Outcome outcome = search(&Engines::duckduckgo, "duckduckgo", cats(c.more, c.big));

        EXPECT_EQ(endOf(outcome), "");
        EXPECT_EQ(filtersAsked(), c.filters);
        // A pass ranks from the number of pictures reported before it; the repeat leaves a gap.
        QStringList expected{madePicture(0, "shared"), madePicture(1, "own0")};
        // The first pass reports two pictures, so the second starts at 2: its repeat of "shared"
        // uses up 2 and own1 gets 3. Three are then reported, so the third pass starts at 3 and
        // own2 gets 4, hence i + 2.
        for (qsizetype i = 1; i < c.filters.size(); ++i)
            expected << madePicture(i + 2, QStringLiteral("own%1").arg(i));
        EXPECT_EQ(lines(outcome.rows, picture), expected);
        // The filter is taken from the request itself, as its order was checked above; this
        // compares the rest of the address.
        for (const auto &request : pictureRequests())
            EXPECT_EQ(request.target(), firstAsked(filterOf(request)));
    }
}

TEST_F(DuckDuckGo, NoNewPassBeginsOnceItsTimeIsUp)
{
    servePictures({{",,,,,", {Page{{"a"}, true}, Page{{"b"}, false}}}, {",size:Large,,,layout:Tall,", single({"c"})}});
    // Drives the engine directly instead of through search(), because duckduckgoFor takes the time
    // allowed as an argument.
    EngineDriver driver(*Engines::byKey("duckduckgo"));
    QList<RawHit> rows;
    // Rows may arrive in several batches, so they are appended. The callback holds a reference to
    // the list, which has to live until the search is over.
    driver.onFound = [&](const QList<RawHit> &hits) { rows += hits; };

    // With no time at all, the pass that has begun still runs to its end.
    test::await(Engines::duckduckgoFor(driver, cats(true), 0));

    EXPECT_EQ(lines(rows, picture), (QStringList{madePicture(0, "a"), madePicture(1, "b")}));
    EXPECT_EQ(filtersAsked(), QStringList{",,,,,"});
}

TEST_F(DuckDuckGo, AnErrorStatusFailsTheFirstRequestOnlyAndALaterPassQuietly)
{
    // No pictures, no further page and status 403.
    const Page forbidden{{}, false, 403};
    const QString tall = QStringLiteral(",size:Large,,,layout:Tall,");
    // The third pass with more results; nothing serves it, so it fails and ends the search.
    const QString square = QStringLiteral(",size:Large,,,layout:Square,");
    const struct {
        const char *name;
        bool more;
        Passes passes;
        const char *end;
        QStringList rows;
        QStringList filters;
        // Counts failed requests too. In the case with 5, the first pass asks three pages, the
        // last of them forbidden, then the tall and the square pass ask one each.
        int requests;
    } cases[] = {
        {"the first request", false, {{",,,,,", {forbidden}}}, "script: DuckDuckGo answered 403", {}, {",,,,,"}, 1},
        {"the first request of the first of many passes", true, {{",,,,,", {forbidden}}, {tall, single({"t"})}},
         "script: DuckDuckGo answered 403", {}, {",,,,,"}, 1},
        {"the third page", false, {{",,,,,", {Page{{"a"}}, Page{{"b"}}, forbidden, Page{{"never"}}}}}, "",
         {madePicture(0, "a"), madePicture(1, "b")}, {",,,,,"}, 3},
        {"the third page, then the next pass", true,
         {{",,,,,", {Page{{"a"}}, Page{{"b"}}, forbidden}}, {tall, single({"t"})}}, "",
         {madePicture(0, "a"), madePicture(1, "b"), madePicture(2, "t")}, {",,,,,", tall, square}, 5},
        // A later pass failing ends the search, keeping what was reported.
        {"a later pass's first request", true, {{",,,,,", single({"a"})}, {tall, {forbidden}}}, "",
         {madePicture(0, "a")}, {",,,,,", tall}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        servePictures(c.passes);

        const Outcome outcome = search(&Engines::duckduckgo, "duckduckgo", cats(c.more));

        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_EQ(lines(outcome.rows, picture), c.rows);
        EXPECT_EQ(filtersAsked(), c.filters);
        EXPECT_EQ(pictureRequests().size(), c.requests);
    }
}

TEST_F(DuckDuckGo, AFurtherPageOffTheSitesOwnHostEndsThePassUnasked)
{
    // Another host answers rows to any page that asks it.
    const QString elsewhere = QStringLiteral("elsewhere.example");
    web.handle(elsewhere, QStringLiteral("/i.js"), [elsewhere](const FixtureWeb::Request &) {
        const QJsonObject answer{{"results", QJsonArray{item(QStringLiteral("planted"), elsewhere)}}};
        // The header lets a page of another origin read this answer, so a missing "planted" row
        // can't be put down to the browser's cross-origin rule.
        return FixtureWeb::Answer{200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json",
                                  {{"Access-Control-Allow-Origin", "*"}}};
    });
    // Three spellings of another host. The first two begin with a slash like a local path, but a
    // browser resolves both to elsewhere.example, since it reads a backslash in a web address as a
    // slash.
    for (const char *next : {"//elsewhere.example/i.js?q=x&o=json&p=2&s=100", "/\\elsewhere.example/i.js?q=x&o=json&p=2&s=100",
                             "https://elsewhere.example/i.js?q=x&o=json&p=2&s=100"}) {
        SCOPED_TRACE(next);
        web.clearRequests();
        Page first{{QStringLiteral("a")}};
        first.nextAs = QString::fromLatin1(next);
        servePictures({{",,,,,", {first, Page{{QStringLiteral("never")}}}}});

        const Outcome outcome = search(&Engines::duckduckgo, "duckduckgo", cats());

        EXPECT_EQ(endOf(outcome), "");
        EXPECT_EQ(lines(outcome.rows, picture), QStringList{madePicture(0, "a")});
        EXPECT_EQ(pictureRequests().size(), 1);
        EXPECT_EQ(bingyahoo::asked(elsewhere), QStringList());
    }
}

TEST_F(DuckDuckGo, NoTokenOrARobotCheckEndsTheSearch)
{
    // Pictures are ready to be served, so the empty request list below shows that the search
    // stopped before asking for them.
    servePictures({{",,,,,", single({"never"})}});
    const struct {
        const char *name;
        // The robot check case has a readable token here, so its end comes from the start page and
        // not from a missing token.
        QByteArray tokenPage;
        QByteArray start;
        const char *end;
    } cases[] = {
        {"a page without a token", "<html><body>vqd is missing</body></html>", fixture("web/duckduckgo.com/index.html"),
         "script: DuckDuckGo gave no search token"},
        {"a token of letters", "<script>x('vqd=abc-def&p=1')</script>", fixture("web/duckduckgo.com/index.html"),
         "script: DuckDuckGo gave no search token"},
        {"a robot check on the start page", "vqd=\"4-1\"", fixture("pages/just-a-moment.html"), "robot: robot check"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serveStart(c.tokenPage, c.start);

        const Outcome outcome = search(&Engines::duckduckgo, "duckduckgo", cats());

        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_TRUE(outcome.rows.isEmpty());
        EXPECT_TRUE(pictureRequests().isEmpty());
    }
}

TEST_F(DuckDuckGo, TokenIsReadInItsForms)
{
    servePictures({{",,,,,", single({"a"})}});
    const struct {
        // The token may stand in double quotes, in single quotes or bare, where the next & ends
        // it, and it may lack the hyphen. The quotes are not part of the value sent on.
        QByteArray page;
        QString token;
    } cases[] = {
        {"vqd=\"4-1111\"", "4-1111"},
        {"x vqd='4-2222' y", "4-2222"},
        {"/d.js?q=cats&vqd=4-3333&p=1", "4-3333"},
        {"vqd=4444", "4444"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.constData());
        web.clearRequests();
        serveStart(c.page);
        const Outcome outcome = search(&Engines::duckduckgo, "duckduckgo", cats());
        EXPECT_EQ(endOf(outcome), "");
        const QList<FixtureWeb::Request> pages = pictureRequests();
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].query().queryItemValue(QStringLiteral("vqd")), c.token);
    }
}

TEST_F(DuckDuckGo, LogoSearchAsksForLogosUnlessTheWordsSayIt)
{
    servePictures({{",,,,,", single({"a"})}});
    const struct {
        const char *text;
        bool logos;
        // The words as they appear percent-encoded in the address. "Apple Logo" shows that case is
        // ignored, and "Applelogos" that "logo" has to be a word of its own to count.
        const char *asked;
    } cases[] = {
        {"apple", true, "apple%20logo"},
        {"Apple Logo", true, "Apple%20Logo"},
        {"Applelogos", true, "Applelogos%20logo"},
        {"apple", false, "apple"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        web.clearRequests();
        Query query = test::wordsQuery(QString::fromUtf8(c.text));
        query.logos = c.logos;
        // Keeps the search to a single pass, which the check for exactly one picture request
        // relies on.
        query.more = false;
        const Outcome outcome = search(&Engines::duckduckgo, "duckduckgo", query);
        EXPECT_EQ(endOf(outcome), "");
        EXPECT_TRUE(bingyahoo::asked(kHost).contains(QStringLiteral("/?q=") + c.asked + "&iax=images&ia=images&kp=1"));
        const QList<FixtureWeb::Request> pages = pictureRequests();
        ASSERT_EQ(pages.size(), 1);
        // Both sides are decoded before comparing, so this checks the words and not how their
        // spaces were encoded.
        EXPECT_EQ(pages[0].query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                  QUrl::fromPercentEncoding(c.asked));
    }
}

TEST(DuckDuckGoDispatch, SearchesPicturesByWordsOnly)
{
    const auto words = Engines::flow("duckduckgo", false);
    ASSERT_TRUE(words);
    // target() gives null unless the stored callable has exactly this type, so the signature must
    // be kept in step with Engines::duckduckgo, including the Query taken by value. Wrapping the
    // function in a lambda would fail here too.
    const auto target = words->target<QCoro::Task<> (*)(EngineDriver &, Query)>();
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, &Engines::duckduckgo);
    EXPECT_FALSE(Engines::flow("duckduckgo", true));
}
