/*
 * Runs the Google and Yandex video flows against pages served by a shared FixtureWeb and checks
 * the rows they report, the addresses they ask for and how they end. Each test registers a handler
 * for a host and path, runs the flow for some words, then compares rows flattened into strings.
 * Handlers and recorded requests live in that one shared web, so the fixture resets it before each
 * test. The Google pages are static markup, while the Yandex page runs a script, so its flow has
 * to work a live button.
 */
#include "engines/PageSearchTesting.h"
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kGoogleHost = QStringLiteral("www.google.com");
const QString kYandexHost = QStringLiteral("yandex.com");
// Attributes spliced into the img tags. The inline size gives each picture a 160 by 90 box in the
// layout whether or not its file loads.
const QString kPicture = QStringLiteral("style=\"display:inline-block;width:160px;height:90px\"");

// Flattens a row into its rank and then the fields in a fixed order, which the expected strings
// must follow. An empty field keeps its slot, so a row without author or date still lines up.
QString video(const RawHit &hit)
{
    return QString::number(hit.rank) + u' '
        + QStringList{hit.page, hit.thumb, hit.title, hit.site, hit.by, QString::number(hit.duration),
                      QString::number(hit.views), hit.date, bingyahoo::kindName(hit.kind)}
              .join(QStringLiteral(" | "));
}

// One result box of Google's Videos tab.
QString googleBox(const QString &href, const QString &title, const QString &picture, const QString &lines)
{
    // All four texts go through a single arg() call, which fills the places in one pass. Chained
    // calls would take the "%3" of an encoded href such as "watch%3Fv%3D" for a place still to be
    // filled.
    return QStringLiteral("<div class=\"g\"><div><a href=\"%1\"><h3>%2</h3></a>%3<div>%4</div></div></div>")
        .arg(href, title, picture, lines);
}

// A page of `count` plain results named after the page's offset.
QString googlePage(int offset, int count)
{
    QString boxes;
    for (int i = 0; i < count; ++i) {
        // Offset and index together make every address unique, so rows of different pages can't be
        // taken for repeats: the first box at offset 10 is "10-0", at offset 20 "20-0".
        const QString id = QStringLiteral("%1-%2").arg(offset).arg(i);
        boxes += googleBox("https://videos.example/" + id, "Video " + id,
                           "<img " + kPicture + " src=\"https://pictures.example/" + id + ".jpg\">", {});
    }
    return "<div id=\"search\"><div id=\"rso\">" + boxes + "</div></div>";
}
} // namespace

class VideoTabs : public ::testing::Test
{
protected:
    void SetUp() override { web.reset(); }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(VideoTabs, GoogleReadsEachBoxsVideoOnItsOwnSite)
{
    // Sits in the img's src while the real address waits in the page's ldi table under the image's
    // id, dimg_1. The expected row must show the table's address, not this one.
    const QString tiny = QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
    const QString boxes =
        // The search engine's redirect to a YouTube watch page: YouTube's own poster.
        googleBox("/url?q=https://www.youtube.com/watch%3Fv%3DdQw4w9WgXcQ&sa=U", "Cats in the rain",
                  "<img " + kPicture + " src=\"https://pictures.example/other.jpg\">",
                  "<div>YouTube · Cat Channel · 3 weeks ago</div><div>1.2M views</div><div>12:03</div>")
        // A picture loaded lazily from the page's own table; a long clock, a written date.
        + googleBox("https://m.vimeo.com/123", "Cats on Vimeo", "<img id=\"dimg_1\" " + kPicture + " src=\"" + tiny + "\">",
                    "<div>Vimeo · Some Maker</div><div>1:02:03</div><div>Mar 5, 2021</div><div>2,345 views</div>")
        // Links into the search engine itself and a result without any picture are skipped.
        + googleBox("https://www.google.com/search?q=more", "More searches", "<img " + kPicture + " src=\"https://pictures.example/g.jpg\">", {})
        + googleBox("https://www.google.co.uk/maps/place", "A map", "<img " + kPicture + " src=\"https://pictures.example/m.jpg\">", {})
        + googleBox("https://videos.example/nothing", "No picture", {}, {})
        + googleBox("https://videos.example/gif", "Placeholder", "<img " + kPicture + " src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">", {});
    web.handle(kGoogleHost, QStringLiteral("/search"), [boxes](const FixtureWeb::Request &) {
        return page("<script>window.google = {ldi: {dimg_1: 'https://encrypted-tbn0.gstatic.com/vimeo.jpg'}};</script>"
                    "<div id=\"search\"><div id=\"rso\">" + boxes + "</div></div>");
    });

    const Outcome outcome = search(*Engines::videoFlow("google"), "google", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Two rows are fewer than a full page: no second page.
    EXPECT_EQ(targets(kGoogleHost, "/search"), QStringList{"/search?q=cats&udm=7&hl=en&safe=active"});
    EXPECT_EQ(bingyahoo::lines(outcome.rows, video),
              (QStringList{"0 https://www.youtube.com/watch?v=dQw4w9WgXcQ | https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg | "
                           "Cats in the rain | youtube.com | Cat Channel | 723 | 1200000 | 3 weeks ago | video",
                           "1 https://m.vimeo.com/123 | https://encrypted-tbn0.gstatic.com/vimeo.jpg | Cats on Vimeo | vimeo.com | "
                           "Some Maker | 3723 | 2345 | Mar 5, 2021 | video"}));
}

// Five rows are enough for a page to count as full and four are not. Offsets grow by 10 however
// many rows came, up to 10 without more and up to 30 with it.
TEST_F(VideoTabs, GoogleAsksItsOffsetsWhilePagesAreFull)
{
    const struct {
        const char *name;
        bool more;
        int perPage;
        // The "start" value of each expected request, in order. The first request carries no such
        // parameter, which reads back as an empty string.
        QStringList starts;
    } cases[] = {
        {"two pages without more", false, 5, {"", "10"}},
        {"four pages with more", true, 6, {"", "10", "20", "30"}},
        {"a page of four rows is the last", true, 4, {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        const int perPage = c.perPage;
        web.handle(kGoogleHost, QStringLiteral("/search"), [perPage](const FixtureWeb::Request &request) {
            // A missing "start" turns into 0 here, so the first page is built for offset 0.
            return page(googlePage(request.query().queryItemValue(QStringLiteral("start")).toInt(), perPage));
        });

        const Outcome outcome = search(*Engines::videoFlow("google"), "google", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList starts;
        for (const auto &request : requests(kGoogleHost, "/search"))
            starts << request.query().queryItemValue(QStringLiteral("start"));
        EXPECT_EQ(starts, c.starts);
        // Asserted because last() below needs at least one row. With more, 4 pages of 6 rows make
        // 24, and the last one ranks 30 + 6 - 1 = 35; ranks skip from 5 to 10 between pages.
        ASSERT_EQ(outcome.rows.size(), perPage * c.starts.size());
        // Each page's rows rank from its own offset.
        EXPECT_EQ(outcome.rows.last().rank, c.starts.last().toInt() + perPage - 1);
    }
}

TEST_F(VideoTabs, YandexReadsItsSnippetsAndPressesMoreVideosUpToItsLimit)
{
    // Each press of the button adds one snippet; the page counts the presses.
    const QString script = QStringLiteral(
        "<script>window.presses = 0;"
        "document.getElementById('more').addEventListener('click', () => { window.presses++;"
        "  const n = window.presses; const box = document.createElement('div'); box.className = 'snippet';"
        "  box.innerHTML = '<a class=\"VideoSnippet-Thumb\" href=\"/video/preview/' + n + '?x=1\">"
        "<img src=\"https://avatars.mds.yandex.net/get-vthumb/77/key' + n + '/320x180\"></a>"
        "<div class=\"VideoSnippet-Title\">Added ' + n + '</div>';"
        "  setTimeout(() => document.getElementById('list').appendChild(box), 100); });</script>");
    // The first snippet should give 4:05 as 245 seconds, 1.5K as 1500 views, a title with its
    // spaces collapsed and the YouTube link as its page, not the link to another Yandex search.
    // The second has no outside link, so its own preview address stands in, and the longer of its
    // two link texts becomes the title.
    const QString first = QStringLiteral(
        "<div id=\"list\">"
        // A snippet of a video on YouTube with its channel label twice, a poster of the video poster server.
        "<div class=\"snippet\"><a class=\"VideoSnippet-Thumb\" href=\"/video/preview/abc?text=cats\">"
        "<video poster=\"//avatars.mds.yandex.net/get-vthumb/1234/abcdef/320x180_5\"></video></a>"
        "<div class=\"VideoSnippet-Title\">Cats   playing</div>"
        "<div class=\"VideoSnippet-Duration\">4:05</div>"
        "<div>youtube.com › CatTube.CatTube</div><div>1.5K views</div><div>3 days ago</div>"
        "<a href=\"https://yandex.com/video/search?text=more\">more like this</a>"
        "<a href=\"https://www.youtube.com/watch?v=abcdefghijk\">youtube.com</a></div>"
        // Only a preview of its own, its picture in a background.
        "<div class=\"snippet\"><a class=\"VideoThumb3\" href=\"/video/preview/def?text=cats\">"
        "<span style=\"background-image: url('https://pictures.example/def.jpg')\"></span></a>"
        "<a href=\"#\">A longer link text of this one</a><a href=\"#\">short</a></div>"
        "</div><button id=\"more\">More videos</button>");
    // The script has to follow the markup, since it looks up the button as soon as it runs. Each
    // added snippet appears 100 ms after its click, so the flow must wait for it before reading or
    // pressing again.
    web.handle(kYandexHost, QStringLiteral("/video/search"), [first, script](const FixtureWeb::Request &) { return page(first + script); });

    const struct {
        const char *name;
        bool more;
        int presses;
    } cases[] = {{"two presses", false, 2}, {"eight with more", true, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A Run is held here, not just the outcome of search(), because its driver is needed
        // afterwards to question the page. Each case loads the page anew, which sets the press
        // count back to 0.
        pagesearch::Run run(*Engines::byKey("yandex"));

        const Outcome &outcome = run(Engines::videoFlow("yandex").value()(run.driver, words("cats", c.more)));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(test::await(run.driver.eval(QStringLiteral("String(window.presses)"))), QString::number(c.presses));
        // Two snippets are there from the start and each press adds one: 4 rows after two presses,
        // 10 after eight. The assertion also guards the three indexes read below.
        ASSERT_EQ(outcome.rows.size(), 2 + c.presses);
        EXPECT_EQ(video(outcome.rows[0]),
                  "0 https://www.youtube.com/watch?v=abcdefghijk | https://avatars.mds.yandex.net/get-vthumb/1234/abcdef/orig | "
                  "Cats playing | youtube.com | CatTube | 245 | 1500 | 3 days ago | video");
        EXPECT_EQ(video(outcome.rows[1]), "1 https://yandex.com/video/preview/def | https://pictures.example/def.jpg | "
                                          "A longer link text of this one | yandex.com |  | 0 | 0 |  | video");
        // The first added snippet shows that the preview link drops its "?x=1" and the poster's
        // size part is replaced by "orig".
        EXPECT_EQ(outcome.rows[2].page, "https://yandex.com/video/preview/1");
        EXPECT_EQ(outcome.rows[2].thumb, "https://avatars.mds.yandex.net/get-vthumb/77/key1/orig");
    }
    // The web isn't reset between the cases, so the requests of both are on record and only the
    // first is compared. value(0) gives an empty string if there is none.
    EXPECT_EQ(targets(kYandexHost, "/video/search").value(0), "/video/search?text=cats");
}
