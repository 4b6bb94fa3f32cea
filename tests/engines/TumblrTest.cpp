/*
 * Runs Tumblr picture searches against a web answered from fixtures, covering both ways the engine
 * gets its rows: from the site's interface, using the token and posts in the page's state, and
 * from the page as shown when that way is closed. Small builders make the JSON of posts, which
 * serves both the search page and the interface. A test registers its search page, sets up an Api
 * record and passes it to serveApi() before searching, then reads from that record what was asked.
 * The last test drives the engine by hand, to answer a robot check during the first load.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWebEnginePage>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("www.tumblr.com");
const QString kMediaHost = QStringLiteral("64.media.tumblr.com");
const QString kSearchPath = QStringLiteral("/search/cats");
const QString kSearchApi = QStringLiteral("/api/v2/timeline/search");
const QString kTagApi = QStringLiteral("/api/v2/hubs/cats/timeline");
const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\"><rect width=\"600\" height=\"400\"/></svg>";

// Media with the same key are sizes of one picture. The key and the cropped mark are left out of
// the object unless given, so a reader has to cope with their absence.
QJsonObject medium(const QString &name, int width, int height, const QString &key = {}, bool cropped = false)
{
    QJsonObject object{{"url", QStringLiteral("https://64.media.tumblr.com/%1.jpg").arg(name)}, {"width", width}, {"height", height}};
    if (!key.isEmpty())
        object.insert("mediaKey", key);
    if (cropped)
        object.insert("cropped", true);
    return object;
}

QJsonObject imageBlock(const QJsonArray &media, const QString &alt = {})
{
    QJsonObject block{{"type", "image"}, {"media", media}};
    if (!alt.isEmpty())
        block.insert("altText", alt);
    return block;
}

// The summary has a double space and a line break on purpose: a title made from it has to come out
// as "Post 1 summary".
QJsonObject post(const QString &id, const QJsonArray &content, const QJsonArray &trail = {})
{
    return QJsonObject{{"objectType", "post"},
                       {"postUrl", QStringLiteral("https://www.tumblr.com/maker/%1").arg(id)},
                       {"blogName", "maker"},
                       {"summary", QStringLiteral("Post  %1\n summary").arg(id)},
                       {"content", content},
                       {"trail", trail}};
}

// A post with one picture of its own, known by `name`.
QJsonObject simplePost(const QString &name)
{
    return post(name, {imageBlock({medium(name, 1280, 960, name)})});
}

// The search page with its state: the token (none when empty), the API base it names and the
// posts of its own first result page.
FixtureWeb::Answer searchPage(const QString &token, const QString &apiUrl, const QJsonArray &firstItems)
{
    // The extra headers are a string holding JSON of its own, so they take a second parse before
    // X-Version can be sent.
    QJsonObject store{{"extraHeaders", "{\"X-Version\":\"redpop/3/0\"}"}};
    if (!token.isEmpty())
        store.insert("API_TOKEN", token);
    QJsonObject state{{"apiFetchStore", store}};
    if (!apiUrl.isEmpty())
        state.insert("apiUrl", apiUrl);
    if (!firstItems.isEmpty()) {
        // The link starts at /v2, while requests go to /api/v2, so the engine has to join it to
        // the API base. Its cursor lets a test tell a continued stream from one begun anew.
        const QJsonObject first{{"items", firstItems}, {"nextLink", "/v2/timeline/search?query=cats&mode=top&cursor=from-page"}};
        state.insert("queries", QJsonObject{{"queries", QJsonArray{QJsonObject{
                                                {"queryKey", QJsonArray{"searchTimeline-cats-top-photo"}},
                                                {"state", QJsonObject{{"data", QJsonObject{{"pages", QJsonArray{first}}}}}}}}}});
    }
    const QString json = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
    // Of the three pictures only shown.svg may become a row: the second is an avatar by its name
    // and the third lies on another host. All have the same size, so size cannot be what tells
    // them apart. The empty alt text makes the title come from the paragraph, with its spaces run
    // together.
    return page(QStringLiteral("<script id=\"___INITIAL_STATE___\" type=\"application/json\">%1</script>"
                               "<article><a href=\"https://www.tumblr.com/maker/7654321\">post</a><p>Shown   cat</p>"
                               "<img src=\"https://64.media.tumblr.com/shown.svg\" width=\"500\" height=\"300\" alt=\"\">"
                               "<img src=\"https://64.media.tumblr.com/avatar_small.svg\" width=\"500\" height=\"300\">"
                               "<img src=\"https://www.example.com/elsewhere.svg\" width=\"500\" height=\"300\"></article>")
                    .arg(json));
}

// The site's interface: every request answers one new post and a next link, or `status`
// from request `refusedFrom` on.
struct Api {
    // Counted from 1, so 1 refuses the very first request. An ordinary search makes ten requests
    // and never gets to 1000.
    int refusedFrom = 1000;
    int status = 429;
    QStringList asked; // the mode or sort of each request, "search top", "tag recent", …
    QList<QHash<QByteArray, QByteArray>> headers;
    // Guards asked and headers while the handler adds to them. The tests read both only after the
    // search has ended; refusedFrom and status are read without the lock and must be set before it
    // starts.
    QMutex mutex;
};

void serveApi(FixtureWeb &web, Api &api)
{
    // The handler holds a reference to api, which therefore has to outlive each search it serves.
    const auto handler = [&api](const FixtureWeb::Request &request) {
        const bool search = request.path == kSearchApi;
        const QString which = (search ? QStringLiteral("search ") : QStringLiteral("tag "))
            + request.query().queryItemValue(search ? "mode" : "sort");
        int n = 0;
        {
            const QMutexLocker lock(&api.mutex);
            api.asked << which;
            api.headers << request.headers;
            n = api.asked.size();
        }
        // A refused request is already noted in asked by now. With refusedFrom 3, a search that
        // stops there shows three requests but two rows.
        if (n >= api.refusedFrom)
            return json({}, api.status);
        // Only the cursor changes from one answer to the next:
        // "query=cats&mode=top&cursor=from-page" as the first request gives a link ending in
        // "query=cats&mode=top&cursor=1". The mode or sort stays in the link, so later requests
        // are still noted under the right stream.
        const QString next = QStringLiteral("/api%1?%2&cursor=%3").arg(request.path.mid(4), request.rawQuery.section(QStringLiteral("&cursor="), 0, 0)).arg(n);
        return json(QJsonObject{{"response", QJsonObject{{"timeline", QJsonObject{
                                                 {"elements", QJsonArray{simplePost(QStringLiteral("api%1").arg(n))}},
                                                 {"links", QJsonObject{{"next", QJsonObject{{"href", next}}}}}}}}}});
    };
    web.handle(kHost, kSearchApi, handler);
    web.handle(kHost, kTagApi, handler);
}
} // namespace

class Tumblr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        web.reset();
        // The avatar and the picture from elsewhere are served as well, so when they are missing
        // from the rows it is because they were passed over, not because they failed to load.
        for (const QString &path : {QStringLiteral("/shown.svg"), QStringLiteral("/avatar_small.svg")})
            web.handle(kMediaHost, path, [](const FixtureWeb::Request &) { return FixtureWeb::Answer{200, kSvg, "image/svg+xml", {}}; });
        web.handle(QStringLiteral("www.example.com"), QStringLiteral("/elsewhere.svg"),
                   [](const FixtureWeb::Request &) { return FixtureWeb::Answer{200, kSvg, "image/svg+xml", {}}; });
    }

    void serveSearchPage(const QString &token, const QString &apiUrl = {}, const QJsonArray &firstItems = {})
    {
        web.handle(kHost, kSearchPath, [=](const FixtureWeb::Request &) { return searchPage(token, apiUrl, firstItems); });
    }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Tumblr, AnswersThePagesOwnPostsFirstThenItsStreamsWithinTheirCaps)
{
    serveSearchPage(QStringLiteral("page-token"), QString(), {simplePost(QStringLiteral("first"))});
    Api api;
    serveApi(web, api);

    const Outcome outcome = search(*Engines::flow("tumblr", false), "tumblr", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kHost, kSearchPath), QStringList{"/search/cats?postTypes=photo"});
    // Without more: eight search requests by relevance, two by date, none on the tag.
    QStringList expected(8, QStringLiteral("search top"));
    expected << "search recent" << "search recent";
    EXPECT_EQ(api.asked, expected);
    // The relevance stream goes on from where the page's own first page ended.
    EXPECT_EQ(requests(kHost, kSearchApi).value(0).query().queryItemValue("cursor"), "from-page");
    // One post from the page and one from each of the ten requests make eleven rows.
    ASSERT_EQ(outcome.rows.size(), 11);
    EXPECT_EQ(outcome.rows[0].full, "https://64.media.tumblr.com/first.jpg");
    for (qsizetype i = 0; i < outcome.rows.size(); ++i)
        EXPECT_EQ(outcome.rows[i].rank, i);
    for (const auto &headers : api.headers) {
        EXPECT_EQ(headers.value("authorization"), "Bearer page-token");
        EXPECT_EQ(headers.value("accept"), "application/json;format=camelcase");
        EXPECT_EQ(headers.value("x-version"), "redpop/3/0");
    }
    // Index 8 is the first request by date, after the eight by relevance. It has no link to go on
    // from, so the engine must put the filter and the words in itself.
    const QUrlQuery latest = requests(kHost, kSearchApi).value(8).query();
    EXPECT_EQ(latest.queryItemValue("post_type_filters"), "photo");
    EXPECT_EQ(latest.queryItemValue("query"), "cats");
    EXPECT_TRUE(requests(kHost, kTagApi).isEmpty());
}

TEST_F(Tumblr, PicksEachPictureOnceAtItsWidestWithANarrowerPreview)
{
    // The four media of key "a" are one picture. The 2048 one is cropped and drops out, so 1280 is
    // the widest, and the preview is the 400 one rather than the 540. The trail's pictures count
    // as the post's own: "b" at 100x130 stays and serves as its own preview, while 110x110 is too
    // small although it is wider. The last item holds a large picture but is a blog, not a post,
    // and gives nothing.
    const QJsonArray items{
        post("1",
             {imageBlock({medium("a-540", 540, 405, "a"), medium("a-1280", 1280, 960, "a"), medium("a-400", 400, 300, "a"),
                          medium("a-2048", 2048, 1536, "a", true)},
                         "A cat on a mat"),
              QJsonObject{{"type", "text"}, {"text", "words"}}},
             {QJsonObject{{"content", QJsonArray{imageBlock({medium("b", 100, 130, "b")}), imageBlock({medium("tiny", 110, 110, "t")})}}}}),
        // A reblog of the same picture is answered once.
        post("2", {imageBlock({medium("a-again", 1280, 960, "a")})}),
        QJsonObject{{"objectType", "blog"}, {"content", QJsonArray{imageBlock({medium("c", 900, 900, "c")})}}},
    };
    serveSearchPage(QStringLiteral("page-token"), QString(), items);
    Api api;
    // Refusing the first request leaves only the rows from the page's own posts.
    api.refusedFrom = 1;
    serveApi(web, api);

    const Outcome outcome = search(*Engines::flow("tumblr", false), "tumblr", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The first title is the alt text; "b" has none and falls back on the post's summary.
    EXPECT_EQ(rows(outcome), (QStringList{
        "0 https://64.media.tumblr.com/a-1280.jpg | https://64.media.tumblr.com/a-400.jpg | https://www.tumblr.com/maker/1 | A cat on a mat | tumblr.com/maker | 1280x960 | web |  | 0",
        "1 https://64.media.tumblr.com/b.jpg | https://64.media.tumblr.com/b.jpg | https://www.tumblr.com/maker/1 | Post 1 summary | tumblr.com/maker | 100x130 | web |  | 0",
    }));
}

TEST_F(Tumblr, WithoutATokenOrAfterARefusalThePageItselfIsRead)
{
    const struct {
        const char *name;
        QString token;
        int refusedFrom;
        int status;
        int apiRequests;
    } cases[] = {
        {"no token in the page", QString(), 1000, 429, 0},
        {"too many requests at once", QStringLiteral("page-token"), 1, 429, 1},
        {"forbidden at once", QStringLiteral("page-token"), 1, 403, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the handlers and requests of the case before, whose Api no longer exists.
        SetUp();
        serveSearchPage(c.token);
        Api api;
        api.refusedFrom = c.refusedFrom;
        api.status = c.status;
        serveApi(web, api);

        const Outcome outcome = search(*Engines::flow("tumblr", false), "tumblr", words("cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(api.asked.size(), c.apiRequests);
        // The first read and three rounds after scrolling, each answering the one picture.
        ASSERT_EQ(outcome.rows.size(), 4);
        // A picture read from the shown page carries no size and no blog name, even though its tag
        // states 500x300, and its preview is the picture itself.
        EXPECT_EQ(picture(outcome.rows[0]),
                  "0 https://64.media.tumblr.com/shown.svg | https://64.media.tumblr.com/shown.svg | https://www.tumblr.com/maker/7654321 | Shown cat |  | 0x0 | web");
        // The page does not change when scrolled, so the same picture is reported in each round
        // and takes a new rank each time.
        EXPECT_EQ(ranks(outcome), (QList<qint64>{0, 1, 2, 3}));
    }
}

TEST_F(Tumblr, ARefusalAfterRowsEndsTheSearchWithThem)
{
    serveSearchPage(QStringLiteral("page-token"));
    Api api;
    // Two requests are answered and the third is refused. The rows must all come from the
    // interface: once there are some, the shown page is not read as well.
    api.refusedFrom = 3;
    serveApi(web, api);

    const Outcome outcome = search(*Engines::flow("tumblr", false), "tumblr", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(api.asked.size(), 3);
    ASSERT_EQ(outcome.rows.size(), 2);
    for (const RawHit &hit : outcome.rows)
        EXPECT_TRUE(hit.full.startsWith("https://64.media.tumblr.com/api"));
}

TEST_F(Tumblr, AnInterfaceAddressOffTheSiteIsNotUsed)
{
    serveSearchPage(QStringLiteral("page-token"), QStringLiteral("https://evil.example.net/api"));
    Api api;
    // The first request is answered and the second refused. Both are counted by the handler on the
    // site's own host, which shows that the engine went on there instead of giving up the
    // interface.
    api.refusedFrom = 2;
    serveApi(web, api);

    const Outcome outcome = search(*Engines::flow("tumblr", false), "tumblr", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(api.asked.size(), 2);
    for (const auto &request : web.requests())
        EXPECT_NE(request.host, "evil.example.net");
    EXPECT_EQ(outcome.rows.size(), 1);
}

TEST_F(Tumblr, APageThatNeverShowsItsStateIsReloadedAndReadAsShown)
{
    web.handle(kHost, kSearchPath, [](const FixtureWeb::Request &) {
        return page(QStringLiteral("<article><a href=\"https://www.tumblr.com/maker/7654321\">post</a><p>Shown cat</p>"
                                   "<img src=\"https://64.media.tumblr.com/shown.svg\" width=\"500\" height=\"300\"></article>"));
    });
    Api api;
    serveApi(web, api);

    const Outcome outcome = search(*Engines::flow("tumblr", false), "tumblr", words("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // One load and one reload; after that the engine stops looking for the state and, having no
    // token, sends nothing to the interface.
    EXPECT_EQ(targets(kHost, kSearchPath).size(), 2);
    EXPECT_TRUE(api.asked.isEmpty());
    // The first read and eight rounds with more.
    EXPECT_EQ(outcome.rows.size(), 9);
}

// A first load held up behind a robot check: the engine gives the user time to answer it,
// then reads the site's own results as usual.
TEST_F(Tumblr, AFirstLoadHeldAtARobotCheckWaitsForTheUserAndThenReads)
{
    // The check's page never finishes the first time (a picture of it never comes), so the
    // first load runs out of time while the check is shown.
    const QString robot = QStringLiteral("<title>Just a moment...</title><p>Checking your browser</p>");
    // An atomic cannot be copied, but the handler must be copyable to be stored; the shared
    // pointer allows that and keeps one count for all copies.
    auto served = std::make_shared<std::atomic_int>(0);
    web.handle(kHost, kSearchPath, [served, robot](const FixtureWeb::Request &) {
        const int n = ++*served;
        // Load 1 hangs on its picture and load 2 shows the check in full. Load 3 is the user's
        // reload, and load 4 the engine's own after it; both get the real page.
        if (n == 1)
            return page(robot + QStringLiteral("<img src=\"https://hold.tumblr.com/held.png\">"));
        if (n == 2)
            return page(robot);
        return searchPage(QStringLiteral("page-token"), QString(), {simplePost(QStringLiteral("first"))});
    });
    web.handle(QStringLiteral("hold.tumblr.com"), QStringLiteral("/held.png"), [](const FixtureWeb::Request &) {
        FixtureWeb::Answer held;
        held.silent = true;
        return held;
    });
    Api api;
    serveApi(web, api);
    // The log may hold lines from earlier tests, so only what is added after this point is
    // searched.
    const qsizetype logged = test::logText().size();

    test::useEngineHost();
    // The driver is built by hand because onRobot has to be set before the flow starts. Its page
    // is placed in the host first.
    EngineDriver driver(*Engines::byKey("tumblr"));
    PageHost::current()->place(driver.webView().page());
    QList<bool> told;
    std::vector<RawHit> rows;
    driver.onFound = [&](const QList<RawHit> &hits) { rows.insert(rows.end(), hits.begin(), hits.end()); };
    // The user answers the check: the site then lets the page through.
    driver.onRobot = [&](bool waiting) {
        told << waiting;
        if (waiting)
            driver.webView().page()->runJavaScript(QStringLiteral("location.reload()"));
    };
    // The limit has to cover the first load running out of time as well as the wait and the search
    // that follow.
    test::await((*Engines::flow("tumblr", false))(driver, words("cats")), 150000);

    EXPECT_EQ(told, (QList<bool>{true, false}));
    EXPECT_TRUE(test::logText().mid(logged).contains("robot check at https://www.tumblr.com/search/cats"))
        << test::logText().mid(logged).toStdString();
    // The held first load, the reload that met the check, the user's answer and the reload after it.
    EXPECT_EQ(targets(kHost, kSearchPath).size(), 4);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().full, "https://64.media.tumblr.com/first.jpg");
    EXPECT_FALSE(api.asked.isEmpty());
}
