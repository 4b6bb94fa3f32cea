/*
 * Checks how the Reddit engine moves through its three sources, with a fixture web answering as
 * the site. The JSON posts search is asked first; when it is refused, the media search pages are
 * read by following their next-page addresses; when those are refused before giving a row, the
 * ordinary search page can be read instead. The tests register handlers, run a search and compare
 * the rows and the recorded requests with what is expected. Handlers and requests live in the
 * shared fixture web, so a test with several cases calls SetUp again before registering the
 * handlers of the next one.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("www.reddit.com");
const QString kMediaPath = QStringLiteral("/svc/shreddit/search/");
const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\"><rect width=\"600\" height=\"400\"/></svg>";

// One post of the JSON search; `extra` adds its picture fields.
QJsonObject post(const QString &id, const QJsonObject &extra)
{
    QJsonObject data{{"permalink", QStringLiteral("/r/cats/comments/%1/post/").arg(id)},
                     {"title", QStringLiteral("Post %1").arg(id)},
                     {"subreddit", "cats"},
                     {"over_18", id == "n"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return QJsonObject{{"kind", "t3"}, {"data", data}};
}

QJsonObject listing(const QJsonArray &children, const QString &after)
{
    // An empty cursor is sent as JSON null, which the engine must take as the end of the listing.
    return QJsonObject{{"data", QJsonObject{{"children", children}, {"after", after.isEmpty() ? QJsonValue() : QJsonValue(after)}}}};
}

// One picture of a media search page: its source, the post it links to and the post's
// context (none when empty).
struct Tile {
    QString src;
    QString post;
    QString context;
    QString alt;
};

// Puts src, post and alt into the page unescaped, so tiles must not hold double quotes or angle
// brackets. The context sits in single quotes because it is JSON full of double quotes; an
// apostrophe inside it would end the attribute early.
FixtureWeb::Answer mediaPage(const QList<Tile> &tiles, const QString &next)
{
    QString body;
    for (const Tile &tile : tiles) {
        const QString context = tile.context.isEmpty() ? QString() : QStringLiteral(" data-faceplate-tracking-context='%1'").arg(tile.context);
        // The four values go in with one arg call, so a percent sign followed by a digit in an
        // address is not taken for a later placeholder.
        body += QStringLiteral("<div%1><div><a href=\"/r/cats/comments/%2/x/?ref=search\">post</a></div><div><img src=\"%3\" alt=\"%4\"></div></div>")
                    .arg(context, tile.post, tile.src, tile.alt);
    }
    if (!next.isEmpty())
        body += QStringLiteral("<faceplate-partial src=\"%1\"></faceplate-partial>").arg(next.toHtmlEscaped());
    return page(body);
}

// Pads the number to four digits, so tile(7) ends in abcdefgh0007.jpeg before its query and links
// to post p7. Each number gives another picture, which keeps the engine from dropping it as a
// repeat.
Tile tile(int n)
{
    return {QStringLiteral("https://preview.redd.it/cat-v0-abcdefgh%1.jpeg?width=640&auto=webp").arg(n, 4, 10, QChar(u'0')),
            QStringLiteral("p%1").arg(n), QString(), QStringLiteral("media poster")};
}

// The media search: every page answers one new picture and, while `nextWhile` says so, a
// next page; a page whose number is in `statuses` answers that status instead.
struct Media {
    // Left unset, it means that no page has a next one.
    std::function<QString(int, const FixtureWeb::Request &)> next;
    QHash<int, int> statuses;
    // Targets in order of arrival; the length after adding one is the page number, starting at 1.
    QStringList asked;
    QMutex mutex;
};

// The handler keeps a reference to media, so the object must outlive the search that uses it. The
// page number is taken under the same lock as the record, so two requests can't get the same one;
// a refused request is recorded and counted too.
void serveMedia(FixtureWeb &web, Media &media)
{
    web.handle(kHost, kMediaPath, [&media](const FixtureWeb::Request &request) {
        int n = 0;
        {
            const QMutexLocker lock(&media.mutex);
            media.asked << request.target();
            n = media.asked.size();
        }
        if (media.statuses.contains(n))
            return page(QStringLiteral("refused"), media.statuses.value(n));
        return mediaPage({tile(n)}, media.next ? media.next(n, request) : QString());
    });
}
} // namespace

class Reddit : public ::testing::Test
{
protected:
    // Clears the shared web before adding the common handlers, so the reset has to come first.
    // Tests with several cases call it again to drop the previous case's requests and answers.
    void SetUp() override
    {
        web.reset();
        web.handle(kHost, QStringLiteral("/"), [](const FixtureWeb::Request &) { return page(QStringLiteral("<main>home</main>")); });
        web.handle(QStringLiteral("preview.redd.it"), QStringLiteral("/shown.svg"), [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{200, kSvg, "image/svg+xml", {}};
        });
    }

    // Answers an empty JSON object with an error status, which sends the engine on to the media
    // search.
    void refusePosts(int status = 403)
    {
        web.handle(kHost, QStringLiteral("/search.json"), [status](const FixtureWeb::Request &) { return json({}, status); });
    }

    // The media search page that the page reader reads at the end.
    void serveSearchPage()
    {
        web.handle(kHost, QStringLiteral("/search/"), [](const FixtureWeb::Request &) {
            return page(QStringLiteral("<a href=\"https://www.reddit.com/r/cats/comments/z1/shown/\"><img src=\"https://preview.redd.it/shown.svg\" width=\"600\" height=\"400\"></a>"));
        });
    }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Reddit, PostsSearchGivesGalleryPreviewAndLinkRowsAndEndsThere)
{
    web.handle(kHost, QStringLiteral("/search.json"), [](const FixtureWeb::Request &) {
        // a1 has four previews, and the 320 one is expected as thumbnail. a2 has a gif address in
        // place of u and no previews, so that address serves as both picture and thumbnail and the
        // size is 0x0. a3 has no address and gives no row.
        const QJsonObject gallery{{"media_metadata",
                                   QJsonObject{{"a1", QJsonObject{{"s", QJsonObject{{"u", "https://i.redd.it/a1.jpg"}, {"x", 1200}, {"y", 800}}},
                                                                  {"p", QJsonArray{QJsonObject{{"u", "https://preview.redd.it/a1-108.jpg"}},
                                                                                   QJsonObject{{"u", "https://preview.redd.it/a1-216.jpg"}},
                                                                                   QJsonObject{{"u", "https://preview.redd.it/a1-320.jpg"}},
                                                                                   QJsonObject{{"u", "https://preview.redd.it/a1-640.jpg"}}}}}},
                                               {"a2", QJsonObject{{"s", QJsonObject{{"gif", "https://i.redd.it/a2.gif"}}}, {"p", QJsonArray{}}}},
                                               {"a3", QJsonObject{{"s", QJsonObject{}}}}}}};
        const QJsonObject preview{{"url", "https://www.example.com/article"},
                                  {"preview", QJsonObject{{"images", QJsonArray{QJsonObject{
                                                  {"source", QJsonObject{{"url", "https://preview.redd.it/b.jpg"}, {"width", 900}, {"height", 600}}},
                                                  {"resolutions", QJsonArray{QJsonObject{{"url", "https://preview.redd.it/b-108.jpg"}}}}}}}}}};
        // The link counts as a picture in spite of the capital PNG and the query after it. The
        // thumbnail value self is no address, so the picture's own address is used instead.
        const QJsonObject link{{"url", "https://i.imgur.com/c.PNG?x=1"}, {"thumbnail", "self"}};
        const QJsonObject text{{"url", "https://www.example.com/story"}};
        return json(listing({post("g", gallery), post("n", preview), post("l", link), post("t", text)}, QString()));
    });

    const Outcome outcome = search(*Engines::flow("reddit", false), "reddit", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(rows(outcome), (QStringList{
        "0 https://i.redd.it/a1.jpg | https://preview.redd.it/a1-320.jpg | https://www.reddit.com/r/cats/comments/g/post/ | Post g | reddit.com/r/cats | 1200x800 | web |  | 0",
        "1 https://i.redd.it/a2.gif | https://i.redd.it/a2.gif | https://www.reddit.com/r/cats/comments/g/post/ | Post g | reddit.com/r/cats | 0x0 | web |  | 0",
        "2 https://preview.redd.it/b.jpg | https://preview.redd.it/b-108.jpg | https://www.reddit.com/r/cats/comments/n/post/ | Post n | reddit.com/r/cats | 900x600 | web |  | 0",
        "3 https://i.imgur.com/c.PNG?x=1 | https://i.imgur.com/c.PNG?x=1 | https://www.reddit.com/r/cats/comments/l/post/ | Post l | reddit.com/r/cats | 0x0 | web |  | 0",
    }));
    ASSERT_EQ(outcome.rows.size(), 4);
    // Row 2 belongs to post n, the one marked over 18; the gallery before it takes rows 0 and 1.
    EXPECT_TRUE(outcome.rows[2].nsfw);
    EXPECT_FALSE(outcome.rows[0].nsfw);
    EXPECT_TRUE(requests(kHost, kMediaPath).isEmpty());
    EXPECT_TRUE(requests(kHost, QStringLiteral("/search/")).isEmpty());
    const QUrlQuery asked = requests(kHost, QStringLiteral("/search.json")).value(0).query();
    EXPECT_EQ(asked.queryItemValue("q"), "cats");
    EXPECT_EQ(asked.queryItemValue("limit"), "100");
    EXPECT_EQ(asked.queryItemValue("sort"), "relevance");
    EXPECT_EQ(asked.queryItemValue("type"), "link");
    EXPECT_EQ(asked.queryItemValue("raw_json"), "1");
}

TEST_F(Reddit, PostsSearchFollowsItsCursorUpToItsPageLimitAndKeepsRowsWhenALaterPageFails)
{
    const struct {
        const char *name;
        bool more;
        int failingPage;
        QStringList afters;
        int rows;
    } cases[] = {
        {"one page without more", false, 0, {""}, 1},
        {"three pages with more", true, 0, {"", "t3_1", "t3_2"}, 3},
        {"a failing second page keeps the first", true, 2, {"", "t3_1"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const int failing = c.failingPage;
        web.handle(kHost, QStringLiteral("/search.json"), [failing](const FixtureWeb::Request &request) {
            const QString after = request.query().queryItemValue("after");
            // The cursor names the last page given, so t3_2 asks for page 3 and an empty one for
            // page 1.
            const int n = after.isEmpty() ? 1 : after.section(u'_', 1).toInt() + 1;
            if (n == failing)
                return json({}, 500);
            const QJsonObject picture{{"url", QStringLiteral("https://i.redd.it/p%1.jpg").arg(n)}};
            // Each good page offers a further cursor, so the search stops by its own limit of one
            // or three pages and not because the listing ends.
            return json(listing({post(QString::number(n), picture)}, QStringLiteral("t3_%1").arg(n)));
        });

        const Outcome outcome = search(*Engines::flow("reddit", false), "reddit", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList afters;
        for (const auto &request : requests(kHost, QStringLiteral("/search.json")))
            afters << request.query().queryItemValue("after");
        // The failing request is recorded as well: afters then holds two entries while one row is
        // kept.
        EXPECT_EQ(afters, c.afters);
        EXPECT_EQ(outcome.rows.size(), c.rows);
        EXPECT_TRUE(requests(kHost, kMediaPath).isEmpty());
    }
}

TEST_F(Reddit, MediaSearchReadsPicturesOfPostsAndDropsRepeats)
{
    refusePosts();
    const QString context = QStringLiteral(R"({"post":{"title":"Red cat","nsfw":true},"subreddit":{"name":"kittens"}})");
    web.handle(kHost, kMediaPath, [context](const FixtureWeb::Request &request) {
        // The first page mixes two usable pictures with two that must be dropped, one for its host
        // and one for plain http. The red-cat preview is reduced to its last part,
        // abcdefgh12.jpeg, on the i.redd.it host, while the external preview keeps its full
        // address.
        if (request.query().queryItemValue("cursor").isEmpty())
            return mediaPage({{"https://preview.redd.it/red-cat-v0-abcdefgh12.jpeg?width=640&auto=webp", "r1", context, "ignored"},
                              {"https://external-preview.redd.it/ext-v0-zyxwvuts98.png?auto=webp", "e1", QString(), "Outside picture"},
                              {"https://i.imgur.com/elsewhere.jpg", "o1", QString(), "not a Reddit host"},
                              {"http://preview.redd.it/plain-v0-abcdefgh34.jpg", "h1", QString(), "not https"}},
                             QStringLiteral("/svc/shreddit/search/?q=cats&type=media&cursor=two"));
        // again-v0-abcdefgh12.jpeg has the same last part as red-cat, so both lead to one full
        // address and the second is dropped in spite of its other name and width. The gif then
        // takes rank 2.
        return mediaPage({{"https://preview.redd.it/again-v0-abcdefgh12.jpeg?width=320", "r1", context, ""},
                          {"https://i.redd.it/qwertyui56.gif", "g1", QString(), "media poster"}},
                         QString());
    });

    const Outcome outcome = search(*Engines::flow("reddit", false), "reddit", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kHost, kMediaPath), (QStringList{"/svc/shreddit/search/?q=cats&type=media",
                                                        "/svc/shreddit/search/?q=cats&type=media&cursor=two"}));
    // Title and site come from the context where there is one, so the alt text of the first tile
    // goes unused. Without a context the alt text becomes the title, except for media poster,
    // which leaves it empty, and the site stays empty. The post links lose their ref query.
    EXPECT_EQ(rows(outcome), (QStringList{
        "0 https://i.redd.it/abcdefgh12.jpeg | https://preview.redd.it/red-cat-v0-abcdefgh12.jpeg?width=640&auto=webp | https://www.reddit.com/r/cats/comments/r1/x/ | Red cat | reddit.com/r/kittens | 0x0 | web |  | 0",
        "1 https://external-preview.redd.it/ext-v0-zyxwvuts98.png?auto=webp | https://external-preview.redd.it/ext-v0-zyxwvuts98.png?auto=webp | https://www.reddit.com/r/cats/comments/e1/x/ | Outside picture |  | 0x0 | web |  | 0",
        "2 https://i.redd.it/qwertyui56.gif | https://i.redd.it/qwertyui56.gif | https://www.reddit.com/r/cats/comments/g1/x/ |  |  | 0x0 | web |  | 0",
    }));
    ASSERT_EQ(outcome.rows.size(), 3);
    EXPECT_TRUE(outcome.rows[0].nsfw);
    EXPECT_TRUE(requests(kHost, QStringLiteral("/search/")).isEmpty());
}

TEST_F(Reddit, MediaSearchKeepsToItsPlanOfSortsAndPageLimits)
{
    const struct {
        const char *name;
        bool more;
        int relevance;
        int top;
    } cases[] = {
        {"twelve pages without more", false, 12, 0},
        {"thirty-six and ten with more", true, 36, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        refusePosts();
        Media media;
        // There is no last page here, so the engine's own limits end the search. The sort is
        // carried into the next address so that later pages of the second round are still counted
        // as top.
        media.next = [](int n, const FixtureWeb::Request &request) {
            return QStringLiteral("/svc/shreddit/search/?q=cats&type=media&cursor=%1%2")
                .arg(n)
                .arg(request.query().hasQueryItem("sort") ? QStringLiteral("&sort=top&t=all") : QString());
        };
        serveMedia(web, media);

        const Outcome outcome = search(*Engines::flow("reddit", false), "reddit", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        int relevance = 0;
        int top = 0;
        for (const QString &target : media.asked)
            (target.contains("sort=top&t=all") ? top : relevance)++;
        EXPECT_EQ(relevance, c.relevance);
        EXPECT_EQ(top, c.top);
        if (c.more) {
            // Index 36 is the 37th request, the first after 36 by relevance; it starts the second
            // sort afresh, without a cursor.
            EXPECT_EQ(media.asked.value(36), "/svc/shreddit/search/?q=cats&type=media&sort=top&t=all");
        }
        // Each page adds one new picture, so with more there are 36 + 10 = 46 rows and the last
        // rank is 45; ranks run on across the two sorts.
        EXPECT_EQ(outcome.rows.size(), c.relevance + c.top);
        EXPECT_EQ(ranks(outcome).last(), c.relevance + c.top - 1);
    }
}

TEST_F(Reddit, RefusalsOfTheMediaSearchWaitEndOrFallToThePageReader)
{
    const struct {
        const char *name;
        int refusedPage;
        int status;
        const char *error;
        int mediaRows;
        bool pageReader;
    } cases[] = {
        {"429 before anything", 1, 429, "page: Reddit asks to wait a few minutes before searching again", 0, false},
        {"429 after rows", 2, 429, "", 1, false},
        {"another status before anything", 1, 503, "", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        refusePosts();
        // The search page is served in each case, so a wrong fall to the page reader would show up
        // in the rows and requests.
        serveSearchPage();
        Media media;
        media.next = [](int n, const FixtureWeb::Request &) { return QStringLiteral("/svc/shreddit/search/?q=cats&type=media&cursor=%1").arg(n); };
        media.statuses.insert(c.refusedPage, c.status);
        serveMedia(web, media);

        const Outcome outcome = search(*Engines::flow("reddit", false), "reddit", words("cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.error);
        // The refused page is the last one asked: no retry and no further page after it.
        EXPECT_EQ(media.asked.size(), c.refusedPage);
        EXPECT_EQ(targets(kHost, QStringLiteral("/search/")),
                  c.pageReader ? QStringList{"/search/?q=cats&type=media"} : QStringList());
        int shown = 0;
        for (const RawHit &hit : outcome.rows)
            shown += hit.full == "https://preview.redd.it/shown.svg" ? 1 : 0;
        // Rows other than the shown picture must come from the media search: with 429 on page 2,
        // that is the one row of page 1, kept without an error.
        EXPECT_EQ(outcome.rows.size() - shown, c.mediaRows);
        EXPECT_EQ(shown > 0, c.pageReader);
    }
}

TEST_F(Reddit, NextPagesAreFollowedOnlyOnTheSiteItself)
{
    const struct {
        const char *name;
        QString next;
        QString followed;
    } cases[] = {
        {"a path", "/svc/shreddit/search/?q=cats&type=media&cursor=b", "/svc/shreddit/search/?q=cats&type=media&cursor=b"},
        {"the site's https address", "https://www.reddit.com/svc/shreddit/search/?q=cats&cursor=c", "/svc/shreddit/search/?q=cats&cursor=c"},
        {"another host", "https://evil.example.net/svc/shreddit/search/?q=cats", ""},
        {"a host-relative address", "//evil.example.net/svc/shreddit/search/?q=cats", ""},
        {"plain http", "http://www.reddit.com/svc/shreddit/search/?q=cats", ""},
        {"a look-alike host", "https://www.reddit.com.evil.example.net/svc/shreddit/search/?q=cats", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        refusePosts();
        Media media;
        const QString next = c.next;
        // Page 1 alone names a next page, so a followed address adds exactly one request.
        media.next = [next](int n, const FixtureWeb::Request &) { return n == 1 ? next : QString(); };
        serveMedia(web, media);

        const Outcome outcome = search(*Engines::flow("reddit", false), "reddit", words("cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList expected{"/svc/shreddit/search/?q=cats&type=media"};
        if (!c.followed.isEmpty())
            expected << c.followed;
        EXPECT_EQ(media.asked, expected);
        // media.asked sees just the handled host and path, so this looks through the requests to
        // other hosts too.
        for (const auto &request : web.requests())
            EXPECT_NE(request.host, "evil.example.net");
        EXPECT_FALSE(outcome.rows.isEmpty());
    }
}

TEST_F(Reddit, LogoSearchAddsTheWordUnlessTheWordsSpeakOfLogos)
{
    // Case makes no difference and LOGOS counts as the word, but logo as the tail of acmelogo does
    // not.
    const struct {
        const char *text;
        const char *asked;
    } cases[] = {
        {"acme", "acme logo"},
        {"acme LOGOS", "acme LOGOS"},
        {"acmelogo", "acmelogo logo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        web.handle(kHost, QStringLiteral("/search.json"), [](const FixtureWeb::Request &) {
            return json(listing({post("1", QJsonObject{{"url", "https://i.redd.it/one.jpg"}})}, QString()));
        });

        const Outcome outcome = search(*Engines::flow("reddit", false), "reddit", words(c.text, false, true));

        EXPECT_EQ(requests(kHost, QStringLiteral("/search.json")).value(0).query().queryItemValue("q", QUrl::FullyDecoded), c.asked);
        EXPECT_EQ(outcome.rows.size(), 1);
    }
}
