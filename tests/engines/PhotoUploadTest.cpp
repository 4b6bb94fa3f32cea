/*
 * Runs the TinEye, SauceNAO, Sogou and 360 picture engines against the shared fixture web, then
 * checks which flow each picture key leads to. A typical test registers canned answers by host and
 * path, runs one engine with the query picture, and compares three things: how the run ended, the
 * requests the site received in order, and the rows reported. The fixture web is one object shared
 * by the tests, so handlers and the request log have to be reset before a run; table-driven tests
 * reset again for each case. Handlers capture what they need by value, because the web that holds
 * them outlives a test's locals.
 */
#include "engines/PhotoTesting.h"

#include <gtest/gtest.h>

using namespace photos;

namespace {
// The hosts serve both as handler keys and as the filter for the request log, so they must match
// the host an engine really contacts, such as st.so.com for 360.
const QString kTinEye = QStringLiteral("tineye.com");
const QString kSauce = QStringLiteral("saucenao.com");
const QString kSogou = QStringLiteral("pic.sogou.com");
const QString kSo360 = QStringLiteral("st.so.com");

FixtureWeb::Request only(const QString &host, const QString &path)
{
    // Takes the first matching request, even if there were several. With no match it gives an
    // empty request, which has no content type and so no parts; the caller then sees a failed
    // comparison instead of a read past the end of a list.
    const auto found = requests(host, path);
    return found.isEmpty() ? FixtureWeb::Request{} : found.first();
}

// A TinEye answer with one match per id, each found at one place named after it.
QJsonObject tineyeAnswer(const QStringList &ids, int totalPages = 0)
{
    QJsonArray matches;
    for (const QString &id : ids) {
        // The id is used in the picture, page, file name and domain, so distinct ids give distinct
        // rows and a row shows which match it came from. The image_url is the thumbnail; the
        // picture's own address is the url inside backlinks.
        matches << QJsonObject{{"image_url", "https://img.tineye.example/t/" + id},
                               {"width", 1600},
                               {"height", 1200},
                               {"filesize", 345678},
                               {"domain", id + ".example"},
                               {"backlinks", QJsonArray{QJsonObject{{"url", "https://" + id + ".example/" + id + ".jpg"},
                                                                    {"backlink", "https://" + id + ".example/post"},
                                                                    {"image_name", id + ".jpg"}}}}};
    }
    QJsonObject answer{{"matches", matches}};
    // Zero stands for an answer without paging details, as the later result pages use it. A
    // positive count adds the hash that the engine puts into the path of its page requests.
    if (totalPages > 0) {
        answer.insert("query_hash", "abc123");
        answer.insert("total_pages", totalPages);
        answer.insert("num_matches", 77);
    }
    return answer;
}
} // namespace

// Fixture for the tests that need web pages: it prepares the engine host and starts from an empty
// fixture web, so that exact request logs begin with the test's own page load.
class PhotoUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    // A reference to the shared object, not a copy: handlers set here are the ones that answer the
    // engine, and the log helper reads the same object.
    FixtureWeb &web = FixtureWeb::shared();
};

// Checks the full paging plan for a picture with many result pages: the upload's own answer counts
// as page 1 by score, then pages 2 to 4 by score follow, then pages 1 and 2 by size.
TEST_F(PhotoUpload, TinEyeSendsThePictureThenPagesByScoreAndThenBySize)
{
    // Shared with the handler, which notes arrival times while the engine runs; the test reads the
    // gaps afterwards.
    auto arrivals = std::make_shared<bingyahoo::Arrivals>();
    web.handle(kTinEye, "/api/v1/result_json/", [](const FixtureWeb::Request &) {
        // 30 pages is far more than the engine asks for, so the five page requests below show its
        // own limit and not the end of the results.
        QJsonObject first = tineyeAnswer({"one"}, 30);
        QJsonArray matches = first.value("matches").toArray();
        QJsonObject match = matches[0].toObject();
        QJsonArray places = match.value("backlinks").toArray();
        // The same address in other letters, and a place without an address: no rows.
        places << QJsonObject{{"url", "https://ONE.example/ONE.jpg"}, {"backlink", "https://elsewhere.example/"}};
        places << QJsonObject{{"backlink", "https://nothing.example/"}};
        // The JSON containers hold values, so changing the places alters only a copy. They have to
        // be put back into the match, the match into the array and the array into the answer.
        match.insert("backlinks", places);
        matches[0] = match;
        first.insert("matches", matches);
        return json(first);
    });
    web.handle(kTinEye, "/api/v1/result_json/abc123", [arrivals](const FixtureWeb::Request &request) {
        arrivals->note();
        const QUrlQuery query = request.query();
        // The id joins sort and page, so sort=score with page=2 gives the match score2. This keeps
        // the pages' rows from being dropped as duplicates and shows their origin.
        return json(tineyeAnswer({query.queryItemValue("sort") + query.queryItemValue("page")}));
    });

    const Outcome outcome = search(&Engines::tineye, "tineye", photo());

    EXPECT_EQ(endOf(outcome), "");
    // The whole log is compared, so an extra, missing or reordered request fails the test. The
    // query's more flag is false here, and the further pages are fetched all the same.
    EXPECT_EQ(log(kTinEye), (QStringList{
                                "GET /",
                                "POST /api/v1/result_json/?sort=score&order=desc",
                                "GET /api/v1/result_json/abc123?sort=score&order=desc&page=2",
                                "GET /api/v1/result_json/abc123?sort=score&order=desc&page=3",
                                "GET /api/v1/result_json/abc123?sort=score&order=desc&page=4",
                                "GET /api/v1/result_json/abc123?sort=size&order=desc&page=1",
                                "GET /api/v1/result_json/abc123?sort=size&order=desc&page=2",
                            }));
    EXPECT_EQ(described(only(kTinEye, "/api/v1/result_json/")), QStringList{photoPart("image")});
    // Only the page requests are noted, not the upload, so this measures the pause between one
    // result page and the next.
    for (const qint64 gap : arrivals->gaps())
        EXPECT_GE(gap, 2900);
    const QStringList found = rows(outcome);
    // Six rows are one from the upload, three from the score pages and two from the size pages.
    // The two places added to the first match bring none. Stopping here on a mismatch also
    // protects the indexing below.
    ASSERT_EQ(found.size(), 6);
    // A row reads as position and picture, thumbnail, page, title, domain, size, kind, a field
    // that is empty here, and file size. For the id one, the title is the image_name and 345678 is
    // the match's filesize.
    EXPECT_EQ(found[0], "0 https://one.example/one.jpg | https://img.tineye.example/t/one | https://one.example/post | one.jpg | "
                        "one.example | 1600x1200 | copy |  | 345678");
    EXPECT_EQ(found[5], "5 https://size2.example/size2.jpg | https://img.tineye.example/t/size2 | https://size2.example/post | "
                        "size2.jpg | size2.example | 1600x1200 | copy |  | 345678");
}

// Trouble on a later page isn't an error for this engine: it keeps the upload's row, asks for
// nothing more and ends normally.
TEST_F(PhotoUpload, TinEyeEndsItsPagingAtTheFirstPageThatBringsNothing)
{
    const struct {
        const char *name;
        bool more;
        int total;
        // The answer to any request for a further page. In the first case it is left empty, since
        // one result page in total means no such request is made.
        FixtureWeb::Answer second;
        QStringList asked;
        int rows;
        const char *end;
    } cases[] = {
        {"one result page", false, 1, {}, {"POST /api/v1/result_json/?sort=score&order=desc"}, 1, ""},
        {"a refused second page", true, 3, FixtureWeb::Answer{429, "", "text/plain", {}},
         {"POST /api/v1/result_json/?sort=score&order=desc", "GET /api/v1/result_json/abc123?sort=score&order=desc&page=2"}, 1, ""},
        {"a challenge page", true, 3, bingyahoo::html("<html><body>Checking your browser</body></html>"),
         {"POST /api/v1/result_json/?sort=score&order=desc", "GET /api/v1/result_json/abc123?sort=score&order=desc&page=2"}, 1, ""},
        {"a second page without matches", true, 3, json(tineyeAnswer({})),
         {"POST /api/v1/result_json/?sort=score&order=desc", "GET /api/v1/result_json/abc123?sort=score&order=desc&page=2"}, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        const int total = c.total;
        // The total is copied into a local and captured by value, so the handler doesn't depend on
        // the loop's case. With a total of 1 the engine stops after the upload; with 3 it goes on
        // to page 2.
        web.handle(kTinEye, "/api/v1/result_json/", [total](const FixtureWeb::Request &) { return json(tineyeAnswer({"first"}, total)); });
        const FixtureWeb::Answer second = c.second;
        web.handle(kTinEye, "/api/v1/result_json/abc123", [second](const FixtureWeb::Request &) { return second; });

        const Outcome outcome = search(&Engines::tineye, "tineye", photo(c.more));

        EXPECT_EQ(endOf(outcome), c.end);
        // Skips the first log entry, the page load, which is the same in these cases.
        EXPECT_EQ(log(kTinEye).mid(1), c.asked);
        EXPECT_EQ(outcome.rows.size(), c.rows);
    }
}

// At the upload, unlike on a later TinEye page, a refusal has to fail the run with a message
// naming the site. Two cases answer 200 and still count as refusals: Sogou's body is not a picture
// address, and 360's page lacks the element holding one.
TEST_F(PhotoUpload, SiteRefusalsOfTheUploadEndTheEngine)
{
    const struct {
        const char *name;
        EngineFlow flow;
        const char *key;
        QString host;
        QString path;
        FixtureWeb::Answer answer;
        const char *end;
    } cases[] = {
        {"TinEye", &Engines::tineye, "tineye", kTinEye, "/api/v1/result_json/", {403, "no", "text/plain", {}}, "script: TinEye answered 403"},
        {"SauceNAO", &Engines::saucenao, "saucenao", kSauce, "/search.php", {429, "slow down", "text/plain", {}},
         "script: SauceNAO answered 429"},
        {"Sogou", &Engines::sogouPhoto, "sogou", kSogou, "/pic/upload_pic.jsp", {200, "error: too big", "text/plain", {}},
         "script: Sogou didn't take the picture"},
        {"360", &Engines::so360Photo, "so360", kSo360, "/r", {403, "", "text/plain", {}}, "script: 360 Search answered 403"},
        {"360 without the picture", &Engines::so360Photo, "so360", kSo360, "/r", page("<p>try again</p>"),
         "script: 360 didn't take the picture"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        const FixtureWeb::Answer answer = c.answer;
        web.handle(c.host, c.path, [answer](const FixtureWeb::Request &) { return answer; });
        const Outcome outcome = search(c.flow, c.key, photo());
        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}

TEST_F(PhotoUpload, SauceNaoKeepsTheResultsItShowsAndRanksThemBySimilarity)
{
    // Each block tests one choice. The first has its thumbnail in data-src and a site-internal
    // link before the real one; the second has a relative data-src2. Then come 79.9%, just under
    // the line between copy and similar, and a result with no percentage whose only link is ftp.
    // The blocked and notfound images, the hidden block and the 40% result after the notification
    // must give no rows.
    const QString results = QStringLiteral(R"(
<div class="result"><table class="resulttable"><tr><td><div class="resultimage"><a href="https://art.example/1">
  <img src="images/static/blank.gif" data-src="https://img3.saucenao.com/res/1.jpg"></a></div></td>
  <td><div class="resultsimilarityinfo">92.5%</div><div class="resulttitle"><strong>Sunset Study</strong></div>
  <div class="resultcontentcolumn"><a href="/info.php?lookup=1">More</a><a href="https://www.pixiv.example/artworks/1">pixiv</a></div>
  <div class="resultmiscinfo"><a href="https://other.example/">other</a></div></td></tr></table></div>
<div class="result"><table class="resulttable"><tr><td><div class="resultimage"><img data-src2="/res/2.jpg" src="x.gif"></div></td>
  <td><div class="resultsimilarityinfo">80.00%</div><div class="resulttitle">At the line</div>
  <div class="resultmiscinfo"><a href="http://line.example/2">source</a></div></td></tr></table></div>
<div class="result"><table class="resulttable"><tr><td><div class="resultimage"><img src="https://img3.saucenao.com/res/3.jpg"></div></td>
  <td><div class="resultsimilarityinfo">79.9%</div><div class="resulttitle">Just under</div></td></tr></table></div>
<div class="result"><table class="resulttable"><tr><td><div class="resultimage"><img src="https://img3.saucenao.com/res/4.jpg"></div></td>
  <td><div class="resulttitle">No number</div><div class="resultcontentcolumn"><a href="ftp://files.example/4">ftp</a></div></td></tr></table></div>
<div class="result"><table class="resulttable"><tr><td><div class="resultimage"><img src="images/blocked.gif"></div></td>
  <td><div class="resultsimilarityinfo">95%</div><div class="resulttitle">Masked</div></td></tr></table></div>
<div class="result"><table class="resulttable"><tr><td><div class="resultimage"><img src="images/static/notfound.png"></div></td>
  <td><div class="resultsimilarityinfo">90%</div><div class="resulttitle">Placeholder</div></td></tr></table></div>
<div class="result hidden"><table class="resulttable"><tr><td><div class="resultimage"><img src="https://img3.saucenao.com/res/7.jpg"></div></td>
  <td><div class="resultsimilarityinfo">91%</div><div class="resulttitle">Hidden by the site</div></td></tr></table></div>
<div id="result-hidden-notification">Low similarity results have been hidden.</div>
<div class="result"><table class="resulttable"><tr><td><div class="resultimage"><img src="https://img3.saucenao.com/res/8.jpg"></div></td>
  <td><div class="resultsimilarityinfo">40%</div><div class="resulttitle">Low similarity</div></td></tr></table></div>
)");
    const struct {
        const char *name;
        const char *safe;
        const char *target;
    } cases[] = {
        {"safe search off", nullptr, "/search.php"},
        {"safe search ticked", "On", "/search.php?hide=3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        // Only the ticked case replaces the start page. Its script stores the setting in the
        // page's local storage, and the engine is expected to turn On into hide=3 in the upload
        // address.
        if (c.safe) {
            const QString setting = QString::fromLatin1(c.safe);
            web.handle(kSauce, "/", [setting](const FixtureWeb::Request &) {
                return page("<script>localStorage.setItem('safe-cb', '" + setting + "');</script>");
            });
        }
        web.handle(kSauce, "/search.php", [results](const FixtureWeb::Request &) { return page(results); });

        const Outcome outcome = search(&Engines::saucenao, "saucenao", photo());

        EXPECT_EQ(endOf(outcome), "");
        EXPECT_EQ(log(kSauce), (QStringList{"GET /", "POST " + QString::fromLatin1(c.target)}));
        EXPECT_EQ(described(only(kSauce, "/search.php")), QStringList{photoPart("file")});
        // 80.00% is shown as 80% and counts as a copy, while 79.9% is only similar, so the limit
        // itself is included. A missing percentage also means similar, and the title then has no
        // brackets. The relative /res/2.jpg is completed with the site's host, and the ftp link
        // leaves the page field empty.
        EXPECT_EQ(rows(outcome), (QStringList{
                                     "0  | https://img3.saucenao.com/res/1.jpg | https://www.pixiv.example/artworks/1 | "
                                     "Sunset Study (92.5%) | pixiv.example | 0x0 | copy |  | 0",
                                     "1  | https://saucenao.com/res/2.jpg | http://line.example/2 | At the line (80%) | "
                                     "line.example | 0x0 | copy |  | 0",
                                     "2  | https://img3.saucenao.com/res/3.jpg |  | Just under (79.9%) |  | 0x0 | similar |  | 0",
                                     "3  | https://img3.saucenao.com/res/4.jpg |  | No number |  | 0x0 | similar |  | 0",
                                 }));
    }
}

// Follows a Sogou search through its three stages: the upload returns a picture address, the first
// search gives matches and the start of the similar pictures, and further requests page through
// the rest.
TEST_F(PhotoUpload, SogouUploadsWithThePagesTokenAndPagesTheSimilarPicturesToTheSitesEnd)
{
    const QString uploaded = QStringLiteral("https://img.sogou.example/up/1.jpg");
    web.handle(kSogou, "/pic/upload_pic.jsp", [uploaded](const FixtureWeb::Request &) {
        // The address comes wrapped in spaces and a line break. The engine must trim it, or the
        // query in the later requests would differ from the expected one.
        return FixtureWeb::Answer{200, "  " + uploaded.toUtf8() + "\n", "text/plain", {}};
    });
    const auto item = [](const QString &id, const QJsonObject &extra = {}) {
        QJsonObject entry{{"pic_url", "https://pic.example/" + id + ".jpg"},
                          {"page_url", "https://www." + id + ".example/page"},
                          {"width", 640},
                          {"height", 480},
                          {"title", id}};
        // Inserting under an existing key replaces its value, so extra can override the defaults
        // as well as add fields.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    };
    web.handle(kSogou, "/risapi/pc/risSearchlist", [item](const FixtureWeb::Request &) {
        // The first fox has an original address, its own thumbnail and a marked title, each
        // preferred over the plain field. The second repeats the same original and the third has
        // no picture, so this list yields one row.
        const QJsonArray ris{item("fox", {{"ori_pic_url", "https://fox.example/orig.jpg"},
                                          {"thumbUrl", "https://thumb.sogou.example/fox"},
                                          {"markedTitle", "<em>Red</em> fox "}}),
                             item("fox", {{"ori_pic_url", "https://fox.example/orig.jpg"}}),
                             QJsonObject{{"title", "no picture"}}};
        const QJsonArray sim{item("s1"), item("s2")};
        // maxEnd tells the engine where the similar pictures stop. Two arrive here, so it asks
        // from start=2, gets two more, asks from start=4, gets one, and stops at 5.
        return json({{"status", 0},
                     {"data", QJsonObject{{"ris", QJsonObject{{"list", ris}}}, {"sim", QJsonObject{{"list", sim}, {"maxEnd", 5}}}}}});
    });
    web.handle(kSogou, "/risapi/pc/sim", [item](const FixtureWeb::Request &request) {
        const QString start = request.query().queryItemValue("start");
        const QJsonArray list = start == u"2" ? QJsonArray{item("s3"), item("s4")} : QJsonArray{item("s5")};
        return json({{"status", 0}, {"data", QJsonObject{{"list", list}}}});
    });

    const Outcome outcome = search(&Engines::sogouPhoto, "sogou", photo(true));

    EXPECT_EQ(endOf(outcome), "");
    const QString asked = QStringLiteral("https%3A%2F%2Fimg.sogou.example%2Fup%2F1.jpg");
    // The uuid u/1 2 must arrive encoded, with %2F for the slash and %20 for the space, in the
    // upload as well as in the first search. The picture address is encoded in the same way.
    EXPECT_EQ(log(kSogou), (QStringList{
                               "GET /",
                               "POST /pic/upload_pic.jsp?uuid=u%2F1%202",
                               "GET /risapi/pc/risSearchlist?query=" + asked + "&uuid=u%2F1%202&flag=1",
                               "GET /risapi/pc/sim?query=" + asked + "&start=2&plevel=-1",
                               "GET /risapi/pc/sim?query=" + asked + "&start=4&plevel=-1",
                           }));
    EXPECT_EQ(described(only(kSogou, "/pic/upload_pic.jsp")), (QStringList{photoPart("pic_path"), "token |  |  | tok-123"}));
    const QStringList found = rows(outcome);
    ASSERT_EQ(found.size(), 6);
    EXPECT_EQ(found[0], "0 https://fox.example/orig.jpg | https://thumb.sogou.example/fox | https://www.fox.example/page | "
                        "Red fox | fox.example | 640x480 | copy |  | 0");
    EXPECT_EQ(found[1], "1 https://pic.example/s1.jpg | https://pic.example/s1.jpg | https://www.s1.example/page | s1 | "
                        "s1.example | 640x480 | similar |  | 0");
    EXPECT_TRUE(found[5].startsWith("5 https://pic.example/s5.jpg"));
}

// Any refusal fails the run, and no row of it is reported: the rows leave only with the
// script's answer.
TEST_F(PhotoUpload, SogouFailsOnTheSitesRefusalsAndReportsNothingOfThatRun)
{
    // A good first answer with one match, an empty similar list and a maxEnd of 60, so the engine
    // still has a reason to request a further page, where the later answer takes effect.
    const auto ris = [] {
        return json({{"status", 0},
                     {"data", QJsonObject{{"ris", QJsonObject{{"list", QJsonArray{QJsonObject{{"pic_url", "https://a.example/1.jpg"}}}}}},
                                          {"sim", QJsonObject{{"list", QJsonArray{}}, {"maxEnd", 60}}}}}});
    };
    const struct {
        const char *name;
        FixtureWeb::Answer first;
        FixtureWeb::Answer later;
        // Zero even where the first search brought a match, because a later refusal discards what
        // the run had gathered.
        int rows;
        const char *end;
    } cases[] = {
        {"first request refused", {503, "", "text/plain", {}}, {}, 0, "script: Sogou answered 503"},
        {"first request with a status", json({{"status", 1}, {"info", "busy"}}), {}, 0, "script: Sogou said busy"},
        {"a status without info", json({{"status", 7}}), {}, 0, "script: Sogou said 7"},
        {"a later page refused", ris(), {500, "", "text/plain", {}}, 0, "script: Sogou answered 500"},
        {"a later page with a status", ris(), json({{"status", 2}, {"info", "slow down"}}), 0, "script: Sogou said slow down"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        web.handle(kSogou, "/pic/upload_pic.jsp",
                   [](const FixtureWeb::Request &) { return FixtureWeb::Answer{200, "https://img.sogou.example/up/2.jpg", "text/plain", {}}; });
        const FixtureWeb::Answer first = c.first;
        const FixtureWeb::Answer later = c.later;
        web.handle(kSogou, "/risapi/pc/risSearchlist", [first](const FixtureWeb::Request &) { return first; });
        web.handle(kSogou, "/risapi/pc/sim", [later](const FixtureWeb::Request &) { return later; });
        const Outcome outcome = search(&Engines::sogouPhoto, "sogou", photo());
        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_EQ(outcome.rows.size(), c.rows);
    }
}

// Unlike Sogou, 360 keeps what it has when a later page is refused: the 403 at start=4 ends the
// paging and the run still succeeds.
TEST_F(PhotoUpload, So360SendsTheUploadFormAndKeepsFirstPagesWhenALaterOneIsRefused)
{
    const QString uploaded = QStringLiteral("https://p1.ssl.qhimg.example/up/1.jpg");
    web.handle(kSo360, "/r", [uploaded](const FixtureWeb::Request &) {
        return page("<div id=\"imgdata\" data-imgurl=\"" + uploaded + "\"></div>");
    });
    web.handle(kSo360, "/stu", [](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("start") != u"0")
            return FixtureWeb::Answer{403, "", "text/plain", {}};
        // Four entries make three rows, as the last repeats the first's picture. The next request
        // still starts at 4, so the offset counts the entries received and not the rows kept.
        const QJsonArray result{
            QJsonObject{{"imgurl", "https://a.example/1.jpg"}, {"purl", "https://a.example/"}, {"width", 800}, {"height", 600},
                        {"title", "<em>Red</em> <b>fox</b>"}, {"site", "a.example"}, {"imgkey", "t01abc.jpg"},
                        {"https", "p5.ssl.qhimgs1.com"}},
            QJsonObject{{"imgurl", "https://b.example/2.jpg"}, {"title", "no key"}},
            QJsonObject{{"imgurl", "https://c.example/3.jpg"}, {"imgkey", "t02def.jpg"}, {"https", ""}},
            QJsonObject{{"imgurl", "https://a.example/1.jpg"}},
        };
        return json({{"data", QJsonObject{{"result", result}}}});
    });

    const Outcome outcome = search(&Engines::so360Photo, "so360", photo());

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(log(kSo360), (QStringList{"GET /", "POST /r?src=st&srcsp=home", "POST /stu?a=mrecomm&start=0", "POST /stu?a=mrecomm&start=4"}));
    // This site takes the picture as a URL-encoded form instead of multipart, so the body can be
    // parsed like a query string.
    const QUrlQuery form(QString::fromUtf8(only(kSo360, "/r").body));
    // Full decoding is needed because characters such as the slash and the plus sign, which base64
    // may contain, can arrive percent-encoded.
    EXPECT_EQ(form.queryItemValue("img_buf", QUrl::FullyDecoded), "data:image/jpeg;base64," + photo().b64);
    EXPECT_EQ(form.queryItemValue("submittype"), "upload");
    EXPECT_EQ(form.queryItemValue("src"), "st");
    // Reading the value alone can't tell an absent field from an empty one, since both give an
    // empty string. The form must carry img_url, with nothing in it.
    EXPECT_TRUE(form.hasQueryItem("img_url"));
    EXPECT_EQ(form.queryItemValue("img_url"), "");
    const auto pages = requests(kSo360, "/stu");
    ASSERT_FALSE(pages.isEmpty());
    // The address read from the upload's answer page has to travel in the body of the result
    // request, whose own address carries only the paging.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(pages[0].body)).queryItemValue("img_url", QUrl::FullyDecoded), uploaded);
    // The thumbnail is built from the https host and imgkey: p5.ssl.qhimgs1.com and t01abc.jpg in
    // the first row. An empty host falls back to p0.ssl.qhimgs1.com, and without a key the picture
    // itself is used.
    EXPECT_EQ(rows(outcome), (QStringList{
                                 "0 https://a.example/1.jpg | https://p5.ssl.qhimgs1.com/t01abc.jpg | https://a.example/ | Red fox | "
                                 "a.example | 800x600 | similar |  | 0",
                                 "1 https://b.example/2.jpg | https://b.example/2.jpg |  | no key |  | 0x0 | similar |  | 0",
                                 "2 https://c.example/3.jpg | https://p0.ssl.qhimgs1.com/t02def.jpg |  |  |  | 0x0 | similar |  | 0",
                             }));
}

// With no earlier page to keep, the refusal becomes the run's failure, in contrast to the 403 on a
// second page above.
TEST_F(PhotoUpload, So360RefusalOfTheFirstPageFailsTheEngine)
{
    web.handle(kSo360, "/r", [](const FixtureWeb::Request &) { return page("<div id=\"imgdata\" data-imgurl=\"https://x.example/1.jpg\"></div>"); });
    web.handle(kSo360, "/stu", [](const FixtureWeb::Request &) { return FixtureWeb::Answer{502, "", "text/plain", {}}; });
    const Outcome outcome = search(&Engines::so360Photo, "so360", photo());
    EXPECT_EQ(endOf(outcome), "script: 360 Search answered 502");
}

// A site that never answers a fetch inside the page holds the run no longer than the
// script's limit for one fetch.
TEST_F(PhotoUpload, AStalledSiteRequestEndsAtTheFetchLimit)
{
    web.handle(kTinEye, "/api/v1/result_json/", [](const FixtureWeb::Request &) {
        FixtureWeb::Answer answer;
        answer.silent = true;
        return answer;
    });
    // Drives the page and the script directly instead of through the search helper, so the test
    // can choose the script's arguments and the time limits itself.
    EngineDriver driver(*Engines::byKey("tineye"));
    test::await(driver.load("https://tineye.com/", 30));
    std::exception_ptr failure;
    try {
        // The expected message comes from the script's own fetch limit, so that limit must strike
        // before the one given to the run, and the outer wait must be longer than both.
        test::await(driver.run(Engines::photoScript("tineyeUpload", 4, 1), photo(), 60), 90000);
    } catch (...) {
        failure = std::current_exception();
    }
    // Wrapping the caught exception in an outcome without rows lets endOf turn it into the same
    // text as for an ordinary search.
    EXPECT_EQ(endOf(Outcome{{}, failure}), "script: tineye.com took too long to answer");
}

// Needs no fixture, as it looks up flows without running them.
TEST(PhotoDispatch, AnswersTheEightPictureKeysWithTheirEngines)
{
    using Flow = QCoro::Task<> (*)(EngineDriver &, Query);
    const struct {
        const char *key;
        Flow flow;
    } cases[] = {
        {"google", &Engines::lens},        {"yandex", &Engines::yandexPhoto}, {"tineye", &Engines::tineye},
        {"saucenao", &Engines::saucenao},  {"sogou", &Engines::sogouPhoto},   {"so360", &Engines::so360Photo},
        {"baidu", &Engines::baiduPhoto},   {"copyseeker", &Engines::copyseeker},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const auto flow = Engines::flow(QString::fromUtf8(c.key), true);
        ASSERT_TRUE(flow);
        // target gives a null pointer unless the stored callable has exactly this type, so a
        // lambda or a different signature in the table would fail here. The check has to come
        // before the pointer is read on the next line.
        ASSERT_TRUE(flow->target<Flow>());
        // Comparing function addresses proves that the key leads to that very engine, for instance
        // sogou to the picture flow sogouPhoto.
        EXPECT_EQ(*flow->target<Flow>(), c.flow);
        // Each of them is a picture engine of the table.
        EXPECT_TRUE(Engines::byKey(QString::fromUtf8(c.key))->photo);
    }
    // Picture-only sites take no part in a word search.
    for (const char *key : {"tineye", "saucenao", "baidu", "copyseeker"})
        EXPECT_FALSE(Engines::flow(QString::fromUtf8(key), false)) << key;
}
