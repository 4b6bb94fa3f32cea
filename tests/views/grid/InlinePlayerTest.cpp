#include "views/grid/InlinePlayer.h"

#include "engines/Engines.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "support/EngineTesting.h"
#include "support/Grabs.h"
#include "support/OwnedHits.h"
#include "video/PlayerWebView.h"
#include "video/VideoTesting.h"
#include "views/grid/InlineButtons.h"
#include "views/grid/ResultsGrid.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/Brand.h"
#include "views/look/LocalVideoView.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

TEST(InlinePlayer, SecondStartStopsTheFirst)
{
    test::OwnedHits hits;
    Hit &one = hits.add(test::clipResult(1), {{"pexels", 1}});
    Hit &two = hits.add(test::clipResult(2), {{"pexels", 1}});
    QWidget holder;
    InlinePlayer &shared = InlinePlayer::shared();
    PlayerWebView *first = shared.start(&one, &holder);
    EXPECT_EQ(first->hit(), &one);
    EXPECT_TRUE(first->passesScroll());
    PlayerWebView *second = shared.start(&two, &holder);
    EXPECT_EQ(first->hit(), nullptr);
    EXPECT_EQ(shared.player(), second);
    EXPECT_EQ(second->hit(), &two);

    // The older one going leaves the newer one playing; the newer one going clears it.
    shared.dismantle(first);
    EXPECT_EQ(shared.player(), second);
    EXPECT_EQ(second->hit(), &two);
    shared.dismantle(second);
    EXPECT_EQ(shared.player(), nullptr);
}

TEST(InlinePlayer, TheTileSaysItIsLoadingUntilThePlayerShowsSomething)
{
    test::serveClip();
    test::OwnedHits hits;
    Hit &clip = hits.add(test::clipResult(1), {{"pexels", 1}});
    QWidget holder;
    holder.resize(320, 200);
    auto *view = new InlineVideoView(&clip, &holder);
    view->setGeometry(holder.rect());
    // At once, not after the sources are gathered: no black box without a word.
    EXPECT_TRUE(view->loading()->isVisibleTo(view));
    EXPECT_TRUE(view->rect().contains(view->loading()->geometry()));
    holder.show();
    ASSERT_TRUE(test::waitFor([&] { return view->player()->position() > 0; }, 30000));
    EXPECT_FALSE(view->loading()->isVisibleTo(view));
}

struct Grid {
    explicit Grid(QSize size = {1000, 600})
        : grid(SearchModel::shared())
    {
        grid.resize(size);
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    ResultsGrid grid;
};

// Where the playing video lies in the grid's viewport, the part a header covers included.
QRect placeOf(const ResultsGrid &grid, const QWidget &video)
{
    return {video.mapTo(grid.viewport(), QPoint()), video.size()};
}

// A finished search of the Videos mode: the results in one section under its header. No
// engine runs; the results are the test's own. The mode and the engines switched off are
// settings the tests after it in the same process would meet: they come back as they were.
struct VideoSearch {
    explicit VideoSearch(const QList<RawHit> &raws);
    ~VideoSearch();
    VideoSearch(const VideoSearch &) = delete;
    VideoSearch &operator=(const VideoSearch &) = delete;

    SearchModel &model = SearchModel::shared();
    const QString mode = model.mode();
    const QSet<QString> off = model.off();
};

VideoSearch::VideoSearch(const QList<RawHit> &raws)
{
    QSet<QString> every;
    for (const EngineInfo &row : Engines::all())
        every.insert(row.key);
    model.setOff(every);
    model.setModeQuietly(QStringLiteral("videos"));
    Query query = test::wordsQuery(QStringLiteral("glacier lagoon"));
    query.videos = true;
    model.begin(query, true);
    model.add(QStringLiteral("bookmarks"), raws);
    model.rebuild();
}

VideoSearch::~VideoSearch()
{
    model.setModeQuietly(mode);
    model.setOff(off);
}

// Clicking a video tile plays it over the tile; the wheel over it scrolls the grid; a second
// tile stops the first; 
// the expand button opens the viewer at the second the tile had reached.
TEST(InlinePlayer, PlaysOverTheTileAndHandsOverToTheViewer)
{
    test::serveClip();
    QList<RawHit> raws;
    for (int n = 1; n <= 3; ++n)
        raws << test::clipResult(n);
    raws << test::pictures(40, 10);
    SearchModel &model = test::showing(raws);
    Grid shown;
    ResultsGrid &grid = shown.grid;
    QList<Hit *> videos;
    for (Hit *hit : model.flat()) {
        if (hit->kind == HitKind::video)
            videos << hit;
    }
    ASSERT_GE(videos.size(), 2);
    Hit *first = videos[0];
    Hit *second = videos[1];
    grid.scrollToHit(first->id());

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(first->id()).center());
    ASSERT_TRUE(test::waitFor([&] { return grid.inlineView() != nullptr; }, 5000));
    auto *view = qobject_cast<InlineVideoView *>(grid.inlineView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->id(), first->id());
    EXPECT_TRUE(grid.tileRect(first->id()).contains(placeOf(grid, *view)));
    // The grid may let the first player go once a second tile plays.
    QPointer<PlayerWebView> player = view->player();
    ASSERT_TRUE(test::waitFor([&] { return player->position() > 0; }, 30000));

    // The wheel over the player scrolls the grid, and the player moves with its tile.
    QWidget *surface = player->focusProxy() ? player->focusProxy() : player;
    const int before = grid.verticalScrollBar()->value();
    const QPoint inside(surface->width() / 2, surface->height() / 2);
    QWheelEvent wheel(inside, surface->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &wheel);
    EXPECT_GT(grid.verticalScrollBar()->value(), before);
    ASSERT_TRUE(test::waitFor([&] { return grid.inlineView() && placeOf(grid, *grid.inlineView()).top() < grid.tileRect(first->id()).bottom(); }));
    grid.scrollToHit(first->id());

    // A second tile stops the first.
    grid.scrollToHit(second->id());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(second->id()).center());
    ASSERT_TRUE(test::waitFor([&] { return grid.inlineView() && grid.inlineView() != view; }, 5000));
    EXPECT_TRUE(!player || player->hit() == nullptr);
    auto *next = qobject_cast<InlineVideoView *>(grid.inlineView());
    ASSERT_TRUE(next);
    PlayerWebView *playing = next->player();
    ASSERT_TRUE(test::waitFor([&] { return playing->position() >= 1; }, 30000));

    // The expand button over the player opens the viewer where the tile had got to.
    QWidget *buttons = nullptr;
    for (QWidget *child : next->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != playing && child != next->loading())
            buttons = child;
    }
    ASSERT_TRUE(buttons);
    const double reached = playing->position();
    QTest::mouseClick(buttons, Qt::LeftButton, {}, QPoint(10, buttons->height() / 2));
    EXPECT_EQ(model.viewing(), second);
    EXPECT_EQ(model.viewingFrom(), reached);
    EXPECT_FALSE(model.inlinePlaying());
    EXPECT_TRUE(test::waitFor([&] { return grid.inlineView() == nullptr; }));
    EXPECT_EQ(InlinePlayer::shared().player(), nullptr);
    model.view(nullptr);
}

// The header of the section stays over the tiles that scroll under it, a playing one
// included: of a video playing in a tile wheeled half under the header, only the part below
// the header shows, and the header is drawn whole over the rest.
TEST(InlinePlayer, APinnedHeaderStaysOverAPlayerScrolledUnderIt)
{
    test::serveClip();
    QList<RawHit> raws;
    for (int n = 1; n <= 7; ++n) {
        RawHit raw = test::video(n);
        const RawHit clip = test::clipResult(n);
        raw.page = clip.page;
        raw.full = clip.full;
        raws << raw;
    }
    VideoSearch search(raws);
    SearchModel &model = search.model;
    Grid shown({900, 480});
    ResultsGrid &grid = shown.grid;
    ASSERT_TRUE(grid.header(0).has_value());
    Hit *first = model.flat().value(0);
    ASSERT_TRUE(first);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(first->id()).center());
    ASSERT_TRUE(test::waitFor([&] { return grid.inlineView() != nullptr; }, 5000));
    auto *view = qobject_cast<InlineVideoView *>(grid.inlineView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(test::waitFor([&] { return view->player()->position() > 0; }, 30000));

    // Down until the header covers the top third of the player.
    const QRect before = placeOf(grid, *view);
    const int headerHeight = grid.headerRect(0).height();
    grid.verticalScrollBar()->setValue(before.top() + before.height() / 3 - headerHeight);
    const QRect header = grid.headerRect(0);
    ASSERT_EQ(header.top(), 0) << "pinned";
    ASSERT_TRUE(test::waitFor([&] { return placeOf(grid, *view).top() < header.bottom(); }));
    const QRect player = placeOf(grid, *view);
    ASSERT_GT(player.bottom(), header.bottom() + 20);

    const auto inShot = [&grid](const QImage &shot, const QRect &rect) {
        const double ratio = shot.devicePixelRatio();
        const QRect inGrid(grid.viewport()->mapTo(&grid, rect.topLeft()), rect.size());
        return QRect((QPointF(inGrid.topLeft()) * ratio).toPoint(), (QSizeF(inGrid.size()) * ratio).toSize());
    };
    // Below the header the video plays on: the fixture's colour bars show there once the
    // player has drawn its new place.
    QImage shot;
    const auto playsBelow = [&] {
        shot = grid.grab().toImage();
        const QRect under = inShot(shot, QRect(player.left(), header.bottom() + 1, player.width(), 20));
        int coloured = 0;
        for (int y = under.top(); y <= under.bottom(); ++y) {
            for (int x = under.left(); x <= under.right(); ++x)
                coloured += shot.pixelColor(x, y).hsvSaturation() > 100 ? 1 : 0;
        }
        return coloured > under.width() * under.height() / 5;
    };
    ASSERT_TRUE(test::waitFor(playsBelow, 10000));
    // Over the player's columns the header's ground, but for its title's letters; the last row
    // is the header's edge line.
    const QRect over = inShot(shot, QRect(player.left(), header.top(), player.width(), header.height() - 1));
    const int ground = test::pixelsOf(shot, Brand::Look::ink(), over, 10);
    EXPECT_GT(ground, over.width() * over.height() * 8 / 10) << ground << " of " << over.width() * over.height();
    EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("inline-player-under-header.png")));
}

// A video file of this machine playing in its tile carries the same two buttons, in a window
// of their own above the local player's: "Open it big…" opens the viewer, "Stop" stops it.
TEST(InlinePlayer, ALocalVideoPlayingInItsTileHasTheOpenBigAndStopButtons)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.webm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MVI_FIXTURES_DIR "/video/clip.webm"), path));
    RawHit raw = test::clipResult(1);
    raw.full = QUrl::fromLocalFile(path).toString();
    raw.page.clear();
    raw.title = QStringLiteral("clip.webm");
    SearchModel &model = test::showing({raw}, QStringLiteral("bookmarks"));
    Grid shown;
    ResultsGrid &grid = shown.grid;
    Hit *video = model.flat().value(0);
    ASSERT_TRUE(video);
    ASSERT_EQ(video->kind, HitKind::video);

    for (const bool expand : {false, true}) {
        model.setInlinePlaying(video->id());
        ASSERT_TRUE(test::waitFor([&] { return qobject_cast<LocalVideoView *>(grid.inlineView()) != nullptr; }, 5000));
        auto *local = qobject_cast<LocalVideoView *>(grid.inlineView());
        auto *buttons = local->findChild<InlineButtons *>();
        ASSERT_TRUE(buttons);
        EXPECT_TRUE(buttons->isVisible());
        EXPECT_TRUE(buttons->testAttribute(Qt::WA_NativeWindow));
        // Over the top-right corner of the playing area, 6 points in (to the pixel).
        EXPECT_NEAR(local->width() - (buttons->geometry().right() + 1), 6, 1);
        EXPECT_EQ(buttons->geometry().top(), 6);
        const QPoint target = expand ? QPoint(10, buttons->height() / 2) : QPoint(buttons->width() - 10, buttons->height() / 2);
        QTest::mouseClick(buttons, Qt::LeftButton, {}, target);
        EXPECT_FALSE(model.inlinePlaying());
        EXPECT_EQ(model.viewing(), expand ? video : nullptr);
        EXPECT_TRUE(test::waitFor([&] { return grid.inlineView() == nullptr; }));
        model.view(nullptr);
    }
}

// The × of a tile's player stops it and does nothing more: the click ends at the ×, so the
// grid under it takes no press, no click and no drag, and the picks and the selection stay as
// the click that started the player left them. The hand may move between press and release,
// even as far as a drag would begin.
TEST(InlinePlayer, TheStopButtonOnlyStops)
{
    test::serveClip();
    SearchModel &model = test::showing({test::clipResult(1), test::clipResult(2), test::clipResult(3)});
    Grid shown;
    ResultsGrid &grid = shown.grid;
    int dragged = 0;
    grid.setDragItem([&dragged](Hit &) {
        ++dragged;
        return new QMimeData;
    });
    Hit *video = model.flat().value(1);
    ASSERT_TRUE(video);
    for (const int moved : {0, 2, QApplication::startDragDistance() + 4}) {
        SCOPED_TRACE(moved);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(video->id()).center());
        ASSERT_TRUE(test::waitFor([&] { return qobject_cast<InlineVideoView *>(grid.inlineView()) != nullptr; }, 5000));
        auto *buttons = grid.inlineView()->findChild<InlineButtons *>();
        ASSERT_TRUE(buttons);
        const QSet<int> picked = model.picked();
        const std::optional<int> selected = model.selected();
        QSignalSpy picks(&model, &SearchModel::pickedChanged);
        QSignalSpy selection(&model, &SearchModel::selectedChanged);

        const QPoint stop(buttons->width() - 10, buttons->height() / 2);
        QTest::mousePress(buttons, Qt::LeftButton, {}, stop);
        if (moved)
            QTest::mouseMove(buttons, stop + QPoint(-moved, 1));
        QTest::mouseRelease(buttons, Qt::LeftButton, {}, stop + QPoint(-moved, moved ? 1 : 0));
        EXPECT_FALSE(model.inlinePlaying());
        // The grid holds a click for one double-click interval before taking it as single; a
        // timer as long and as precise, started after the release, fires after that.
        QTimer after;
        after.setSingleShot(true);
        after.setTimerType(Qt::PreciseTimer);
        QSignalSpy passed(&after, &QTimer::timeout);
        after.start(QApplication::doubleClickInterval());
        ASSERT_TRUE(passed.wait(QApplication::doubleClickInterval() * 20));
        EXPECT_EQ(picks.count(), 0);
        EXPECT_EQ(selection.count(), 0);
        EXPECT_EQ(model.picked(), picked);
        EXPECT_EQ(model.selected(), selected);
        EXPECT_FALSE(model.inlinePlaying());
        EXPECT_FALSE(model.picking());
        EXPECT_EQ(dragged, 0);
        ASSERT_TRUE(test::waitFor([&] { return grid.inlineView() == nullptr; }));
    }
}

TEST(LocalVideoView, ShowsFrames)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.webm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MVI_FIXTURES_DIR "/video/clip.webm"), path));
    LocalVideoView view(QUrl::fromLocalFile(path));
    view.resize(320, 240);
    view.show();
    int frames = 0;
    QObject context;
    QObject::connect(view.video()->videoSink(), &QVideoSink::videoFrameChanged, &context, [&frames](const QVideoFrame &frame) {
        if (frame.isValid() && frame.width() == 160)
            ++frames;
    });
    ASSERT_TRUE(test::waitFor([&] { return frames >= 3; }, 20000));
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PlayingState);
}

} // namespace
