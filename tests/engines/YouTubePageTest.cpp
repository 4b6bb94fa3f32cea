#include "engines/PageSearchTesting.h"

#include <gtest/gtest.h>

namespace {
const QString kResults = QStringLiteral("https://www.youtube.com/results?search_query=cats");
const QString kWatch = QStringLiteral("https://www.youtube.com/watch?v=");
const QString kShorts = QStringLiteral("https://www.youtube.com/shorts/");
const QString kThumbs = QStringLiteral("https://i.ytimg.com/vi/");

// A video row in one line: page, thumbnail, title, site, channel, length, views and date.
QString video(const RawHit &row)
{
    return QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6s | %7 views | %8 | %9")
        .arg(row.page, row.thumb, row.title, row.site, row.by)
        .arg(row.duration)
        .arg(row.views)
        .arg(row.date, bingyahoo::kindName(row.kind));
}

QStringList videos(const QString &answer)
{
    return bingyahoo::lines(RawHit::list(answer), video);
}

// The results fixture's videos, in the order the reader meets them.
const QStringList kShown{
    // The largest thumbnail is a standard poster: its resize parameters go.
    kWatch + "longVideo01 | " + kThumbs + "longVideo01/hq720.jpg | Cats: the long story | youtube.com | Maker | 3723s | "
        "1234 views | 2 weeks ago | video",
    // A short by its endpoint's address; its length from the time overlay.
    kShorts + "shortVideo1 | " + kThumbs + "shortVideo1/oar2.jpg | Cat jumps | youtube.com | Other | 42s | 1200 views | "
        "3 days ago | video",
    // Live: no views, and a thumbnail that is no standard poster keeps its query.
    kWatch + "liveVideo01 | " + kThumbs + "liveVideo01/hqdefault_live.jpg?v=1 | Cats live | youtube.com | Streamer | 0s | "
        "0 views | live | video",
    kWatch + "soonVideo01 | " + kThumbs + "soonVideo01/hqdefault.jpg | Cats premiere | youtube.com | Maker | 0s | 0 views | "
        "upcoming | video",
    kShorts + "reelVideo01 | " + kThumbs + "reelVideo01/frame0.jpg | Cat reel | youtube.com |  | 0s | 2500000 views |  | video",
    kShorts + "lockShort1 | " + kThumbs + "lockShort1/oardefault.jpg | Tiny cat | youtube.com |  | 0s | 987 views |  | video",
    kShorts + "lockShort2a | " + kThumbs + "lockShort2a/frame.jpg | Cat sneeze | youtube.com |  | 0s | 12000 views |  | video",
    kWatch + "lockVideo01 | " + kThumbs + "lockVideo01/sddefault.webp | Cat lockup | youtube.com | Maker | 754s | 5678 views | "
        "1 year ago | video",
    // From an element's own data; "No views" holds no number.
    kWatch + "elemVideo01 | " + kThumbs + "elemVideo01/hqdefault.jpg | Cat from the page | youtube.com | Maker | 245s | "
        "0 views | 1 hour ago | video",
};

const QString kMore = kWatch + "moreVideo01 | " + kThumbs
    + "moreVideo01/hqdefault.jpg | More cats 1 | youtube.com | Maker | 30s | 7 views |  | video";
} // namespace

using test::FixtureWeb;

class YouTubePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FixtureWeb::shared().reset();
        test::await(run.driver.load(kResults, 30));
    }

    QString read() { return test::await(run.driver.eval(Engines::youTubeReader())); }

    pagesearch::Run run{test::engineRow("youtube", "YouTube")};
};

TEST_F(YouTubePage, ReadsEveryKindOfVideoOnceAndLeavesOutAdsAndSuggestions)
{
    // Neither the advertisements, the suggestion cards, a playlist's lockup, the next page's
    // placeholder nor the repeat of a video by one of the page's elements gives a row.
    EXPECT_EQ(videos(read()), kShown);
}

TEST_F(YouTubePage, AnswersOnlyWhatIsNewOnTheSameAddress)
{
    ASSERT_EQ(videos(read()).size(), kShown.size());
    EXPECT_EQ(read(), "");

    test::await(run.driver.eval(QStringLiteral("loadMore(); 'ok'")));
    EXPECT_EQ(videos(read()), QStringList{kMore});
    EXPECT_EQ(read(), "");

    // A new address starts afresh, with the initial data again.
    test::await(run.driver.eval(QStringLiteral("history.pushState({}, '', '/results?search_query=dogs'); 'ok'")));
    EXPECT_EQ(videos(read()), kShown + QStringList{kMore});
}

TEST_F(YouTubePage, ReadsTheTextsNumbersAndPicturesOfYouTubesData)
{
    // Each case is one video renderer put on the page as an element of its own.
    const struct {
        const char *name;
        const char *data;
        const char *row;
    } cases[] = {
        {"plain text and seconds", "{videoId: 'a1', title: 'Plain', lengthText: 'x 12:05 y', viewCountText: '1.234.567 views'}",
         "watch?v=a1 | a1/hqdefault.jpg | Plain | youtube.com |  | 725s | 1234567 views |  | video"},
        {"content text, billions", "{videoId: 'a2', title: {content: 'Content'}, viewCountText: {content: '1.5 B views'}}",
         "watch?v=a2 | a2/hqdefault.jpg | Content | youtube.com |  | 0s | 1500000000 views |  | video"},
        {"no lone time", "{videoId: 'a3', title: 'Glued', lengthText: '12:05pm', viewCountText: '12m views'}",
         "watch?v=a3 | a3/hqdefault.jpg | Glued | youtube.com |  | 0s | 12000000 views |  | video"},
        {"long hours, first group", "{videoId: 'a4', title: 'Long', lengthText: '100:00:01 or 1:00'}",
         "watch?v=a4 | a4/hqdefault.jpg | Long | youtube.com |  | 360001s | 0 views |  | video"},
        {"upcoming by its length text", "{videoId: 'a5', title: 'Soon', lengthText: 'Upcoming', viewCountText: '9 views'}",
         "watch?v=a5 | a5/hqdefault.jpg | Soon | youtube.com |  | 0s | 0 views | live | video"},
        {"a later thumbnail wins a tie; sizes missing count 0",
         "{videoId: 'a6', title: 'Tie', thumbnail: {thumbnails: [{url: 'https://i.ytimg.com/vi/a6/mqdefault.jpg?x=1'}, "
         "{url: 'https://i.ytimg.com/vi/a6/maxresdefault.jpg?x=2', width: 0}, {width: 9000, height: 9000}]}}",
         "watch?v=a6 | a6/maxresdefault.jpg | Tie | youtube.com |  | 0s | 0 views |  | video"},
        {"poster names only", "{videoId: 'a7', title: 'Own', thumbnail: {thumbnails: [{url: 'https://i.ytimg.com/vi/a7/default.jpg?x=1'}]}}",
         "watch?v=a7 | a7/default.jpg?x=1 | Own | youtube.com |  | 0s | 0 views |  | video"},
        {"no id", "{title: 'Nobody'}", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString add = QStringLiteral("(() => { const e = document.createElement('ytd-video-renderer'); e.data = %1;"
                                           " document.body.appendChild(e); return 'ok'; })()")
                                .arg(QString::fromLatin1(c.data));
        read();
        ASSERT_EQ(test::await(run.driver.eval(add)), "ok");
        const QStringList rows = videos(read());
        if (!c.row) {
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1);
        // The addresses' common starts are left out of the table.
        QString row = rows.first();
        row.remove(QStringLiteral("https://www.youtube.com/")).remove(kThumbs);
        EXPECT_EQ(row, QString::fromLatin1(c.row));
    }
}
