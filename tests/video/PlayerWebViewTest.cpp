#include "video/PlayerWebView.h"

#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "support/OwnedHits.h"
#include "video/VideoTesting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using test::FixtureWeb;

namespace {

QString appLog()
{
    QFile file(QDir(Paths::support()).filePath(QStringLiteral("app.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Played {
    QList<QVariantMap> events;
    QList<std::optional<VideoSource>> sources;

    void follow(PlayerWebView &player)
    {
        player.onEvent = [this](const QVariantMap &message) { events << message; };
        player.onSource = [this](const std::optional<VideoSource> &source) { sources << source; };
    }
    [[nodiscard]] QList<QVariantMap> named(const QString &ev) const
    {
        QList<QVariantMap> found;
        for (const QVariantMap &each : events) {
            if (each.value("ev").toString() == ev)
                found << each;
        }
        return found;
    }
};

// The fixture clip as a result, served by its site, and a muted player following it.
class PlayingClip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        player.show();
        played.follow(player);
    }
    void playUntilPlaying()
    {
        player.play(&hit, 0);
        ASSERT_TRUE(test::waitFor([&] { return !played.named("playing").isEmpty(); }, 30000));
    }

    std::shared_ptr<test::Referers> referers = test::serveClip();
    test::OwnedHits hits;
    Hit &hit = hits.add(test::clipResult(), {{"pexels", 1}});
    PlayerWebView player{true};
    Played played;
};

TEST_F(PlayingClip, FileRefusedWithoutReferrerPlaysWithThePage)
{
    player.play(&hit, 0);

    // The page-referred file plays: it reports its size, then a rising position.
    ASSERT_TRUE(test::waitFor([&] { return played.named("time").size() >= 2; }, 30000)) << played.events.size();
    const QString file = QStringLiteral("https://") + test::kVideoHost + test::kVideoPath;
    EXPECT_TRUE(appLog().contains(QStringLiteral("player: Waves 1 file didn't play (code 4, no referrer): ") + file)) << appLog().toStdString();
    ASSERT_EQ(played.sources.size(), 2);
    EXPECT_EQ(played.sources[0], VideoSource::file(QUrl(file), QString()));
    EXPECT_EQ(played.sources[1], VideoSource::file(QUrl(file), test::kVideoPage));
    const QStringList seen = referers->all();
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.first(), QString());
    EXPECT_EQ(seen.last(), QStringLiteral("https://www.pexels.com/"));

    const QList<QVariantMap> meta = played.named("loadedmetadata");
    ASSERT_FALSE(meta.isEmpty());
    EXPECT_EQ(meta.last().value("w").toInt(), 160);
    EXPECT_EQ(meta.last().value("h").toInt(), 120);
    EXPECT_EQ(meta.last().value("d").toInt(), 7);
    EXPECT_TRUE(meta.last().value("top").toBool());
    const QList<QVariantMap> times = played.named("time");
    EXPECT_LT(times[0].value("t").toDouble(), times[1].value("t").toDouble());
    EXPECT_GT(player.position(), 0);
    EXPECT_EQ(player.playingFile(), file);
    EXPECT_EQ(player.later(), QList<VideoSource>{VideoSource::page(QUrl(test::kVideoPage))});
}

TEST(PlayerWebView, StartSecondBecomesTheFragment)
{
    test::serveClip();
    test::OwnedHits hits;
    Hit &hit = hits.add(test::clipResult(), {{"pexels", 1}});
    hit.page = QStringLiteral("about:blank"); // one source: the file without referrer, from a host that serves anyone
    test::serveClip(QStringLiteral("open.pexels.com"), test::kVideoPath, "video/webm", false);
    hit.full = QStringLiteral("https://open.pexels.com") + test::kVideoPath;
    PlayerWebView player(true);
    player.show();
    Played played;
    played.follow(player);
    player.play(&hit, 3.9);
    // Reports made as the element loads say 0; the first after that comes from where it started.
    const auto moved = [&] {
        for (const QVariantMap &time : played.events) {
            if (time.value("t").toDouble() > 0)
                return time;
        }
        return QVariantMap();
    };
    ASSERT_TRUE(test::waitFor([&] { return !moved().isEmpty(); }, 30000));
    const QVariantMap time = moved();
    EXPECT_TRUE(time.value("src").toString().endsWith(QStringLiteral("#t=3"))) << time.value("src").toString().toStdString();
    EXPECT_GE(time.value("t").toDouble(), 2.9);
    // The same result again changes nothing, not even the start.
    player.play(&hit, 0);
    EXPECT_EQ(player.startAt(), 3.9);
}

TEST(PlayerWebView, StartParameterOfEmbedPlayers)
{
    struct Case {
        const char *player;
        double from;
        const char *expected;
    };
    const QList<Case> cases{
        {"https://www.youtube.com/embed/abc?autoplay=1", 75, "https://www.youtube.com/embed/abc?autoplay=1&start=75"},
        {"https://player.vimeo.com/video/1?autoplay=1", 75.8, "https://player.vimeo.com/video/1?autoplay=1#t=75s"},
        {"https://geo.dailymotion.com/player.html?video=x", 75, "https://geo.dailymotion.com/player.html?video=x&startTime=75"},
        {"https://www.tiktok.com/player/v1/1?autoplay=1", 75, "https://www.tiktok.com/player/v1/1?autoplay=1"},
        {"https://www.youtube.com/embed/abc?autoplay=1", 0.9, "https://www.youtube.com/embed/abc?autoplay=1"},
    };
    for (const Case &each : cases)
        EXPECT_EQ(PlayerWebView::starting(QUrl(each.player), each.from), QString::fromUtf8(each.expected)) << each.player;
}

TEST(PlayerWebView, NavigationPolicy)
{
    for (const char *ok : {"https://a.example/", "http://a.example/", "about:blank", "data:text/html,x", "blob:https://a.example/1"})
        EXPECT_TRUE(PlayerWebView::allowed(QUrl(ok))) << ok;
    for (const char *no : {"mailto:a@b.example", "zoommtg://join", "file:///etc/passwd", "javascript:alert(1)"})
        EXPECT_FALSE(PlayerWebView::allowed(QUrl(no))) << no;
    EXPECT_EQ(PlayerWebView::escaped(QStringLiteral("a&\"<>")), QStringLiteral("a&amp;&quot;&lt;&gt;"));
}

TEST(PlayerWebView, NothingToPlayShowsTheNotice)
{
    test::OwnedHits hits;
    RawHit raw;
    raw.kind = HitKind::video;
    raw.title = QStringLiteral("Nothing");
    Hit &hit = hits.add(raw, {{"youtube", 1}});
    PlayerWebView player(true);
    Played played;
    played.follow(player);
    QSignalSpy shown(&player, &PlayerWebView::sourceShown);
    player.play(&hit, 0);
    ASSERT_TRUE(!shown.isEmpty() || shown.wait(10000));
    ASSERT_EQ(played.sources.size(), 1);
    EXPECT_FALSE(played.sources[0]);
    EXPECT_FALSE(player.source());
}

// A result page that forges every message it can: a made-up media event, posts to the top
// frame with a guessed token, a synthetic message event, and a sub-frame of another site that
// shows YouTube's error box and posts too. Only the browser's own events get through.
TEST(PlayerWebView, ForgedMessagesChangeNothing)
{
    FixtureWeb &web = FixtureWeb::shared();
    const auto html = [](const char *text) {
        return [body = QByteArray(text)](const FixtureWeb::Request &) {
            FixtureWeb::Answer answer;
            answer.body = body;
            answer.contentType = "text/html";
            return answer;
        };
    };
    web.handle("forge.example", "/watch", html(R"(<!doctype html><html><body>
<video id="v" width="320" height="180"></video>
<iframe src="https://evil.example/frame"></iframe>
<script>
const v = document.getElementById('v');
v.dispatchEvent(new Event('playing'));
v.dispatchEvent(new Event('timeupdate'));
window.postMessage({mvToken: 'guess', message: {ev: 'time', t: 99}}, '*');
window.dispatchEvent(new MessageEvent('message', {data: {mvToken: 'guess', message: {ev: 'time', t: 98}}}));
try { window.__mvPost({ev: 'time', t: 97}); } catch (e) {}
try { qt.webChannelTransport.send('{}'); } catch (e) {}
setTimeout(() => { v.src = 'https://forge.example/missing.webm'; }, 300);
</script></body></html>)"));
    web.handle("evil.example", "/frame", html(R"(<!doctype html><html><body>
<div class="ytp-error" style="height:40px">unavailable</div>
<script>
parent.postMessage({mvToken: 'guess', message: {ev: 'blocked', top: true}}, '*');
parent.postMessage({mvToken: 'guess', message: {ev: 'error', top: true}}, '*');
setTimeout(() => { const b = document.createElement('video'); b.src = 'https://evil.example/bad.webm'; document.body.appendChild(b); }, 300);
</script></body></html>)"));

    int blocked = 0;
    PlayerWebView::setBlockedHandler([&blocked](Hit *) { ++blocked; });
    test::OwnedHits hits;
    RawHit raw;
    raw.kind = HitKind::video;
    raw.page = QStringLiteral("https://forge.example/watch");
    raw.full = QStringLiteral("-");
    raw.title = QStringLiteral("Forged");
    Hit &hit = hits.add(raw, {{"youtube", 1}});
    PlayerWebView player(true);
    player.show();
    Played played;
    played.follow(player);
    player.play(&hit, 0);

    // The two genuine failures come after every forgery of their frames.
    ASSERT_TRUE(test::waitFor([&] { return played.named("error").size() >= 2; }, 30000)) << played.events.size();
    PlayerWebView::setBlockedHandler(nullptr);
    QVariantMap fromTop, fromFrame;
    for (const QVariantMap &error : played.named("error"))
        (error.value("top").toBool() ? fromTop : fromFrame) = error;
    EXPECT_EQ(fromTop.value("origin").toString(), QStringLiteral("https://forge.example"));
    EXPECT_EQ(fromFrame.value("origin").toString(), QStringLiteral("https://evil.example"));
    EXPECT_FALSE(fromFrame.value("top").toBool());
    // What came is what the browser itself fired for the two missing files.
    for (const QVariantMap &each : played.events) {
        const QString ev = each.value("ev").toString();
        EXPECT_NE(ev, QStringLiteral("playing")) << QJsonDocument(QJsonObject::fromVariantMap(each)).toJson().toStdString();
        EXPECT_EQ(each.value("t").toDouble(), 0);
        EXPECT_TRUE(each.value("src").toString().endsWith(QStringLiteral("missing.webm"))
                    || each.value("src").toString().endsWith(QStringLiteral("bad.webm")));
    }
    EXPECT_EQ(blocked, 0);
    EXPECT_FALSE(player.focused());
    ASSERT_TRUE(player.source());
    EXPECT_EQ(player.source()->which(), VideoSource::Kind::page);
}

// A result page whose site never answers is given up after the time-out (shortened here), and
// not before it; the page source stays shown.
TEST(PlayerWebView, AResultPageThatNeverAnswersTimesOut)
{
    FixtureWeb &web = FixtureWeb::shared();
    web.handle("stall.example", "/watch", [](const FixtureWeb::Request &) {
        FixtureWeb::Answer answer;
        answer.silent = true;
        return answer;
    });
    test::OwnedHits hits;
    RawHit raw;
    raw.kind = HitKind::video;
    raw.page = QStringLiteral("https://stall.example/watch");
    raw.full = QStringLiteral("-");
    raw.title = QStringLiteral("Stalled");
    Hit &hit = hits.add(raw, {{"youtube", 1}});
    PlayerWebView player(true);
    constexpr int kTimeout = 1500;
    player.setPageTimeout(kTimeout);
    player.show();
    QSignalSpy finished(player.page(), &QWebEnginePage::loadFinished);
    QSignalSpy shown(&player, &PlayerWebView::sourceShown);
    player.play(&hit, 0);
    ASSERT_TRUE(!shown.isEmpty() || shown.wait(10000));
    ASSERT_TRUE(player.source());
    ASSERT_EQ(player.source()->which(), VideoSource::Kind::page);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_GE(clock.elapsed(), kTimeout - 100);
    EXPECT_FALSE(finished.last().at(0).toBool());
    EXPECT_EQ(player.source()->which(), VideoSource::Kind::page);
    EXPECT_EQ(PlayerWebView::kPageTimeoutMs, 60'000);
}

// The player's zoom is off: ⌃-wheel and pinches over it never magnify the page; a plain wheel
// still scrolls it.
TEST(PlayerWebView, ZoomIsOff)
{
    const QPointF at(10, 10);
    const auto wheel = [&at](Qt::KeyboardModifiers modifiers) {
        return QWheelEvent(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    };
    const auto pinch = [&at](Qt::NativeGestureType type) {
        return QNativeGestureEvent(type, QPointingDevice::primaryPointingDevice(), 2, at, at, at, 0.2, QPointF());
    };
    EXPECT_TRUE(PlayerWebView::magnifies(wheel(Qt::ControlModifier)));
    EXPECT_TRUE(PlayerWebView::magnifies(wheel(Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_FALSE(PlayerWebView::magnifies(wheel(Qt::NoModifier)));
    EXPECT_FALSE(PlayerWebView::magnifies(wheel(Qt::ShiftModifier)));
    EXPECT_TRUE(PlayerWebView::magnifies(pinch(Qt::ZoomNativeGesture)));
    EXPECT_TRUE(PlayerWebView::magnifies(pinch(Qt::SmartZoomNativeGesture)));
    EXPECT_FALSE(PlayerWebView::magnifies(pinch(Qt::SwipeNativeGesture)));

    // Sent to the surface the engine draws into, a ⌃-wheel leaves the page at its size.
    FixtureWeb &web = FixtureWeb::shared();
    web.handle("zoom.example", "/watch", [](const FixtureWeb::Request &) {
        FixtureWeb::Answer answer;
        answer.body = "<!doctype html><html><body style=\"height:3000px\">page</body></html>";
        answer.contentType = "text/html";
        return answer;
    });
    test::OwnedHits hits;
    RawHit raw;
    raw.kind = HitKind::video;
    raw.page = QStringLiteral("https://zoom.example/watch");
    raw.full = QStringLiteral("-");
    raw.title = QStringLiteral("Zoomed");
    Hit &hit = hits.add(raw, {{"youtube", 1}});
    PlayerWebView player(true);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    QSignalSpy finished(player.page(), &QWebEnginePage::loadFinished);
    player.play(&hit, 0);
    ASSERT_TRUE(finished.wait(20000));
    QWidget *surface = player.focusProxy() ? player.focusProxy() : &player;
    for (int n = 0; n < 3; ++n) {
        QWheelEvent event = wheel(Qt::ControlModifier);
        QApplication::sendEvent(surface, &event);
    }
    // One round trip to the page, so that a zoom would have landed.
    bool answered = false;
    player.page()->runJavaScript(QStringLiteral("1"), [&answered](const QVariant &) { answered = true; });
    ASSERT_TRUE(test::waitFor([&] { return answered; }, 10000));
    EXPECT_DOUBLE_EQ(player.page()->zoomFactor(), 1.0);
}

TEST_F(PlayingClip, StoppedPlayerHearsNothing)
{
    playUntilPlaying();
    const QVariantMap media = player.media();
    player.stop();
    EXPECT_EQ(player.hit(), nullptr);
    EXPECT_FALSE(player.onEvent);
    player.receive(QVariantMap{{"ev", "time"}, {"t", 55}});
    EXPECT_EQ(player.media(), media);
}

TEST_F(PlayingClip, KilledRendererReplaysOnce)
{
    playUntilPlaying();

    const auto kill = [&] {
        const qint64 pid = player.page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), SIGKILL);
    };
    kill();
    ASSERT_TRUE(test::waitFor([&] { return played.named("playing").size() >= 2; }, 30000));
    EXPECT_EQ(player.hit(), &hit);
    EXPECT_EQ(played.sources.size(), 4); // the list again, from its first source

    kill();
    ASSERT_TRUE(test::waitFor([&] { return appLog().contains(QStringLiteral("player: Waves 1 crashed its page again; not restarted")); }, 30000));
    EXPECT_EQ(played.sources.size(), 4);
}

} // namespace

