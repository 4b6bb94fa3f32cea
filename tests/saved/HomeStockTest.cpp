/*
 * Tests the home runners for the three stock sites, Unsplash, Pexels and Pixabay, which load a
 * real page in the driver and run a reader script inside it. The fixture pages imitate what the
 * scripts depend on: photo markup, embedded data, feed requests and a "load more" button that
 * counts its presses in window.__presses. Some tests go through the whole runner and compare rows
 * and requests. Others load the page themselves and call the script directly, because its limits
 * on pressing and its "done" answer belong to the script. Its memory lives in the page, so those
 * calls must follow one load.
 */
#include "saved/HomeFeed.h"

#include "engines/PageSearchTesting.h"
#include "engines/PictureEnginesTesting.h"
#include "engines/Engines.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kUnsplash = QStringLiteral("unsplash.com");
const QString kPexels = QStringLiteral("www.pexels.com");
const QString kPixabay = QStringLiteral("pixabay.com");

// Unsplash's home page: two photos with their page links, one photo whose link is missing,
// a picture of another host, and a "load more" button that adds one photo a little later,
// as the site's own feed would.
const QString kUnsplashPage = QStringLiteral(R"(
<figure><a href="/photos/red-fox-1"><img src="https://images.unsplash.com/photo-1fox-a_b?w=400&q=80" alt="Red fox"></a></figure>
<figure><div><img src="https://plus.unsplash.com/premium_photo-2owl?w=400" alt="Owl"></div>
<a href="https://unsplash.com/photos/owl-2">Owl</a></figure>
<figure><img src="https://images.unsplash.com/photo-3nolink?w=400" alt="No link"></figure>
<a href="/photos/elsewhere"><img src="https://elsewhere.example/photo-4x.jpg" alt="Elsewhere"></a>
<p><button id="more"> Load more </button></p>
<script>
window.__presses = 0;
document.getElementById('more').addEventListener('click', () => {
    const n = ++window.__presses;
    setTimeout(() => {
        const figure = document.createElement('figure');
        figure.innerHTML = '<a href="/photos/new-' + n + '"><img src="https://images.unsplash.com/photo-new' + n
            + '?w=400" alt="New ' + n + '"></a>';
        document.body.appendChild(figure);
    }, 50);
});
</script>)");

// The id appears as text outside and as a number inside the attributes. It has to consist of
// digits, since toInt would turn anything else into 0.
QJsonObject pexelsEntry(const QString &id, const QJsonObject &attributes)
{
    QJsonObject a = attributes;
    a.insert("id", id.toInt());
    return {{"id", id}, {"type", "photo"}, {"attributes", a}};
}

// The three sizes share one address and differ only in what follows the question mark, so the full
// picture can be had by cutting that part off.
QJsonObject pexelsImage(const QString &name)
{
    const QString base = "https://images.pexels.com/photos/" + name + ".jpeg";
    return {{"large", base + "?auto=compress&w=1200"}, {"medium", base + "?w=350"}, {"small", base + "?w=130"}};
}

// Gives the page its first entries as embedded JSON and leaves the rest to the button. The second
// entry, 7, has no image and must not become a row. The XMLHttpRequest goes out only after the
// feed's fetch has been answered and parsed, which puts 456 before 789 in the results.
QString pexelsPage()
{
    const QJsonObject data{
        {"props",
         QJsonObject{{"pageProps",
                      QJsonObject{{"initialData",
                                   QJsonObject{{"data",
                                                QJsonArray{
                                                    pexelsEntry("123", {{"slug", "red-car"},
                                                                        {"width", 6000},
                                                                        {"height", 4000},
                                                                        {"alt", "Red car"},
                                                                        {"image", pexelsImage("123")},
                                                                        {"user", QJsonObject{{"first_name", "Ann"},
                                                                                             {"last_name", "Lee"},
                                                                                             {"username", "ann"}}},
                                                                        {"publish_at", "2024-03-05T10:00:00Z"}}),
                                                    pexelsEntry("7", {{"title", "No picture"}}),
                                                }}}}}}}}};
    // The button asks another service that isn't the feed, then the search feed as the page's
    // code does, by fetch and then by XMLHttpRequest.
    return "<script id=\"__NEXT_DATA__\" type=\"application/json\">"
        + QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))
        + R"(</script><button id="more">Load more</button><script>
window.__presses = 0;
document.getElementById('more').addEventListener('click', () => {
    window.__presses++;
    fetch('/api/v3/users/other').then(r => r.json());
    fetch('/api/v3/search/photos?page=2').then(r => r.json()).then(() => {
        const request = new XMLHttpRequest();
        request.open('GET', '/api/v2/search?query=new&page=2');
        request.send();
    });
});
</script>)";
}

// The feed and the unrelated service both answer in this shape, so the reader can tell them apart
// only by the address asked.
QJsonObject pexelsFeed(const QJsonArray &entries)
{
    return {{"data", entries}};
}

// Serves all three sites despite its name. Time, format and bytes are left out, so a mistake in
// those would not show in this file.
QString pixabayRow(const RawHit &hit)
{
    return QString::number(hit.rank) + u' '
        + QStringList{hit.page, hit.full, hit.thumb, hit.title, hit.by, hit.date, hit.site,
                      QString::number(hit.width) + u'x' + QString::number(hit.height), QString::number(hit.duration),
                      QString::number(hit.views), bingyahoo::kindName(hit.kind)}
              .join(QStringLiteral(" | "));
}

// Lists path and query of the requests to one host in the order sent, so a test can check that
// nothing else was asked there.
QStringList pathsOf(const QString &host)
{
    QStringList list;
    for (const auto &request : FixtureWeb::shared().requests()) {
        if (request.host == host)
            list << request.target();
    }
    return list;
}
} // namespace

class HomeStock : public ::testing::Test
{
protected:
    void SetUp() override { web.reset(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(HomeStock, UnsplashReadsItsHomePageThreeTimesPressingLoadMoreAndRankingOn)
{
    web.handle(kUnsplash, "/", [](const FixtureWeb::Request &) { return page(kUnsplashPage); });
    pagesearch::Run run(*Engines::byKey("home-unsplash"));

    // The query given here must have no effect, since the runner reads the home page and doesn't
    // search.
    run(HomeFeed::unsplash(run.driver, words("ignored")));

    EXPECT_EQ(bingyahoo::endOf(run.outcome), "");
    // One load serves all three readings; a reload would also set the count of presses back to 0.
    EXPECT_EQ(pathsOf(kUnsplash), QStringList{"/"});
    // The full address is the image's without its query, and the picture from plus.unsplash.com
    // gets the watermark note in its title. The photo without a link and the one from another host
    // give no row. A pressed photo appears 50 ms after its press, so a later reading picks it up:
    // New 1 and New 2 are reported, while the third press comes too late for its photo to be read.
    // Ranks run on across the readings.
    EXPECT_EQ(bingyahoo::lines(run.outcome.rows, pixabayRow),
              (QStringList{
                  "0 https://unsplash.com/photos/red-fox-1 | https://images.unsplash.com/photo-1fox-a_b | "
                  "https://images.unsplash.com/photo-1fox-a_b?w=400&q=80 | Red fox |  |  | unsplash.com | 0x0 | 0 | 0 | web",
                  "1 https://unsplash.com/photos/owl-2 | https://plus.unsplash.com/premium_photo-2owl | "
                  "https://plus.unsplash.com/premium_photo-2owl?w=400 | Owl (Unsplash+: watermarked) |  |  | unsplash.com"
                  " | 0x0 | 0 | 0 | web",
                  "2 https://unsplash.com/photos/new-1 | https://images.unsplash.com/photo-new1 | "
                  "https://images.unsplash.com/photo-new1?w=400 | New 1 |  |  | unsplash.com | 0x0 | 0 | 0 | web",
                  "3 https://unsplash.com/photos/new-2 | https://images.unsplash.com/photo-new2 | "
                  "https://images.unsplash.com/photo-new2?w=400 | New 2 |  |  | unsplash.com | 0x0 | 0 | 0 | web",
              }));
    EXPECT_EQ(test::await(run.driver.eval("String(window.__presses)")), "3");
}

TEST_F(HomeStock, UnsplashPressesLoadMoreThreeTimesAPageAtMost)
{
    web.handle(kUnsplash, "/", [](const FixtureWeb::Request &) { return page(kUnsplashPage); });
    pagesearch::Run run(*Engines::byKey("home-unsplash"));
    // Loads the page without the runner, so that the number of script runs is in the test's own
    // hands.
    test::await(run.driver.load("https://unsplash.com/", 45));

    const QString script = Engines::stockSiteReader("unsplash");
    // Five runs against a limit of three presses: without the limit the count could go on to 5.
    for (int i = 0; i < 5; ++i)
        test::await(run.driver.run(script, words(""), 45));
    EXPECT_EQ(test::await(run.driver.eval("String(window.__presses)")), "3");

    // Once the three pressed photos are there, one run reads what is left and the next finds
    // nothing new on a page that doesn't grow any more.
    EXPECT_EQ(test::await(run.driver.wait("document.querySelectorAll('figure').length === 6 ? 'ok' : ''", 10)), "ok");
    // The six figures waited for are the page's own three and the three added by presses. This run
    // takes whatever of them hasn't been reported yet.
    test::await(run.driver.run(script, words(""), 45));
    // The photos are still on the page, so an empty list shows that the script remembers what it
    // has already given.
    EXPECT_EQ(test::await(run.driver.run(script, words(""), 45)), "[]");
    EXPECT_EQ(test::await(run.driver.eval("String(window.__presses)")), "3");
}

TEST_F(HomeStock, PexelsReadsThePagesDataAndTheFeedAnswersThePageAsksFor)
{
    web.handle(kPexels, "/", [](const FixtureWeb::Request &) { return page(pexelsPage()); });
    // Entry 123 is in the page's data as well and must not give a second row. Entry 456 lacks a
    // slug, a medium image, a full name and a publishing date, so each of these has to come from
    // its substitute.
    web.handle(kPexels, "/api/v3/search/photos", [](const FixtureWeb::Request &) {
        return json(pexelsFeed({
            pexelsEntry("123", {{"slug", "red-car"}, {"image", pexelsImage("123")}}),
            pexelsEntry("456", {{"width", 800},
                                {"height", 600},
                                {"title", "Bridge"},
                                {"image", QJsonObject{{"small", "https://images.pexels.com/photos/456.jpeg?w=130"}}},
                                {"user", QJsonObject{{"username", "bo"}}},
                                {"created_at", "2023-01-02T03:04:05Z"}}),
        }));
    });
    // Reached by XMLHttpRequest, where the other feed is reached by fetch, so the reader has to
    // catch both ways of asking.
    web.handle(kPexels, "/api/v2/search", [](const FixtureWeb::Request &) {
        return json(pexelsFeed({pexelsEntry("789", {{"description", "Lake"}, {"image", pexelsImage("789")}})}));
    });
    // A well-formed entry from an address that isn't the feed: 999 must be missing from the rows,
    // though nothing in its shape gives it away.
    web.handle(kPexels, "/api/v3/users/other", [](const FixtureWeb::Request &) {
        return json(pexelsFeed({pexelsEntry("999", {{"alt", "Not the feed"}, {"image", pexelsImage("999")}})}));
    });
    pagesearch::Run run(*Engines::byKey("home-pexels"));

    run(HomeFeed::pexels(run.driver, words("")));

    EXPECT_EQ(bingyahoo::endOf(run.outcome), "");
    const QString large = "https://images.pexels.com/photos/%1.jpeg";
    // Photo 123 keeps its data from the page: title from alt, both names joined, medium as
    // thumbnail and the date cut to the day. Photo 456 falls back to a page link with the id
    // alone, the small image, the username and created_at; its full address is the small one
    // without ?w=130. Photo 789 takes its title from the description and has no size, so it shows
    // 0x0.
    EXPECT_EQ(bingyahoo::lines(run.outcome.rows, pixabayRow),
              (QStringList{
                  "0 https://www.pexels.com/photo/red-car-123/ | " + large.arg(123) + " | " + large.arg(123)
                      + "?w=350 | Red car | Ann Lee | 2024-03-05 | pexels.com | 6000x4000 | 0 | 0 | web",
                  "1 https://www.pexels.com/photo/456/ | " + large.arg(456) + " | " + large.arg(456)
                      + "?w=130 | Bridge | bo | 2023-01-02 | pexels.com | 800x600 | 0 | 0 | web",
                  "2 https://www.pexels.com/photo/789/ | " + large.arg(789) + " | " + large.arg(789)
                      + "?w=350 | Lake |  |  | pexels.com | 0x0 | 0 | 0 | web",
              }));
    // Two runs 3 s apart press the button twice.
    EXPECT_EQ(test::await(run.driver.eval("String(window.__presses)")), "2");
}

TEST_F(HomeStock, PexelsPressesLoadMoreOnceWithinTwoAndAHalfSeconds)
{
    web.handle(kPexels, "/", [](const FixtureWeb::Request &) { return page(pexelsPage()); });
    pagesearch::Run run(*Engines::byKey("home-pexels"));
    test::await(run.driver.load("https://www.pexels.com/", 45));

    // The script is fetched by its own name, pexelsPhotos, not by the engine's key.
    const QString script = Engines::stockSiteReader("pexelsPhotos");
    test::await(run.driver.run(script, words(""), 45));
    // Follows the first run without a pause, so the press just made is still too recent for
    // another. The runner's test above gets two presses because its readings lie further apart.
    test::await(run.driver.run(script, words(""), 45));

    EXPECT_EQ(test::await(run.driver.eval("String(window.__presses)")), "1");
}

TEST_F(HomeStock, PixabayReadsTheNewestPhotosThenTheNewestVideos)
{
    // Of the four results two remain. The sponsored one is dropped for its type and the second 123
    // as a repeat. Photo 456 has no href, so its page link is built from the id, and only a 1x
    // picture, which then serves as both full picture and thumbnail.
    const QJsonObject photos{
        {"pages", 1},
        {"results",
         QJsonArray{
             QJsonObject{{"id", 123},
                         {"mediaType", "photo"},
                         {"href", "/photos/fox-123/"},
                         {"width", 6000},
                         {"height", 4000},
                         {"alt", "Fox"},
                         {"sources", QJsonObject{{"2x", "https://cdn.pixabay.com/photo/2024/03/05/10/20/fox-123_1280.jpg"},
                                                 {"1x", "https://cdn.pixabay.com/photo/2024/03/05/10/20/fox-123_640.jpg"}}},
                         {"user", QJsonObject{{"username", "ann"}}}},
             QJsonObject{{"id", 77}, {"mediaType", "sponsored"}, {"alt", "An advertisement"}},
             QJsonObject{{"id", 456},
                         {"mediaType", "illustration"},
                         {"name", "Drawn owl"},
                         {"isAiGenerated", true},
                         {"uploadDate", "2024-01-02"},
                         {"sources", QJsonObject{{"1x", "https://cdn.pixabay.com/owl.png"}}},
                         {"user", QJsonObject{{"firstName", "Bo"}, {"lastName", "Cy"}}}},
             QJsonObject{{"id", 123}, {"mediaType", "photo"}, {"alt", "Fox again"}},
         }}};
    // The photo data stands in the page's own script, so no further request is needed to read it.
    web.handle(kPixabay, "/images/search/", [photos](const FixtureWeb::Request &) {
        return page("<script>window.__BOOTSTRAP__ = {page: " + QString::fromUtf8(QJsonDocument(photos).toJson()) + "};</script>");
    });
    // Two kinds of page under one path. The plain address holds no data at all; with pagi the page
    // names the JSON file that does, so the first videos take three requests: the page loaded,
    // page 1 of the list and its JSON.
    web.handle(kPixabay, "/videos/search/", [](const FixtureWeb::Request &request) {
        if (request.query().hasQueryItem("pagi"))
            return page("<script>window.__BOOTSTRAP_URL__ = '/api/videos/page-" + request.query().queryItemValue("pagi")
                        + ".json';</script>");
        return page("<p>videos</p>");
    });
    // Here the results sit one level deeper, under "page". The mp4 address is only a path and has
    // to be completed, and the photo among the results must be dropped.
    web.handle(kPixabay, "/api/videos/page-1.json", [](const FixtureWeb::Request &) {
        return json({{"page",
                      QJsonObject{{"pages", 3},
                                  {"results",
                                   QJsonArray{
                                       QJsonObject{{"id", 9},
                                                   {"mediaType", "video"},
                                                   {"title", "Waves"},
                                                   {"duration", 12},
                                                   {"viewCount", 300},
                                                   {"width", 1920},
                                                   {"height", 1080},
                                                   {"sources", QJsonObject{{"mp4", "/2024/03/06/200000-9_tiny.mp4"},
                                                                           {"thumbnail", "https://cdn.pixabay.com/v/9.jpg"}}},
                                                   {"user", QJsonObject{{"username", "dee"}}}},
                                       QJsonObject{{"id", 10}, {"mediaType", "photo"}, {"alt", "Not a video"}},
                                   }}}}});
    });
    pagesearch::Run run(*Engines::byKey("home-pixabay"));

    run(HomeFeed::pixabay(run.driver, words("")));

    EXPECT_EQ(bingyahoo::endOf(run.outcome), "");
    // Photos come entirely before videos, and each is read for one page: the videos name 3 pages,
    // yet nothing is asked for page 2.
    EXPECT_EQ(pathsOf(kPixabay), (QStringList{"/images/search/?order=latest", "/videos/search/?order=latest",
                                              "/videos/search/?pagi=1", "/api/videos/page-1.json"}));
    // The size of photo 123 follows the picture linked, not the original: its name ends in _1280,
    // and 1280 * 4000 / 6000 is 853 when cut to a whole number. Its date comes from the folders in
    // the address, 2024/03/05, as does the video's, while 456 has an uploadDate. The AI-made
    // picture is marked in its title. The video's path is completed with the cdn host and /video,
    // and ranks start again at 0 for the videos.
    EXPECT_EQ(bingyahoo::lines(run.outcome.rows, pixabayRow),
              (QStringList{
                  "0 https://pixabay.com/photos/fox-123/ | https://cdn.pixabay.com/photo/2024/03/05/10/20/fox-123_1280.jpg"
                  " | https://cdn.pixabay.com/photo/2024/03/05/10/20/fox-123_640.jpg | Fox | ann | 2024-03-05 | pixabay.com"
                  " | 1280x853 | 0 | 0 | web",
                  "1 https://pixabay.com/photos/456/ | https://cdn.pixabay.com/owl.png | https://cdn.pixabay.com/owl.png"
                  " | Drawn owl (AI-made) | Bo Cy | 2024-01-02 | pixabay.com | 0x0 | 0 | 0 | web",
                  "0 https://pixabay.com/videos/9/ | https://cdn.pixabay.com/video/2024/03/06/200000-9_tiny.mp4"
                  " | https://cdn.pixabay.com/v/9.jpg | Waves | dee | 2024-03-06 | pixabay.com | 1920x1080 | 12 | 300"
                  " | video",
              }));
}

TEST_F(HomeStock, PixabayAnswersDonePastTheLastPageTheSiteNames)
{
    // One page in all and nothing on it, so the first run has a page to read and the second has
    // none left.
    web.handle(kPixabay, "/images/search/", [](const FixtureWeb::Request &) {
        return page("<script>window.__BOOTSTRAP__ = {page: {pages: 1, results: []}};</script>");
    });
    pagesearch::Run run(*Engines::byKey("home-pixabay"));
    test::await(run.driver.load("https://pixabay.com/images/search/?order=latest", 45));
    const QString script = Engines::stockSiteReader("pixabayPhotos");

    // An empty list means that this page gave nothing, which isn't yet the end; only the next run,
    // which would need page 2 of 1, answers "done".
    EXPECT_EQ(test::await(run.driver.run(script, words(""), 45)), "[]");
    EXPECT_EQ(test::await(run.driver.run(script, words(""), 45)), "done");
}

TEST_F(HomeStock, AnUnansweredRobotCheckEndsThePixabayRunnerBeforeItsVideos)
{
    // The site's robot check, which nobody answers here.
    web.handle(kPixabay, "/images/search/", [](const FixtureWeb::Request &) {
        // The address redirected to contains __cf_chl, the mark in this engine's captcha list,
        // which is how the check is recognised.
        return FixtureWeb::Answer{302, "", "text/html", {{"Location", "https://pixabay.com/check?__cf_chl_tk=1"}}};
    });
    pagesearch::Run run(*Engines::byKey("home-pixabay"));

    run(HomeFeed::pixabay(run.driver, words("")));

    // Unlike the social runner, which passes over failed searches, this one ends with the error.
    EXPECT_TRUE(run.outcome.error);
    EXPECT_EQ(bingyahoo::endOf(run.outcome).left(5), "robot");
    // The photos and videos come from the same site, so the check met at the photos ends the run
    // before the videos page is loaded.
    EXPECT_FALSE(pathsOf(kPixabay).contains("/videos/search/?order=latest"));
}
