/*
 * Runs the searches that upload a picture to Yandex, Baidu and Copyseeker against a fixture web
 * server, and checks the requests, the rows and the error each one ends with. Serve helpers or
 * handlers in the test set up a site's answers, search uploads the test photo, and the outcome is
 * then compared with the server's log. To change one step of a site, a test registers another
 * handler for the same path after the helper has run. Tests that loop over cases reset the shared
 * server first, so that each case sees only its own handlers and requests.
 */
#include "engines/PhotoTesting.h"

#include <gtest/gtest.h>

using namespace photos;

namespace {
const QString kYandex = QStringLiteral("yandex.com");
const QString kBaidu = QStringLiteral("image.baidu.com");
// Baidu takes the upload on one host and shows the results on this one, so the two logs are
// checked separately.
const QString kGraph = QStringLiteral("graph.baidu.com");
const QString kCopyseeker = QStringLiteral("copyseeker.net");

// A Yandex page carrying `state` as the site embeds it.
FixtureWeb::Answer yandexState(const QJsonObject &state)
{
    // The state sits under initialState, and the JSON is escaped because it goes into an attribute
    // in double quotes: its own quotes would end the attribute early.
    const QJsonObject holder{{"initialState", state}};
    return page(QStringLiteral("<div data-state=\"%1\"></div>")
                    .arg(QString::fromUtf8(QJsonDocument(holder).toJson(QJsonDocument::Compact)).toHtmlEscaped()));
}

// Percent-encoded JSON that asks for one block,
// {"blocks":[{"block":"b-page_type_search-by-image__link"}]}. The log is compared undecoded, so it
// has to stay in this form.
const QString kYandexRequest =
    QStringLiteral("%7B%22blocks%22%3A%5B%7B%22block%22%3A%22b-page_type_search-by-image__link%22%7D%5D%7D");

// Serves Yandex's upload answer, the results page for the id "42/xyz" and its similar page.
void serveYandex(const QJsonObject &params, const QString &similarUrl)
{
    // Three steps share this path, so one handler tells them apart: a POST is the upload,
    // cbir_page=similar is the similar page, and anything else is the results page.
    FixtureWeb::shared().handle(kYandex, "/images/search", [params, similarUrl](const FixtureWeb::Request &request) {
        const QUrlQuery query = request.query();
        // The params go out exactly as the test gave them, so a test can leave out the search id
        // or give it the wrong type.
        if (request.method == "POST")
            return json({{"blocks", QJsonArray{QJsonObject{{"block", "b-page_type_search-by-image__link"}, {"params", params}}}}});
        // Has a site entry besides the list entry. On the results page such an entry is a copy, so
        // this shows that the similar page's rows get their kind from the page and not from the
        // block.
        if (query.queryItemValue("cbir_page") == u"similar") {
            return yandexState({{"serpList", QJsonObject{{"items", QJsonObject{{"entities", QJsonObject{
                {"a", QJsonObject{{"origUrl", "https://alike.example/1.jpg"}, {"image", "//avatars.mds.yandex.net/i?id=s1"}}}}}}}}},
                                {"cbirSites", QJsonObject{{"sites", QJsonArray{QJsonObject{{"url", "https://also.example/"},
                                    {"originalImage", QJsonObject{{"url", "https://also.example/2.jpg"}}}}}}}}});
        }
        // One entry for each block that gives rows: a site with a copy, another size known only by
        // its text, and a similar picture whose address is hidden in its link. The thumbnails
        // leave out the scheme, as addresses inside a page may.
        const QJsonObject state{
            {"cbirSites", QJsonObject{{"sites", QJsonArray{QJsonObject{{"url", "https://copy.example/post"},
                                                                       {"originalImage", QJsonObject{{"url", "https://copy.example/c.jpg"},
                                                                                                     {"width", 1600}, {"height", 1200}}},
                                                                       {"thumb", QJsonObject{{"url", "//avatars.mds.yandex.net/i?id=c"}}},
                                                                       {"title", "A copy"},
                                                                       {"domain", "copy.example"}}}}}},
            {"cbirOtherSizes", QJsonObject{{"items", QJsonObject{{"large_dups", QJsonArray{QJsonObject{{"url", "https://big.example/b.jpg"},
                                                                                                      {"text", "1920×1080"}}}}}}}},
            {"cbirSimilar", QJsonObject{{"thumbs", QJsonArray{QJsonObject{{"linkUrl", "/images/search?img_url=https%3A%2F%2Flike.example%2Fl.jpg"},
                                                                         {"imageUrl", "//avatars.mds.yandex.net/i?id=l"},
                                                                         {"title", "Alike"}}}},
                                        {"similarPageUrl", similarUrl}}},
        };
        return yandexState(state);
    });
}

// A shorter form than rows, for checks of rank, address and kind alone. It shows the thumbnail
// where a row has no full address.
QStringList pageRows(const Outcome &outcome)
{
    QStringList list;
    for (const RawHit &hit : outcome.rows)
        list << QString::number(hit.rank) + u' ' + (hit.full.isEmpty() ? hit.thumb : hit.full) + u' ' + bingyahoo::kindName(hit.kind);
    return list;
}
} // namespace

// The fixture for all three sites. It serves no results by itself: each test sets up the answers
// of the site it searches.
class PhotoResults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(PhotoResults, YandexUploadsThenReadsTheResultsAndTheSimilarPage)
{
    // The slash in the id has to arrive encoded as 42%2Fxyz. The similar page's address is
    // relative, so it also has to be resolved against Yandex's host.
    serveYandex({{"cbirId", "42/xyz"}, {"originalImageUrl", "https://avatars.mds.yandex.net/get-images-cbir/42/orig"}},
                "/images/search?cbir_id=42%2Fxyz&cbir_page=similar&rpt=imageview");

    const Outcome outcome = search(&Engines::yandexPhoto, "yandex", photo());

    EXPECT_EQ(endOf(outcome), "");
    // The order matters: the front page comes before the upload, and the results page can only be
    // asked for with the id the upload returned. The uploaded picture's address is handed on in
    // url, encoded.
    EXPECT_EQ(log(kYandex), (QStringList{
                                "GET /images/",
                                "POST /images/search?rpt=imageview&format=json&request=" + kYandexRequest,
                                "GET /images/search?cbir_id=42%2Fxyz&rpt=imageview&url=https%3A%2F%2Favatars.mds.yandex.net"
                                "%2Fget-images-cbir%2F42%2Forig",
                                "GET /images/search?cbir_id=42%2Fxyz&cbir_page=similar&rpt=imageview",
                            }));
    // The upload is the first request on this path; the two page loads after it use the same one.
    EXPECT_EQ(described(requests(kYandex, "/images/search").first()), QStringList{photoPart("upfile")});
    const QStringList found = rows(outcome);
    // Stops the test if rows are missing, because the next checks index into the list.
    ASSERT_EQ(found.size(), 5);
    // The thumbnail got the https: it lacked.
    EXPECT_EQ(found[0], "0 https://copy.example/c.jpg | https://avatars.mds.yandex.net/i?id=c | https://copy.example/post | A copy | "
                        "copy.example | 1600x1200 | copy |  | 0");
    // The size is read from the text "1920×1080", where the sign between the numbers isn't the
    // letter x. With no thumbnail given, the picture's own address stands in for it.
    EXPECT_EQ(found[1], "1 https://big.example/b.jpg | https://big.example/b.jpg |  |  |  | 1920x1080 | copy |  | 0");
    // The full address is decoded from the link's img_url, and the link itself, made absolute,
    // becomes the page. No size is given, so it stays 0x0.
    EXPECT_EQ(found[2], "2 https://like.example/l.jpg | https://avatars.mds.yandex.net/i?id=l | "
                        "https://yandex.com/images/search?img_url=https%3A%2F%2Flike.example%2Fl.jpg | Alike |  | 0x0 | similar |  | 0");
    // The similar page's rows rank from 100 and are similar whatever the reader said.
    EXPECT_EQ(pageRows(outcome).mid(3), (QStringList{"100 https://also.example/2.jpg similar", "101 https://alike.example/1.jpg similar"}));
}

TEST_F(PhotoResults, YandexEndsQuietlyOrWithItsErrorWhenThePageGivesNoMore)
{
    // The counts tell how far the engine got: 2 requests are the front page and the upload, 3
    // include the results page with its three rows, and a fourth would be the similar page. A
    // number as id is refused, not turned into text. A similar page that is missing or not
    // followed is no error: the rows are kept and the end stays empty.
    const struct {
        const char *name;
        QJsonObject params;
        QString similar;
        int rows;
        int asked; // requests to Yandex
        const char *end;
    } cases[] = {
        {"no search id", {{"originalImageUrl", "https://x.example/"}}, {}, 0, 2, "page: Yandex didn't take the picture"},
        {"an id that is no text", {{"cbirId", 42}}, {}, 0, 2, "page: Yandex didn't take the picture"},
        {"no similar page", {{"cbirId", "42/xyz"}}, {}, 3, 3, ""},
        // Loaded with the user's cookies: only https on Yandex's own hosts is followed.
        {"a similar page elsewhere", {{"cbirId", "42/xyz"}}, "https://evil.example/images/search?cbir_page=similar", 3, 3, ""},
        {"a similar page over http", {{"cbirId", "42/xyz"}}, "http://yandex.com/images/search?cbir_page=similar", 3, 3, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        serveYandex(c.params, c.similar);
        const Outcome outcome = search(&Engines::yandexPhoto, "yandex", photo());
        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_EQ(outcome.rows.size(), c.rows);
        EXPECT_EQ(log(kYandex).size(), c.asked);
        // Looks at the requests to all hosts, since the log above covers Yandex alone. The http
        // case names Yandex's own host, so there it is the count of 3 that has to show the page
        // wasn't loaded.
        for (const auto &request : web.requests())
            EXPECT_NE(request.host, "evil.example");
    }
}

TEST_F(PhotoResults, YandexRobotCheckOnTheResultsPageEndsTheEngine)
{
    serveYandex({{"cbirId", "42/xyz"}}, {});
    // Takes over the path from serveYandex. The upload still succeeds and gives an id, so the
    // robot check is met only when the results page is loaded.
    web.handle(kYandex, "/images/search", [](const FixtureWeb::Request &request) {
        if (request.method == "POST")
            return json({{"blocks", QJsonArray{QJsonObject{{"params", QJsonObject{{"cbirId", "1"}}}}}}});
        return FixtureWeb::Answer{302, "", "text/html", {{"Location", "https://yandex.com/showcaptcha?retpath=x"}}};
    });
    // The redirect needs a page to land on, so that the engine meets a robot check and not a
    // failed load.
    web.handle(kYandex, "/showcaptcha", [](const FixtureWeb::Request &) { return page("<p>Are you a robot?</p>"); });
    const Outcome outcome = search(&Engines::yandexPhoto, "yandex", photo());
    EXPECT_EQ(endOf(outcome), "robot: robot check");
    EXPECT_TRUE(outcome.rows.isEmpty());
}

namespace {
// Baidu's results page for the upload, with its card data as the site embeds it.
QByteArray baiduCards(const QString &firstUrl)
{
    const QJsonArray same{
        QJsonObject{{"image_src", "https://t.baidu.example/1.jpg"}, {"url", "https://www.site.example/a"}, {"width", 800},
                    {"height", 600}, {"title", QJsonArray{"Red", "fox"}}},
        QJsonObject{{"image_src", "https://t.baidu.example/2.jpg"}, {"url", "https://other.example/b"}, {"title", "Named"},
                    {"website", "Other site"}},
        QJsonObject{{"image_src", "https://t.baidu.example/1.jpg"}, {"url", "https://dup.example/"}},
        QJsonObject{{"url", "https://nothumb.example/"}},
    };
    // The "same" card holds its entries itself, while "simipic" holds only the address where the
    // similar pictures are to be fetched.
    const QJsonArray cards{QJsonObject{{"cardName", "same"}, {"tplData", QJsonObject{{"list", same}}}},
                           QJsonObject{{"cardName", "simipic"}, {"tplData", QJsonObject{{"firstUrl", firstUrl}}}}};
    return QJsonDocument(cards).toJson(QJsonDocument::Compact);
}

void serveBaidu(const QByteArray &resultsBody)
{
    FixtureWeb &web = FixtureWeb::shared();
    // The upload's answer is just the address of the results page, which the browser then has to
    // open on the other host.
    web.handle(kBaidu, "/pcdutu/a_upload", [](const FixtureWeb::Request &) {
        return json({{"url", "https://graph.baidu.com/s?sign=abc&f=all"}});
    });
    web.handle(kGraph, "/s", [resultsBody](const FixtureWeb::Request &) { return bingyahoo::html(resultsBody); });
    web.handle(kGraph, "/ajax/pcsimi", [](const FixtureWeb::Request &request) {
        // The page number goes into the addresses, so page 2 gives s2.jpg and a row shows which
        // page it came from.
        const QString n = request.query().queryItemValue("page");
        const QJsonArray list{QJsonObject{{"thumbUrl", "https://t.baidu.example/s" + n + ".jpg"}, {"fromUrl", "https://www.from.example/" + n},
                                          {"width", 300}, {"height", 200}},
                              QJsonObject{{"thumbUrl", "https://t.baidu.example/1.jpg"}}};
        // Every page also lists 1.jpg, which is already among the copies, so repeats have to be
        // noticed across both sources.
        return json({{"data", QJsonObject{{"list", list}}}});
    });
}
} // namespace

TEST_F(PhotoResults, BaiduTakesThePictureByItsButtonAndReadsCopiesThenSimilarPages)
{
    // Carries no page number: the reader adds page=1 and page=2 to it, as the expected requests
    // show.
    const QString first = QStringLiteral("https://graph.baidu.com/ajax/pcsimi?sign=abc&srcp=1");
    // Both cases must give the same rows. They differ only in the log, where reading the data from
    // the text costs a second load of /s.
    const struct {
        const char *name;
        QByteArray body;
        QStringList graph;
    } cases[] = {
        {"card data on the page", "<script>window.cardData = " + baiduCards(first) + ";\n</script>",
         {"GET /s?sign=abc&f=all", "GET /ajax/pcsimi?sign=abc&srcp=1&page=1", "GET /ajax/pcsimi?sign=abc&srcp=1&page=2"}},
        // The page's script never ran: the data comes from the page's text, fetched again.
        {"card data only in the page's text", "<script type=\"text/plain\">window.cardData = " + baiduCards(first) + ";\n</script>",
         {"GET /s?sign=abc&f=all", "GET /s?sign=abc&f=all", "GET /ajax/pcsimi?sign=abc&srcp=1&page=1",
          "GET /ajax/pcsimi?sign=abc&srcp=1&page=2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        serveBaidu(c.body);

        const Outcome outcome = search(&Engines::baiduPhoto, "baidu", photo());

        EXPECT_EQ(endOf(outcome), "");
        EXPECT_EQ(log(kBaidu), (QStringList{"GET /", "POST /pcdutu/a_upload?fr=html5"}));
        EXPECT_EQ(described(requests(kBaidu, "/pcdutu/a_upload").value(0)), QStringList{photoPart("image")});
        EXPECT_EQ(log(kGraph), c.graph);
        // Baidu's rows have a thumbnail but no full address, hence the gap after the rank. Ranks
        // run on from the copies to the similar pictures. Page 3 would have answered with s3.jpg,
        // so four rows also show that the reader stops after two pages.
        EXPECT_EQ(rows(outcome), (QStringList{
                                     "0  | https://t.baidu.example/1.jpg | https://www.site.example/a | Red fox | site.example | "
                                     "800x600 | copy |  | 0",
                                     "1  | https://t.baidu.example/2.jpg | https://other.example/b | Named | Other site | 0x0 | copy |  | 0",
                                     "2  | https://t.baidu.example/s1.jpg | https://www.from.example/1 |  | from.example | 300x200 | "
                                     "similar |  | 0",
                                     "3  | https://t.baidu.example/s2.jpg | https://www.from.example/2 |  | from.example | 300x200 | "
                                     "similar |  | 0",
                                 }));
    }
}

TEST_F(PhotoResults, BaiduFollowsTheSimilarPicturesOnlyOnItsOwnSecureHosts)
{
    // Each address is wrong in one way: another host, the right host without https, and a host
    // that merely begins with Baidu's name. The last would pass a check that compares only the
    // beginning.
    for (const char *first : {"https://evil.example/ajax/pcsimi?sign=abc", "http://graph.baidu.com/ajax/pcsimi?sign=abc",
                              "https://graph.baidu.com.evil.example/ajax/pcsimi?sign=abc"}) {
        SCOPED_TRACE(first);
        web.reset();
        serveBaidu("<script>window.cardData = " + baiduCards(QString::fromLatin1(first)) + ";\n</script>");
        const Outcome outcome = search(&Engines::baiduPhoto, "baidu", photo());
        EXPECT_EQ(endOf(outcome), "");
        // The two copies stay and the search ends without an error: only the similar pictures are
        // left out.
        EXPECT_EQ(outcome.rows.size(), 2);
        for (const auto &request : web.requests())
            EXPECT_TRUE(request.host == kBaidu || request.host == kGraph) << request.url().toString().toStdString();
        // Needed besides the check of the hosts, because the http address has the right host and
        // would pass that one.
        EXPECT_EQ(log(kGraph), QStringList{"GET /s?sign=abc&f=all"});
    }
}

TEST_F(PhotoResults, BaiduEndStates)
{
    // Each case brings a function that sets up its answers, called after the reset so that nothing
    // from the case before remains. Results without a single card count as a script error here,
    // not as an empty success.
    const struct {
        const char *name;
        std::function<void()> serve;
        const char *end;
    } cases[] = {
        {"no results", [] { serveBaidu("<script>window.cardData = [];\n</script>"); }, "script: Baidu's results page has no results"},
        // The copies were read before the similar page broke the reader: they are lost with it.
        {"a similar page that isn't JSON",
         [] {
             serveBaidu("<script>window.cardData = " + baiduCards("https://graph.baidu.com/ajax/pcsimi?sign=abc") + ";\n</script>");
             // Has to come after serveBaidu, which registers its own answer for this path.
             FixtureWeb::shared().handle(kGraph, "/ajax/pcsimi",
                                         [](const FixtureWeb::Request &) { return page("<p>busy</p>"); });
         },
         "script: "},
        {"no picture button",
         [] { FixtureWeb::shared().handle(kBaidu, "/", [](const FixtureWeb::Request &) { return page("<p>Baidu</p>"); }); },
         "script: Baidu's picture button isn't there"},
        // The site answers the upload with its security check instead of results.
        {"a robot check",
         [] {
             FixtureWeb &web = FixtureWeb::shared();
             // The upload itself works, but the address it returns leads to the check instead of
             // the results page.
             web.handle(kBaidu, "/pcdutu/a_upload",
                        [](const FixtureWeb::Request &) { return json({{"url", "https://wappass.baidu.com/static/captcha/tuxing.html"}}); });
             web.handle("wappass.baidu.com", "/static/captcha/tuxing.html",
                        [](const FixtureWeb::Request &) { return page("<p>Please verify</p>"); });
         },
         "robot: robot check"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        c.serve();
        const Outcome outcome = search(&Engines::baiduPhoto, "baidu", photo());
        EXPECT_TRUE(endsAs(outcome, c.end)) << endOf(outcome).toStdString();
        // Holds for every case, including the one whose copies were read before the failure.
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}

namespace {
QString copyseekerCard(const QString &id)
{
    // Seven links of which two give rows, %1.jpg and %1-big.jpg. The links to the page and to the
    // site's front page aren't pictures, the ftp address isn't taken, and the repeated picture
    // counts once. The blanks around the title have to be trimmed. The preview on the cdn host
    // doesn't appear in the rows, which use the picture's own address as thumbnail.
    return QStringLiteral("<div class=\"card\"><a href=\"https://pages.example/%1\"><img alt=\"Search result\" src=\"https://cdn.copyseeker.example/%1.jpg\"></a>"
                          "<a href=\"https://pages.example/\">pages.example</a><p> Title %1 </p>"
                          "<a href=\"https://img.example/%1.jpg\">picture</a><a href=\"https://pages.example/%1\">the page again</a>"
                          "<a href=\"ftp://img.example/%1.jpg\">ftp</a><a href=\"https://img.example/%1.jpg\">again</a>"
                          "<a href=\"https://img.example/%1-big.jpg\">big</a></div>")
        .arg(id);
}
} // namespace

TEST_F(PhotoResults, CopyseekerHandsThePictureToItsFileBoxAndReadsTheResultsAsTheyGrow)
{
    // The id comes back in the address of the results page, /discovery?id=r1, which ties the two
    // steps together in the log below.
    web.handle(kCopyseeker, "/api/upload", [](const FixtureWeb::Request &) { return json({{"id", "r1"}}); });
    // The second card arrives a moment after the page first shows results.
    web.handle(kCopyseeker, "/discovery", [](const FixtureWeb::Request &) {
        // The second card goes into the script as a JSON array with one text, picked out again by
        // [0]. That way the quotes in its HTML are escaped and can't end the script's string. It
        // is added after 1200 milliseconds, so a reader that took the page at first sight would
        // miss it.
        return page("<h2>2 Results found</h2><div id=\"list\">" + copyseekerCard("a") + "</div><script>setTimeout(() => "
                    "document.querySelector('#list').insertAdjacentHTML('beforeend', " +
                    QString::fromUtf8(QJsonDocument(QJsonArray{copyseekerCard("b")}).toJson(QJsonDocument::Compact)) + "[0]), 1200);</script>");
    });

    const Outcome outcome = search(&Engines::copyseeker, "copyseeker", photo());

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(log(kCopyseeker), (QStringList{"GET /reverse-image-search", "POST /api/upload", "GET /discovery?id=r1"}));
    EXPECT_EQ(described(requests(kCopyseeker, "/api/upload").value(0)), QStringList{photoPart("file")});
    // The rows of card b are the proof that the reader waited for it. They follow those of card a
    // with the ranks running on, and no row of card a is reported twice.
    EXPECT_EQ(rows(outcome), (QStringList{
                                 "0 https://img.example/a.jpg | https://img.example/a.jpg | https://pages.example/a | Title a | "
                                 "pages.example | 0x0 | copy |  | 0",
                                 "1 https://img.example/a-big.jpg | https://img.example/a-big.jpg | https://pages.example/a | Title a | "
                                 "pages.example | 0x0 | copy |  | 0",
                                 "2 https://img.example/b.jpg | https://img.example/b.jpg | https://pages.example/b | Title b | "
                                 "pages.example | 0x0 | copy |  | 0",
                                 "3 https://img.example/b-big.jpg | https://img.example/b-big.jpg | https://pages.example/b | Title b | "
                                 "pages.example | 0x0 | copy |  | 0",
                             }));
}

TEST_F(PhotoResults, CopyseekerEndStates)
{
    // Tells apart three ways to get no rows: a search that found nothing ends without an error, a
    // missing upload box is a script error, and a refused upload is a page error.
    const struct {
        const char *name;
        std::function<void()> serve;
        const char *end;
    } cases[] = {
        {"no results",
         [] {
             FixtureWeb &web = FixtureWeb::shared();
             web.handle(kCopyseeker, "/api/upload", [](const FixtureWeb::Request &) { return json({{"id", "r2"}}); });
             // The heading alone says the search is over. No card ever comes, and the engine has
             // to accept that as a finished search.
             web.handle(kCopyseeker, "/discovery", [](const FixtureWeb::Request &) { return page("<h2>No results</h2>"); });
         },
         ""},
        {"no upload box",
         [] {
             // Replaces the upload page with one that has no file box, so the engine fails before
             // it sends anything.
             FixtureWeb::shared().handle(kCopyseeker, "/reverse-image-search",
                                         [](const FixtureWeb::Request &) { return page("<p>Copyseeker</p>"); });
         },
         "script: Copyseeker's upload box isn't there"},
        // The site refuses the upload and stays on its page: no empty success.
        {"the upload refused",
         [] {
             // Status 413 says the upload is too large. The upload was sent but no results page
             // follows, which must not look like a search without results.
             FixtureWeb::shared().handle(kCopyseeker, "/api/upload",
                                         [](const FixtureWeb::Request &) { return FixtureWeb::Answer{413, "", "text/plain", {}}; });
         },
         "page: Copyseeker didn't take the picture"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        c.serve();
        const Outcome outcome = search(&Engines::copyseeker, "copyseeker", photo());
        // Compares the whole text, so the case without results passes only if there was no error
        // at all.
        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}
