#include "engines/PageSearchTesting.h"
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("search.naver.com");

// Send data as the page carries it: URI-encoded JSON with its blanks as "+".
QString sendData(const QString &json)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(json, " ")).replace(u' ', u'+');
}

// The results page: every kind of item the reader meets, in page order.
const QString kItems =
    // A proxied thumbnail, a clock, views in ten thousands, the first registration time.
    "<div class=\"_svp_item\" data-template-id=\"videoItem\" profileimagealt=\"Cat Channel\">"
    "<a class=\"_svp_trigger\" href=\"https://tv.naver.com/v/111?from=search\">"
    "<img src=\"https://search.pstatic.net/common/?src=https%3A%2F%2Fphinf.pstatic.net%2Ftv%2Fone.jpg&amp;type=ac612\" alt=\"Alt one\">"
    "<span style=\"display:block\">재생시간</span><span style=\"display:block\">1:02:03</span></a>"
    "<div class=\"fds-video-title-with-profile\"><a href=\"https://tv.naver.com/v/111\"><span>고양이 <b>영상</b></span>"
    "<span class=\"blind\">새 창 열림</span></a></div>"
    "<span>조회수 2.3만회</span><span>1주 전</span>"
    "<textarea name=\"sendData\">" + sendData(R"([{"cntsFstRgstYmdtc":"20240305143000","cntsLstModYmdtc":"20240401000000"}])")
    + "</textarea></div>"
    // A link of the other kind, a thumbnail elsewhere, no clock, no title: the picture's text.
    "<div class=\"_svp_item\"><a data-video-selector=\"1\" href=\"https://www.youtube.com/watch?v=abc\">"
    "<img src=\"https://i.ytimg.com/vi/abc/hq.jpg\" alt=\"Cats in Seoul\"><span>5분</span></a>"
    "<span>조회수 512회</span><span>3일 전</span></div>"
    // Any web link; a picture loaded later; a hundred million views; a written date; send data
    // whose first time isn't one, so the last change counts.
    "<div class=\"_svp_item\"><a href=\"https://m.blog.naver.com/cat/22?x=1&amp;y=2\"><img data-src=\"https://img.example/three.jpg\"></a>"
    "<div class=\"fds-video-title-with-profile\"><a href=\"#\">Third</a></div>"
    "<span>조회수 1억회</span><span>2023.1. 5.</span>"
    "<textarea name=\"sendData\">" + sendData(R"([{"cntsFstRgstYmdtc":"2024","cntsLstModYmdtc":"20230105090807"}])")
    + "</textarea></div>"
    // Unreadable send data leaves the date to the age text.
    "<div class=\"_svp_item\"><a class=\"_svp_trigger\" href=\"https://tv.naver.com/v/444\"><img src=\"https://img.example/four.jpg\">"
    "<span>0:59</span></a><span>조회수 1,234회</span><span>2024. 3. 15</span>"
    "<textarea name=\"sendData\">%E0%A4%A</textarea></div>"
    // No link at all, and a repeat of the first video: neither gives a row.
    "<div class=\"_svp_item\"><img src=\"https://img.example/none.jpg\"><span>조회수 9회</span></div>"
    "<div class=\"_svp_item\"><a class=\"_svp_trigger\" href=\"https://tv.naver.com/v/111?from=search\">again</a></div>";

const QStringList kRows{
    "https://tv.naver.com/v/111?from=search | https://phinf.pstatic.net/tv/one.jpg | 고양이 영상 | tv.naver.com | Cat Channel | "
    "3723 | 23000 | 2024-03-05T14:30:00+09:00",
    "https://www.youtube.com/watch?v=abc | https://i.ytimg.com/vi/abc/hq.jpg | Cats in Seoul | youtube.com |  | 0 | 512 | 3일 전",
    "https://m.blog.naver.com/cat/22?x=1&y=2 | https://img.example/three.jpg | Third | blog.naver.com |  | 0 | 100000000 | "
    "2023-01-05T09:08:07+09:00",
    "https://tv.naver.com/v/444 | https://img.example/four.jpg |  | tv.naver.com |  | 59 | 1234 | 2024. 3. 15",
};

QString video(const RawHit &hit)
{
    return QStringList{hit.page, hit.thumb, hit.title, hit.site, hit.by, QString::number(hit.duration),
                       QString::number(hit.views), hit.date}
        .join(QStringLiteral(" | "));
}

// A page with one video that adds one more each time the reader scrolls, while `adding`
// allows, counting the scrolls.
QString growingPage(int adding)
{
    return QStringLiteral(
               "<div id=\"list\"></div><script>"
               "window.__scrolls = 0;"
               "const add = n => { const item = document.createElement('div'); item.className = '_svp_item';"
               "  item.innerHTML = '<a class=\"_svp_trigger\" href=\"https://tv.naver.com/v/' + n + '\">video ' + n + '</a>';"
               "  document.getElementById('list').appendChild(item); };"
               "add(0);"
               "const original = window.scrollTo.bind(window);"
               "window.scrollTo = (...where) => { window.__scrolls++; if (window.__scrolls <= %1) add(window.__scrolls);"
               "  original(...where); };"
               "</script>")
        .arg(adding);
}
} // namespace

class NaverVideos : public ::testing::Test
{
protected:
    void SetUp() override { web.reset(); }

    void serve(const QString &body)
    {
        web.handle(kHost, QStringLiteral("/search.naver"), [body](const FixtureWeb::Request &) { return page(body); });
    }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(NaverVideos, ReadsTheItemsOfItsVideoPageWithKoreanCountsAndDates)
{
    serve(kItems);

    const Outcome outcome = search(*Engines::videoFlow("naver"), "naver", words("red cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kHost, "/search.naver"), QStringList{"/search.naver?where=video&query=red%20cats"});
    EXPECT_EQ(bingyahoo::lines(outcome.rows, video), kRows);
    for (qsizetype i = 0; i < outcome.rows.size(); ++i) {
        EXPECT_EQ(outcome.rows[i].rank, i);
        EXPECT_EQ(outcome.rows[i].kind, HitKind::video);
    }
}

TEST_F(NaverVideos, ScrollsItsRoundsUntilTheLimitOrThreeRoundsBringNothing)
{
    const struct {
        const char *name;
        bool more;
        int adding;
        int scrolls;
        int rows;
    } cases[] = {
        // The last round's scroll adds a video no round reads.
        {"five rounds", false, 100, 5, 5},
        {"twelve rounds with more", true, 100, 12, 12},
        {"three idle rounds", true, 1, 5, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        serve(growingPage(c.adding));
        pagesearch::Run run(*Engines::byKey("naver"));

        const bingyahoo::Outcome &outcome = run(Engines::naverVideos(run.driver, words("cats", c.more)));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(test::await(run.driver.eval(QStringLiteral("String(window.__scrolls)"))), QString::number(c.scrolls));
        ASSERT_EQ(outcome.rows.size(), c.rows);
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(outcome.rows[i].page, QStringLiteral("https://tv.naver.com/v/%1").arg(i));
    }
}

// The reader answers only at its end: a run that outlives its 70 seconds loses the videos it
// had read, and the engine ends with the time-out.
TEST_F(NaverVideos, AReaderOutOfTimeLosesTheWholeRun)
{
    // After the second scroll the page's timers no longer fire for the reader's pause.
    serve(growingPage(100) + QStringLiteral(
                                 "<script>const pageTimeout = window.setTimeout.bind(window);"
                                 "window.setTimeout = (callback, ms, ...rest) => ms === 1500 && window.__scrolls >= 2"
                                 "  ? 0 : pageTimeout(callback, ms, ...rest);</script>"));
    pagesearch::Run run(*Engines::byKey("naver"));

    const bingyahoo::Outcome &outcome = run(Engines::naverVideos(run.driver, words("cats")));

    EXPECT_TRUE(bingyahoo::endOf(outcome).startsWith("timeout: ")) << bingyahoo::endOf(outcome).toStdString();
    // Two rounds had read a video each before the reader stalled.
    EXPECT_EQ(test::await(run.driver.eval(QStringLiteral("String(window.__scrolls)"))), QStringLiteral("2"));
    EXPECT_TRUE(outcome.rows.isEmpty());
}
