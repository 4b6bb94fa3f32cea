#include "views/reels/ReelsView.h"

#include "fetch/FileOps.h"
#include "fetch/FileOpsTesting.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Pool.h"
#include "runtime/Settings.h"
#include "saved/Bookmarks.h"
#include "support/FixtureWeb.h"
#include "support/FreshProcess.h"
#include "support/Grabs.h"
#include "support/NamedFiles.h"
#include "video/PlayerWebView.h"
#include "video/VideoTesting.h"
#include "views/grid/InlinePlayer.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/Slot.h"
#include "views/reels/ReelPage.h"
#include "views/window/MainWindow.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDir>
#include <QFuture>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using test::eventually;

namespace {

// The main window with the pager in its place, over the shared model.
struct Window {
    Window()
        : window(std::make_unique<MainWindow>(SearchModel::shared()))
    {
        reels = new ReelsView(SearchModel::shared(), Bookmarks::shared(), window->reelsSlot());
        window->reelsSlot()->box()->addWidget(reels);
        window->resize(1100, 760);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~Window()
    {
        SearchModel &model = SearchModel::shared();
        if (model.reelsOpen())
            model.closeReels();
    }
    std::unique_ptr<MainWindow> window;
    ReelsView *reels;
};

QList<RawHit> videos(int count)
{
    QList<RawHit> list;
    for (int n = 1; n <= count; ++n)
        list << test::video(n);
    return list;
}

} // namespace

TEST(ReelsView, OpeningAtTheFortiethShowsItAtOnceWithItsCounterAndNoPageBeforeItsNeighbour)
{
    Window shown;
    SearchModel &model = test::showing(test::pictures(50));
    const QList<Hit *> flat = model.flat();
    model.openReels(flat[39]);
    ASSERT_TRUE(shown.reels->isVisible());
    EXPECT_EQ(shown.reels->counter(), "40 of 50");
    EXPECT_EQ(shown.reels->counterLabel()->text(), "40 of 50");
    ReelPage *current = shown.reels->current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->hit(), flat[39]);
    EXPECT_EQ(current->geometry(), shown.reels->rect()) << "on screen at once, not scrolled to from the top";
    EXPECT_TRUE(current->active());
    EXPECT_FALSE(shown.reels->page(flat[0]->id()));
    EXPECT_EQ(shown.reels->pages().size(), 3);
    EXPECT_FALSE(shown.reels->page(flat[38]->id())->active());
}

TEST(ReelsView, StepsAndThePagerButtonsMoveTheCurrentPageAndResetTheZoomWithinTheList)
{
    Window shown;
    SearchModel &model = test::showing(test::pictures(3));
    const QList<Hit *> flat = model.flat();
    model.openReels(flat[0]);
    model.zoomReels(2.5, false);
    model.setReelsPan(QSizeF(30, -12));

    shown.reels->button(QStringLiteral("The one before (↑)"))->click();
    EXPECT_EQ(model.reelsAt(), flat[0]->id()) << "no step before the first";
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 2.5);

    shown.reels->button(QStringLiteral("The next one (↓, or scroll)"))->click();
    EXPECT_EQ(model.reelsAt(), flat[1]->id());
    EXPECT_EQ(shown.reels->counter(), "2 of 3");
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.0);
    EXPECT_EQ(model.reelsPan(), QSizeF(0, 0));
    EXPECT_EQ(shown.reels->current()->hit(), flat[1]);
    // The page eases into place and comes to rest filling the pager.
    ASSERT_TRUE(eventually([&] { return shown.reels->current()->geometry() == shown.reels->rect(); }));

    // A wheel swipe pages once, however many moves it is made of.
    model.reelsStep(1);
    ASSERT_EQ(model.reelsAt(), flat[2]->id());
    shown.reels->wheelPaging(120);
    EXPECT_EQ(model.reelsAt(), flat[1]->id());

    shown.reels->button(QStringLiteral("Back to the Results"))->click();
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_EQ(model.selected(), flat[1]->id());
    EXPECT_TRUE(shown.reels->pages().isEmpty());
}

TEST(ReelsView, TheZoomButtonsStepByAQuarterWithinOneAndTenAndSnapBackToOne)
{
    Window shown;
    SearchModel &model = test::showing(test::pictures(2));
    model.openReels(nullptr);
    QAbstractButton *in = shown.reels->button(QStringLiteral("Zoom in (+, Ctrl+scroll, pinch, double-click)"));
    QAbstractButton *out = shown.reels->button(QStringLiteral("Zoom out (-, Ctrl+scroll, pinch)"));
    for (int i = 0; i < 5; ++i)
        in->click();
    EXPECT_NEAR(model.reelsZoom(), std::pow(1.25, 5), 1e-9);

    const struct {
        double from;
        QAbstractButton *button;
        double to;
    } cases[] = {{9.0, in, 10.0}, {10.0, in, 10.0}, {1.25, out, 1.0}, {1.26, out, 1.0}, {1.0, out, 1.0}};
    for (const auto &each : cases) {
        model.zoomReels(1, true);
        model.zoomReels(each.from, false);
        model.setReelsPan(QSizeF(5, 5));
        each.button->click();
        EXPECT_DOUBLE_EQ(model.reelsZoom(), each.to) << each.from;
        if (each.to == 1.0) {
            EXPECT_EQ(model.reelsPan(), QSizeF(0, 0)) << each.from;
        }
    }
}

namespace {

void gesture(QWidget *page, Qt::NativeGestureType type, double value = 0)
{
    const QPointF at(page->width() / 2.0, page->height() / 2.0);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, page->mapToGlobal(at), value,
                              QPointF());
    QCoreApplication::sendEvent(page, &event);
}

} // namespace

// A pinch zooms from where the zoom stood as it began, by its magnification so far (each step
// brings the growth since the one before), within 1 to 10; only its end snaps near 1 back.
TEST(ReelPage, APinchZoomsFromItsStartByItsMagnificationAndSnapsOnlyWhenItEnds)
{
    Window shown;
    SearchModel &model = test::showing(test::pictures(2));
    model.openReels(nullptr);
    ReelPage *page = shown.reels->current();
    ASSERT_TRUE(page);

    const struct {
        const char *name;
        double from;
        QList<double> steps;   // each step's growth
        double during;         // the zoom after the last step
        double after;          // the zoom once the pinch ended
    } cases[] = {
        // A slow pinch from 1: many small steps, each alone under the snapping threshold.
        {"a slow pinch from 1 zooms", 1.0, QList<double>(40, 0.005), std::pow(1.005, 40), std::pow(1.005, 40)},
        {"a pinch from 2 doubles to 4", 2.0, {0.5, 1.0 / 3.0}, 4.0, 4.0},
        {"a pinch in from 3 halves it", 3.0, {-0.5}, 1.5, 1.5},
        {"never below 1", 1.5, {-0.9}, 1.0, 1.0},
        {"never above 10", 6.0, {1.0}, 10.0, 10.0},
        {"a pinch ending near 1 snaps to 1", 1.0, {0.009}, 1.009, 1.0},
    };
    for (const auto &each : cases) {
        model.zoomReels(1, true);
        model.zoomReels(each.from, false);
        model.setReelsPan(QSizeF(4, 4));
        gesture(page, Qt::BeginNativeGesture);
        for (const double step : each.steps)
            gesture(page, Qt::ZoomNativeGesture, step);
        EXPECT_NEAR(model.reelsZoom(), each.during, 1e-9) << each.name;
        gesture(page, Qt::EndNativeGesture);
        EXPECT_NEAR(model.reelsZoom(), each.after, 1e-9) << each.name;
        if (each.after == 1.0) {
            EXPECT_EQ(model.reelsPan(), QSizeF(0, 0)) << each.name;
        }
    }
}

TEST(ReelPage, TheBoxTheDecodeSideAndTheReadoutFollowTheirRules)
{
    EXPECT_EQ(ReelPage::pictureHeight(840), 776);
    EXPECT_EQ(ReelPage::pictureHeight(120), 100);
    EXPECT_EQ(ReelPage::decodeSide(QSizeF(1200, 800), 2), 2400);
    EXPECT_EQ(ReelPage::decodeSide(QSizeF(200, 150), 2), 400);
    EXPECT_EQ(ReelPage::picture(QStringLiteral("/nonexistent/x.jpg"), 400), QImage());
    EXPECT_EQ(ReelPage::readout(1.0), QString());
    EXPECT_EQ(ReelPage::readout(1.01), QString());
    EXPECT_EQ(ReelPage::readout(2.5), QStringLiteral("250 %  ·  0 or double-click: whole picture"));
    EXPECT_EQ(ReelPage::readout(1.0125), QStringLiteral("101 %  ·  0 or double-click: whole picture"));
}

// Each kind of result gets its own actions, each button a symbol of the look and the few that
// name what they do a title beside it; the star is filled while the result is bookmarked.
TEST(ReelPage, EachActionButtonShowsItsSymbolAndTheTitledOnesTheirTitle)
{
    struct Button {
        QString tip;
        QString title;
        QString symbol;
        bool operator==(const Button &) const = default;
    };
    const auto shownButtons = [](const ReelPage &page) {
        QList<Button> out;
        for (const QAbstractButton *each : page.buttons())
            out << Button{each->toolTip(), each->text(), test::symbolShown(*each)};
        return out;
    };
    RawHit local = test::picture(1);
    local.full = QUrl::fromLocalFile(QStringLiteral("/pictures/fox.jpg")).toString();
    const Button star{"Bookmark it", "", "star"};
    const Button share{"Share…", "", "square-and-arrow-up"};
    const Button page{"Open its page", "Page", "safari"};
    const struct {
        const char *what;
        RawHit raw;
        QList<Button> buttons;
    } cases[] = {
        {"a file of this computer", local,
         {star,
          {"Show in Folder", "Folder", "folder"},
          share,
          {"Find similar pictures on this computer", "Similar", "square-on-square"},
          {"Move to Trash (Undo brings it back)", "", "trash"}}},
        {"a video", test::video(2), {star, share, page, {"Open it big: related videos", "", "arrow-up-left-and-arrow-down-right"}}},
        {"a picture of the web", test::picture(3),
         {star, {"Save to Downloads", "Save", "arrow-down-circle"}, share, page, {"Search with it", "", "magnifyingglass"}}},
    };
    Bookmarks &marks = Bookmarks::shared();
    int id = 0;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        Hit hit(++id, each.raw);
        const ReelPage reel(&hit, marks, SearchModel::shared());
        const QList<Button> shown = shownButtons(reel);
        ASSERT_EQ(shown.size(), each.buttons.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].tip, each.buttons[i].tip);
            EXPECT_EQ(shown[i].title, each.buttons[i].title) << each.buttons[i].tip.toStdString();
            EXPECT_EQ(shown[i].symbol, each.buttons[i].symbol) << each.buttons[i].tip.toStdString();
        }

        marks.toggle(hit);
        ASSERT_TRUE(marks.isMarked(hit));
        const Button marked = shownButtons(reel).first();
        marks.toggle(hit);
        EXPECT_EQ(marked.tip, "Remove the bookmark");
        EXPECT_EQ(marked.symbol, "star-fill");
        EXPECT_EQ(shownButtons(reel).first().symbol, "star");
    }
}

// The full picture is read by the result's name, which may lead to a pipe or to a file larger
// than any picture by now: neither gives a picture, at once (the thumbnail stays), and a
// picture is still decoded.
TEST(ReelPage, OnlyAPlainFileOfAPicturesSizeIsDecoded)
{
    QTemporaryDir dir;
    const test::NamedFiles files =
        test::NamedFiles::make(QDir(dir.path()), QStringLiteral("red.jpg"), test::jpeg(test::scenery(90, 60, 1)));
    ASSERT_FALSE(files.picture.isEmpty());
    const struct {
        const char *name;
        QString path;
        QSize size;
    } cases[] = {
        {"a pipe with no writer", files.pipe, QSize(0, 0)},
        {"a file larger than any picture", files.huge, QSize(0, 0)},
        {"a picture", files.picture, QSize(90, 60)},
    };
    for (const auto &each : cases) {
        // Off the test's thread, as a page decodes: a reader held by the pipe can't hold the test.
        const QFuture<QImage> decoding =
            Pool::run(*QThreadPool::globalInstance(), [path = each.path] { return ReelPage::picture(path, 400); });
        ASSERT_TRUE(eventually([&] { return decoding.isFinished(); })) << each.name;
        EXPECT_EQ(decoding.result().size(), each.size) << each.name;
    }
}

TEST(ReelPage, ADoubleClickZoomsTheCurrentPictureAndASecondGivesTheWholePictureBack)
{
    Window shown;
    SearchModel &model = test::showing(test::pictures(2));
    model.openReels(nullptr);
    ReelPage *page = shown.reels->current();
    ASSERT_TRUE(page);
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 2.5);
    model.setReelsPan(QSizeF(20, 20));
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.0);
    EXPECT_EQ(model.reelsPan(), QSizeF(0, 0));

    // A page that isn't the current one takes no zoom.
    ReelPage *next = shown.reels->page(model.flat()[1]->id());
    next->doubleClick();
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.0);
}

TEST(ReelPage, OnlyTheCurrentPagePlaysItsVideoAndMovingOnStopsIt)
{
    Window shown;
    SearchModel &model = test::showing(videos(3));
    const QList<Hit *> flat = model.flat();
    model.openReels(flat[1]);
    ReelPage *current = shown.reels->current();
    ASSERT_TRUE(current && current->playing());
    EXPECT_FALSE(shown.reels->page(flat[0]->id())->playing());
    EXPECT_FALSE(shown.reels->page(flat[2]->id())->playing());
    ASSERT_TRUE(InlinePlayer::shared().player());
    EXPECT_EQ(InlinePlayer::shared().player()->hit(), flat[1]);

    model.reelsStep(1);
    EXPECT_FALSE(shown.reels->page(flat[1]->id())->playing());
    ASSERT_TRUE(shown.reels->current()->playing());
    EXPECT_EQ(InlinePlayer::shared().player()->hit(), flat[2]);
}

// The wheel over the current reel's playing video turns the page, as it does over a picture:
// the pager has no scroll area around the player, so the player itself hands the wheel on.
// The reels opened over pictures by the tests before it leave their full pictures coming in the
// shared web engine, and the clip's first frame then waits behind them: this test, which waits
// for that frame, starts in a process of its own.
TEST(ReelPage, TheWheelOverAPlayingVideoTurnsThePage)
{
    if (!test::inFreshProcess())
        return;
    test::serveClip();
    Window shown;
    SearchModel &model = test::showing({test::clipResult(1), test::clipResult(2), test::clipResult(3)});
    const QList<Hit *> flat = model.flat();
    ASSERT_EQ(flat.size(), 3);
    model.openReels(flat[0]);
    ASSERT_TRUE(shown.reels->current() && shown.reels->current()->playing());
    QPointer<PlayerWebView> player = InlinePlayer::shared().player();
    ASSERT_TRUE(player);
    ASSERT_TRUE(test::waitFor([&] { return player && player->position() > 0; }, 30000));

    // Sent where a real one lands: the widget under the pointer, the surface the engine draws into.
    const QPoint global = player->mapToGlobal(player->rect().center());
    QWidget *under = QApplication::widgetAt(global);
    ASSERT_TRUE(under && (under == player || player->isAncestorOf(under)));
    const QPointF local = under->mapFromGlobal(QPointF(global));
    QWheelEvent wheel(local, QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    // A wheel the page took would have come back by now, had it come back at all.
    EXPECT_TRUE(eventually([&] { return model.reelsAt() == flat[1]->id(); }, 10000));
}

// A slot of `loaded` may let the result or the page go (a rebuild of the list, the pager closing):
// the load goes no further, and reads neither of them after the signal.
TEST(ReelPage, ALoadThatLosesItsResultOrItsPageToASlotOfLoadedEndsThere)
{
    const struct {
        const char *what;
        bool pageGoes;
    } cases[] = {
        {"the result goes", false},
        {"the page goes", true},
    };
    // Each page's thumbnail comes from a site, held until the page has shown: a thumbnail read
    // and checked at once could end the load inside the page's showing, and a page deleted
    // there would be shown on by Qt. Its address is new at each run, so no cache has it.
    static int id = 0;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        ++id;
        const QString path = QStringLiteral("/reel-%1.jpg").arg(id);
        auto held = std::make_shared<test::FixtureWeb::Gate>();
        const QByteArray body = test::encoded(test::scenery(154, 97, id), "jpeg");
        test::FixtureWeb::shared().handle(QStringLiteral("thumbs.example"), path, [held, body](const test::FixtureWeb::Request &) {
            test::FixtureWeb::Answer answer;
            answer.body = body;
            answer.contentType = "image/jpeg";
            answer.heldBy = held;
            return answer;
        });
        RawHit raw = test::picture(id, 1234, 777);
        raw.thumb = QStringLiteral("https://thumbs.example") + path;
        QWidget holder;
        holder.resize(800, 600);
        QPointer<Hit> hit = new Hit(id, raw);
        QPointer<ReelPage> page = new ReelPage(hit, Bookmarks::shared(), SearchModel::shared(), &holder);
        page->resize(holder.size());
        bool went = false;
        QObject::connect(page, &ReelPage::loaded, &holder, [&] {
            if (went)
                return;
            went = true;
            if (each.pageGoes)
                delete page.data();
            else
                delete hit.data();
        });
        holder.show();
        EXPECT_FALSE(went) << "the page loaded before its thumbnail came";
        held->open();
        ASSERT_TRUE(eventually([&] { return went; }));
        if (each.pageGoes) {
            EXPECT_TRUE(page.isNull());
            EXPECT_FALSE(hit.isNull());
        } else {
            ASSERT_FALSE(page.isNull());
            EXPECT_EQ(page->hit(), nullptr);
            EXPECT_FALSE(page->loadingFull()) << "the full picture of a result that went";
            EXPECT_FALSE(page->thumb().isNull());
        }
        delete hit.data();
    }
}

TEST(ReelPage, ASensitivePictureStaysBlurredAndASensitiveVideoDoesntPlay)
{
    // Under "hide" the sensitive check's answer takes both results out of the list, and their
    // pages with them, as soon as the model rebuilds; blurring keeps them in the pager.
    SearchModel &shared = SearchModel::shared();
    const QString mode = shared.sensitiveMode();
    shared.setSensitiveMode(QStringLiteral("blur"));
    const auto restore = qScopeGuard([&] { shared.setSensitiveMode(mode); });
    Window shown;
    SearchModel &model = test::showing({test::picture(1), test::video(2)});
    const QList<Hit *> flat = model.flat();
    for (Hit *hit : flat)
        hit->setSensitive(true);
    model.openReels(flat[0]);
    ReelPage *picture = shown.reels->current();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->veiled());
    ASSERT_TRUE(eventually([&] { return !picture->thumb().isNull(); }));
    EXPECT_FALSE(picture->blurred().isNull());
    const QImage grab = picture->grab().toImage();
    EXPECT_TRUE(test::saveGrab(grab, QStringLiteral("reel-sensitive-picture.png")));
    // The veil's label lies over the middle of the box.
    const QRect middle(picture->width() / 2 - 40, ReelPage::pictureHeight(picture->height()) / 2 - 6, 80, 12);
    EXPECT_GT(test::pixelsOf(grab, Qt::white, middle, 40), 0);

    model.reelsStep(1);
    ReelPage *video = shown.reels->current();
    ASSERT_EQ(video->hit(), flat[1]);
    EXPECT_TRUE(video->active());
    EXPECT_FALSE(video->playing());

    // Clean once more, it plays.
    flat[1]->setSensitive(false);
    EXPECT_TRUE(video->playing());
}

namespace {
class ReelsTrash : public test::FileOpsFixture
{
};
} // namespace

TEST_F(ReelsTrash, TrashOnTheCurrentPageMovesOnToTheNextAndTheReelsStayOpen)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString c = picture(QStringLiteral("c.jpg"), 3);
    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    Window shown;
    const QList<Hit *> hits = show({a, b, c});
    SearchModel &model = SearchModel::shared();
    model.openReels(hits[1]);
    const int next = hits[2]->id();
    QAbstractButton *trash = shown.reels->current()->button(QStringLiteral("Move to Trash (Undo brings it back)"));
    ASSERT_TRUE(trash);
    trash->click();
    ASSERT_TRUE(eventually([&] { return model.reelsAt() == next; }));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(model.reelsOpen());
    EXPECT_EQ(model.reelsAt(), next);
    EXPECT_EQ(shown.reels->counter(), "2 of 2");
    EXPECT_EQ(shown.reels->current()->hit()->id(), next);
    Settings::remove(QString::fromLatin1(FileOps::kTrashNoAsk));
}
