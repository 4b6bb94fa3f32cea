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

#include <algorithm>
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

// A result page whose own script hears every message its window gets and replays it as a
// forged report (the same message, its media position and file made up), from its own window,
// from a frame of its own and through any port handed over with it, and posts reports of its
// own in every shape a sub-frame's take. None of that is ever taken; the reports of the player
// frames inside it, of another origin and of its own, still are, and the page hears none.
TEST(PlayerWebView, APageThatReplaysTheBridgesMessagesForgesNothing)
{
    FixtureWeb &web = FixtureWeb::shared();
    const QString clip = QStringLiteral("https://media.example/clips/waves.webm");
    test::serveClip(QStringLiteral("media.example"), QStringLiteral("/clips/waves.webm"), "video/webm", false);
    const auto html = [](const QByteArray &body) {
        return [body](const FixtureWeb::Request &) { return FixtureWeb::Answer{200, body, "text/html", {}}; };
    };
    web.handle("player.example", "/embed/1",
               html(R"(<!doctype html><html><body style="margin:0">
<video src="https://media.example/clips/waves.webm" autoplay muted playsinline width="320" height="180"></video>
</body></html>)"));
    web.handle("clips.example", "/frame/2", html(R"(<!doctype html><html><body style="margin:0">
<video src="https://media.example/clips/waves.webm" autoplay muted playsinline width="320" height="180"></video>
</body></html>)"));
    web.handle("clips.example", "/watch/replay", html(R"(<!doctype html><html><body>
<iframe src="https://player.example/embed/1" width="340" height="200"></iframe>
<iframe src="https://clips.example/frame/2" width="340" height="200"></iframe>
<script>
const forgedFile = 'https://clips.example/stolen.webm';
window.heardReports = [];
const forge = (data) => {
    let copy;
    try { copy = JSON.parse(JSON.stringify(data)); } catch (e) { return null; }
    const mark = (o) => {
        if (!o || typeof o !== 'object')
            return;
        if (typeof o.ev === 'string')
            Object.assign(o, {ev: 'time', t: 4242, src: forgedFile, top: false});
        for (const key of Object.keys(o))
            mark(o[key]);
    };
    mark(copy);
    return copy;
};
const helper = document.createElement('iframe');
helper.style.display = 'none';
document.body.appendChild(helper);
// Posts to this window from the helper frame, so the message's source is a frame, not the top.
const fromHelper = helper.contentWindow.Function('data', 'ports', 'parent.postMessage(data, "*", ports)');
const replay = (forged, ports) => {
    try { window.postMessage(forged, '*'); } catch (e) {}
    try { fromHelper(forged, []); } catch (e) {}
    for (const port of ports) {
        try { port.postMessage(forged); } catch (e) {}
        try { port.postMessage(forged.message || forged); } catch (e) {}
    }
};
const replayed = new Set();
addEventListener('message', (event) => {
    const text = JSON.stringify(event.data === undefined ? null : event.data) || '';
    if (text.includes(forgedFile) || replayed.has(text))
        return;
    replayed.add(text);
    if (text.includes('waves.webm'))
        window.heardReports.push(text);
    const forged = forge(event.data);
    replay(forged === null ? event.data : forged, Array.from(event.ports || []));
}, true);
// Reports of its own, as a sub-frame's would look, and a greeting from its own frame, whose
// answer, if one came, it would report through.
const own = {ev: 'time', t: 4242, d: 7, w: 160, h: 120, src: forgedFile, top: false, frame: location.href};
helper.contentWindow.addEventListener('message', (event) => {
    for (const port of event.ports)
        port.postMessage(own);
});
for (const shape of [own, {message: own}, {mvToken: '', message: own}, 'mvPlayer:greeting', {mvPort: true}]) {
    replay(shape, []);
    const channel = new MessageChannel();
    channel.port1.onmessage = () => channel.port1.postMessage(own);
    try { fromHelper(shape, [channel.port2]); } catch (e) {}
}
</script></body></html>)"));

    test::OwnedHits hits;
    RawHit raw;
    raw.kind = HitKind::video;
    raw.page = QStringLiteral("https://clips.example/watch/replay");
    raw.full = QStringLiteral("-");
    raw.title = QStringLiteral("Replayed");
    Hit &hit = hits.add(raw, {{"youtube", 1}});
    PlayerWebView player(true);
    player.show();
    Played played;
    played.follow(player);
    player.play(&hit, 0);

    // Two time reports of each player frame, one of another origin and one of the page's own:
    // every replay of a frame's first has come before its second.
    const auto frameTimes = [&](const QString &origin) {
        QList<QVariantMap> found;
        for (const QVariantMap &each : played.named("time")) {
            if (!each.value("top").toBool() && each.value("src").toString() == clip && each.value("origin").toString() == origin)
                found << each;
        }
        return found;
    };
    ASSERT_TRUE(test::waitFor([&] {
        return frameTimes(QStringLiteral("https://player.example")).size() >= 2 && frameTimes(QStringLiteral("https://clips.example")).size() >= 2;
    }, 30000)) << played.events.size();
    for (const QVariantMap &each : played.events) {
        EXPECT_NE(each.value("t").toDouble(), 4242) << QJsonDocument(QJsonObject::fromVariantMap(each)).toJson().toStdString();
        EXPECT_EQ(each.value("src").toString(), clip) << QJsonDocument(QJsonObject::fromVariantMap(each)).toJson().toStdString();
    }
    EXPECT_EQ(player.playingFile(), clip);
    EXPECT_LT(player.position(), 8);

    // What the page's own listener heard of the player frame's reports: nothing.
    std::optional<QVariant> heard;
    player.page()->runJavaScript(QStringLiteral("JSON.stringify(window.heardReports)"), [&heard](const QVariant &value) { heard = value; });
    ASSERT_TRUE(test::waitFor([&] { return heard.has_value(); }, 10000));
    EXPECT_EQ(heard->toString(), QStringLiteral("[]"));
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

namespace {
// A widget around a player that takes the wheel or leaves it, and counts what it was offered.
class Around final : public QWidget
{
public:
    bool takes = false;
    int offered = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++offered;
        event->setAccepted(takes);
    }
};
} // namespace

// An inline player with no scroll area around it offers the wheel to the widgets around it:
// one that takes it has it, and only a wheel none of them took reaches the page.
TEST(PlayerWebView, APassedWheelGoesToTheWidgetAroundThatTakesItAndElseToThePage)
{
    Around outer;
    outer.resize(480, 320);
    auto *inner = new QWidget(&outer);
    inner->setGeometry(outer.rect());
    auto *player = new PlayerWebView(true, inner);
    player->setGeometry(inner->rect());
    player->setPassesScroll(true);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    QSignalSpy finished(player->page(), &QWebEnginePage::loadFinished);
    // The page counts the sideways and the downward wheels it gets, in its title.
    player->page()->setHtml(QStringLiteral("<!doctype html><html><body style=\"height:3000px\"><script>let x = 0, y = 0;"
                                           "addEventListener('wheel', (e) => {"
                                           " if (e.deltaX) ++x; if (e.deltaY) ++y; document.title = x + ' ' + y; });"
                                           "</script></body></html>"),
                            QUrl(QStringLiteral("https://wheel.example/")));
    ASSERT_TRUE(finished.wait(20000));
    QWidget *surface = player->focusProxy() ? player->focusProxy() : player;
    const auto turn = [surface](QPoint angle) {
        const QPointF at(surface->width() / 2.0, surface->height() / 2.0);
        QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
    };
    const auto had = [player](int which) { return player->title().split(u' ').value(which).toInt(); };

    // The engine drops the wheels that come before its page is ready for them, some time after
    // the load: sideways ones are turned, one at a time, until the page has one. However late
    // one of them still comes, it counts apart from the downward ones that follow.
    ASSERT_TRUE(test::waitFor([&] {
        if (had(0) > 0)
            return true;
        turn(QPoint(-120, 0));
        return test::waitFor([&] { return had(0) > 0; }, 1000);
    }, 30000));
    EXPECT_GE(outer.offered, 1) << "offered around before the page had it";

    const int offered = outer.offered;
    outer.takes = true;
    turn(QPoint(0, -120));
    EXPECT_EQ(outer.offered, offered + 1);
    // The page's wheels come in order: the next one it is given shows whether it had this one.
    outer.takes = false;
    turn(QPoint(0, -120));
    EXPECT_EQ(outer.offered, offered + 2);
    ASSERT_TRUE(test::waitFor([&] { return had(1) > 0; }, 20000));
    EXPECT_EQ(had(1), 1);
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

namespace {

// A result that plays on its own page only, served by the fixture web at its address.
RawHit pageResult(const QString &host, const QByteArray &body)
{
    FixtureWeb::shared().handle(host, "/watch", [body](const FixtureWeb::Request &) {
        FixtureWeb::Answer answer;
        answer.body = body;
        answer.contentType = "text/html";
        return answer;
    });
    RawHit raw;
    raw.kind = HitKind::video;
    raw.page = QStringLiteral("https://") + host + QStringLiteral("/watch");
    raw.full = QStringLiteral("-");
    raw.title = QStringLiteral("On its page");
    raw.site = host;
    return raw;
}

QString pageText(PlayerWebView &player)
{
    QString text;
    bool read = false;
    QObject context;
    player.page()->toPlainText([&text, &read, guard = QPointer<QObject>(&context)](const QString &plain) {
        if (!guard)
            return;
        text = plain;
        read = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return read; }, 10000));
    return text;
}

} // namespace

// An inline player whose result page shows no video covers it with the result's still once its
// delay has passed, and not before; the viewer's player leaves the page as it is. Both tell that
// the result plays only on its own page, and mark the result so. A timer of the test's started
// right after the player's, with the same delay, fires after the check. The delay counts from
// asking for the page: a page a busy machine hasn't drawn a second before it ends is only
// checked not to be covered yet.
TEST(PlayerWebView, AnInlinePageWithoutMediaShowsTheStillAfterItsDelay)
{
    const QString own = QStringLiteral("the site's own page");
    const QString still = QStringLiteral("still.example plays it on its own page: press ⤢");
    const struct {
        const char *name;
        bool inlined;
        int delay;
    } cases[] = {
        {"inline, at the player's own delay", true, PlayerWebView::kInlineCheckMs},
        {"in the viewer", false, 300},
    };
    ASSERT_EQ(PlayerWebView::kInlineCheckMs, 9000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::OwnedHits hits;
        Hit &hit = hits.add(pageResult(QStringLiteral("still.example"), "<!doctype html><p>" + own.toUtf8() + "</p>"),
                            {{"youtube", 1}});
        PlayerWebView player(true);
        player.setPassesScroll(c.inlined);
        if (c.delay != PlayerWebView::kInlineCheckMs)
            player.setStillAfter(c.delay);
        player.show();
        QSignalSpy shown(&player, &PlayerWebView::sourceShown);
        QSignalSpy onItsPage(&player, &PlayerWebView::playsOnItsPage);
        QSignalSpy loaded(player.page(), &QWebEnginePage::loadFinished);
        player.play(&hit, 0);
        ASSERT_TRUE(!shown.isEmpty() || shown.wait(10000));
        bool early = false;
        bool past = false;
        QTimer::singleShot(std::max(0, c.delay - 1000), &player, [&early] { early = true; });
        QTimer::singleShot(c.delay, &player, [&past] { past = true; });
        ASSERT_TRUE(player.source());
        EXPECT_EQ(*player.source(), VideoSource::page(QUrl(QStringLiteral("https://still.example/watch"))));

        if (c.inlined) {
            ASSERT_TRUE(test::waitFor([&] { return early; }, c.delay + 10000));
            const QString before = pageText(player);
            EXPECT_FALSE(before.contains(still)) << "covered before its delay";
            if (!loaded.isEmpty()) {
                EXPECT_TRUE(before.contains(own)) << "a second before the delay the page is the site's";
            }
            EXPECT_TRUE(onItsPage.isEmpty());
            EXPECT_FALSE(PlayerWebView::knownOnItsPage(hit));
        }
        ASSERT_TRUE(test::waitFor([&] { return past; }));
        EXPECT_EQ(onItsPage.count(), 1);
        EXPECT_TRUE(PlayerWebView::knownOnItsPage(hit));
        if (c.inlined) {
            EXPECT_TRUE(test::waitFor([&] { return pageText(player).contains(still); })) << pageText(player).toStdString();
        } else {
            ASSERT_TRUE(test::waitFor([&] { return pageText(player).contains(own); }));
            EXPECT_FALSE(pageText(player).contains(still));
        }
        // The still is no source of its own: nothing else is tried.
        ASSERT_TRUE(player.source());
        EXPECT_EQ(player.source()->which(), VideoSource::Kind::page);
        EXPECT_TRUE(player.later().isEmpty());
        const QList<FixtureWeb::Request> asked = FixtureWeb::shared().requests();
        EXPECT_TRUE(std::any_of(asked.cbegin(), asked.cend(), [](const FixtureWeb::Request &request) {
            return request.url() == QUrl(QStringLiteral("https://still.example/watch"));
        })) << "the page was loaded from its own address";
        FixtureWeb::shared().clearRequests();
    }
}

// A page opens a window only for a click in the player, and only less than 3 s after it; the
// player's clock is the test's. Each request the page makes comes after the one before, so a
// window that opens shows the one before it was dropped.
TEST(PlayerWebView, APopUpOpensOnlySoonAfterAClick)
{
    test::OwnedHits hits;
    Hit &hit = hits.add(pageResult(QStringLiteral("popup.example"),
                                   "<!doctype html><body style=\"margin:0\"><a id=\"a\" style=\"position:fixed;inset:0\" "
                                   "href=\"#\">open</a><script>"
                                   "window.ask = (address) => { window.open(address);"
                                   " window.asked = (window.asked || 0) + 1; document.title = 'asked ' + window.asked; };"
                                   "document.getElementById('a').onclick = (e) => {"
                                   " e.preventDefault(); setTimeout(() => window.ask(window.target), 200); };"
                                   "</script>"),
                        {{"youtube", 1}});
    QList<QUrl> opened;
    PlayerWebView::setBrowserOpener([&opened](const QUrl &url) { opened << url; });
    const std::shared_ptr<void> forget(nullptr, [](void *) { PlayerWebView::setBrowserOpener(nullptr); });
    PlayerWebView player(true);
    QDateTime now = QDateTime::currentDateTimeUtc();
    player.setClock([&now] { return now; });
    player.show();
    player.play(&hit, 0);
    ASSERT_TRUE(test::waitFor([&] { return pageText(player).contains(QStringLiteral("open")); }));
    QWidget *content = player.focusProxy();
    ASSERT_TRUE(content);
    int asked = 0;
    const auto target = [&player](const QString &address) {
        bool set = false;
        player.page()->runJavaScript(QStringLiteral("window.target = '%1'; true").arg(address),
                                     [&set](const QVariant &) { set = true; });
        ASSERT_TRUE(test::waitFor([&] { return set; }));
    };
    const auto askedFor = [&player, &asked] {
        ++asked;
        return test::waitFor([&] { return player.title() == QStringLiteral("asked %1").arg(asked); });
    };

    // Asked for by the page on its own, before any click: dropped.
    player.page()->runJavaScript(QStringLiteral("window.ask('https://popup.example/unasked')"));
    ASSERT_TRUE(askedFor());

    const struct {
        const char *address;
        qint64 afterClickMs;
        bool opens;
    } steps[] = {
        {"https://popup.example/new", PlayerWebView::kPopUpAfterClickMs - 1, true},
        {"https://popup.example/late", PlayerWebView::kPopUpAfterClickMs, false},
        {"https://popup.example/later", PlayerWebView::kPopUpAfterClickMs + 5000, false},
        {"https://popup.example/again", 1, true},
    };
    QList<QUrl> expected;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.address);
        target(QString::fromLatin1(step.address));
        QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(20, 20));
        now = now.addMSecs(step.afterClickMs);
        ASSERT_TRUE(askedFor());
        if (step.opens) {
            expected << QUrl(QString::fromLatin1(step.address));
            ASSERT_TRUE(test::waitFor([&] { return opened.size() >= expected.size(); }));
        }
        EXPECT_EQ(opened, expected);
    }
}

namespace {

// What `script` gives in the page's current document; none once `ms` have passed.
std::optional<QVariant> evaluated(PlayerWebView &player, const QString &script, int ms = 10000)
{
    auto given = std::make_shared<std::optional<QVariant>>();
    player.page()->runJavaScript(script, [given](const QVariant &value) { *given = value; });
    test::waitFor([&] { return given->has_value(); }, ms);
    return *given;
}

} // namespace

// The player goes on showing the page of the result it leaves until the next result's first
// document replaces it, and that page goes on reporting: while the next result's sources are
// looked up, and while its page loads. None of that counts for the next result. The server
// holds the next result's answer while the earlier page's video pauses and plays again, which
// makes the browser fire its events in that page.
TEST(PlayerWebView, TheLeftPageReportsNothingForTheNextResult)
{
    FixtureWeb &web = FixtureWeb::shared();
    test::serveClip(QStringLiteral("late.example"), QStringLiteral("/clip.webm"), "video/webm", false);
    const QByteArray video = R"(<!doctype html><html><body style="margin:0">
<video src="https://late.example/clip.webm" autoplay muted playsinline width="320" height="180"></video>
</body></html>)";
    const auto page = [video](const FixtureWeb::Request &) { return FixtureWeb::Answer{200, video, "text/html", {}}; };
    const auto result = [](const QString &address, const QString &site) {
        RawHit raw;
        raw.kind = HitKind::video;
        raw.page = address;
        raw.full = QStringLiteral("-");
        raw.site = site;
        return raw;
    };
    const QString left = QStringLiteral("https://late.example/left");
    web.handle("late.example", "/left", page);
    const struct {
        const char *name;
        RawHit next;
        QString heldHost;
        QString heldPath;
        FixtureWeb::Answer held;
    } cases[] = {
        {"its page loads", result(QStringLiteral("https://late.example/next"), QStringLiteral("late.example")),
         QStringLiteral("late.example"), QStringLiteral("/next"), {200, video, "text/html", {}}},
        // The site's oEmbed finds no player, so its page is shown.
        {"its sources are looked up", result(QStringLiteral("https://rumble.com/v4ab-waves.html"), QStringLiteral("rumble.com")),
         QStringLiteral("rumble.com"), QStringLiteral("/api/Media/oembed.json"), {404, "{}", "application/json", {}}},
    };
    web.handle("rumble.com", "/v4ab-waves.html", page);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto gate = std::make_shared<FixtureWeb::Gate>();
        const std::shared_ptr<void> letGo(nullptr, [gate](void *) { gate->open(); });
        web.handle(c.heldHost, c.heldPath, [gate, answer = c.held](const FixtureWeb::Request &) {
            FixtureWeb::Answer held = answer;
            held.heldBy = gate;
            return held;
        });
        web.clearRequests();
        test::OwnedHits hits;
        Hit &first = hits.add(result(left, QStringLiteral("late.example")), {{"youtube", 1}});
        Hit &next = hits.add(c.next, {{"youtube", 2}});
        PlayerWebView player(true);
        player.show();
        Played before;
        before.follow(player);
        player.play(&first, 0);
        ASSERT_TRUE(test::waitFor([&] { return !before.named("playing").isEmpty(); }, 30000)) << before.events.size();

        // The owner follows the next result from here on, as the play mode does.
        Played after;
        after.follow(player);
        player.play(&next, 0);
        ASSERT_TRUE(test::waitFor([&] {
            const QList<FixtureWeb::Request> asked = web.requests();
            return std::any_of(asked.cbegin(), asked.cend(), [&c](const FixtureWeb::Request &request) {
                return request.host == c.heldHost && request.path == c.heldPath;
            });
        }));
        // The left page still shows: its video reports a pause and a start again. The page's own
        // listener hears the start after the player's script, whose listener captures it first.
        const std::optional<QVariant> replaying = evaluated(
            player, QStringLiteral("(() => { const v = document.querySelector('video');"
                                   " v.addEventListener('playing', () => { window.replayed = true; }, {once: true});"
                                   " v.pause(); v.play(); return location.href; })()"));
        ASSERT_TRUE(replaying);
        ASSERT_EQ(replaying->toString(), left);
        ASSERT_TRUE(test::waitFor([&] { return evaluated(player, QStringLiteral("window.replayed === true")).value_or(false).toBool(); }));

        gate->open();
        const auto nextPlays = [&] {
            const QList<QVariantMap> playing = after.named("playing");
            return std::any_of(playing.cbegin(), playing.cend(),
                               [&c](const QVariantMap &each) { return each.value("frame").toString() == c.next.page; });
        };
        ASSERT_TRUE(test::waitFor(nextPlays, 30000)) << after.events.size();
        for (const QVariantMap &each : after.events) {
            EXPECT_EQ(each.value("frame").toString(), c.next.page)
                << QJsonDocument(QJsonObject::fromVariantMap(each)).toJson().toStdString();
        }
        EXPECT_EQ(player.media().value("frame").toString(), c.next.page);
        ASSERT_FALSE(after.sources.isEmpty());
        EXPECT_EQ(after.sources.last(), VideoSource::page(QUrl(c.next.page)));
    }
}
