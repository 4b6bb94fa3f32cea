// Escape and the picks as the user meets them in the main window: a plain click on a tile
// leaves it the one pick, with its check, whatever the tile did next (a video played in it,
// was stopped or opened big), and the selection moving elsewhere takes no pick along.

#include "app/KeyMonitors.h"

#include "app/AppDelegate.h"
#include "app/MainTesting.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "support/FixtureWeb.h"
#include "support/Settle.h"
#include "support/Wheels.h"
#include "video/PlayerWebView.h"
#include "video/VideoTesting.h"
#include "views/bars/FilterRow.h"
#include "views/grid/InlineButtons.h"
#include "views/grid/InlinePlayer.h"
#include "views/grid/ResultsGrid.h"
#include "views/grid/ResultsTesting.h"
#include "views/grid/TileLooks.h"
#include "views/look/Chip.h"
#include "views/look/Slot.h"
#include "views/reels/ReelsView.h"
#include "views/window/MainWindow.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

// How the tile that the plain click made the one pick goes on.
enum class After {
    nothing, // a picture: it only shows its check
    stopped, // a video: it plays in the tile, and its ✕ stops it
    openedBig, // a video: it plays in the tile, and "Open it big" opens the viewer, which Escape closes
};

// The main window with the monitors installed, showing a finished search of the photos or of
// the videos, whose results play the fixture web's clip.
class KeyMonitorsPicksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::serveClip();
        delegate = test::mainWithKeys(model);
        model.pickNone();
    }
    void TearDown() override { model.setModeQuietly(mode); }

    void search(bool videos)
    {
        QList<RawHit> raws;
        for (int n = 1; n <= 7; ++n) {
            RawHit raw = videos ? test::video(n) : test::picture(n);
            if (videos) {
                const RawHit clip = test::clipResult(n);
                raw.page = clip.page;
                raw.full = clip.full;
            } else {
                // A reel shows the full picture.
                const QUrl full(raw.full);
                const QByteArray picture = test::jpeg(test::scenery(320, 213, n));
                test::FixtureWeb::shared().handle(full.host(), full.path(), [picture](const test::FixtureWeb::Request &) {
                    return test::FixtureWeb::Answer{200, picture, "image/jpeg", {}};
                });
            }
            raws << raw;
        }
        model.setModeQuietly(videos ? QStringLiteral("videos") : QStringLiteral("photos"));
        Query query = test::wordsQuery(QStringLiteral("glacier lagoon"));
        query.videos = videos;
        test::showSearch(model, query, raws);
        shown = model.flat();
        ASSERT_EQ(shown.size(), 7);
        ASSERT_TRUE(test::settle(*window()));
    }

    [[nodiscard]] MainWindow *window() const { return delegate->mainWindow(); }
    [[nodiscard]] ResultsGrid *grid() const { return window()->results(); }

    // A click on the tile as the user makes one; the grid takes it once the double-click
    // interval has passed.
    void click(const Hit *hit, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        grid()->scrollToHit(hit->id());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers, grid()->tileRect(hit->id()).center());
        ASSERT_TRUE(test::waitFor([&] { return model.selected() == hit->id(); }, 5000));
    }

    // Then the tile does what the case says.
    void goOn(const Hit *hit, After after)
    {
        if (after == After::nothing)
            return;
        ASSERT_TRUE(test::waitFor([&] { return grid()->inlineView() != nullptr; }, 5000)) << "it plays in its tile";
        auto *buttons = grid()->inlineView()->findChild<InlineButtons *>();
        ASSERT_TRUE(buttons);
        const bool big = after == After::openedBig;
        QTest::mouseClick(buttons, Qt::LeftButton, {}, QPoint(big ? 10 : buttons->width() - 10, buttons->height() / 2));
        ASSERT_FALSE(model.inlinePlaying());
        if (big) {
            ASSERT_EQ(model.viewing(), hit);
            press(Qt::Key_Escape);
            ASSERT_EQ(model.viewing(), nullptr) << "Escape closes the viewer first";
        }
        ASSERT_TRUE(test::waitFor([&] { return grid()->inlineView() == nullptr; }));
    }

    static void press(int key) { QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key)); }

    // What the window system shows of the window now.
    [[nodiscard]] QImage shot() const
    {
        EXPECT_TRUE(test::settle(*window()));
        return window()->windowHandle()->screen()->grabWindow(window()->winId()).toImage();
    }
    [[nodiscard]] QStringList framed() const { return test::framedTiles(shot(), *window(), *grid(), shown); }
    [[nodiscard]] QStringList checked() const
    {
        return test::checkedTiles(shot(), *window(), *grid(), shown, model.tileScale());
    }

    SearchModel &model = SearchModel::shared();
    const QString mode = model.mode();
    std::unique_ptr<AppDelegate> delegate;
    QList<Hit *> shown;
};

} // namespace

// The pick a plain click leaves shows its check as any pick does, and Escape lets it go, also
// once the video that click played in its tile was stopped or opened big. A Control-click on
// another tile then picks that one alone.
TEST_F(KeyMonitorsPicksTest, EscapeLetsGoThePickAPlainClickLeftWhateverItsTileDidNext)
{
    const struct {
        const char *name;
        bool videos;
        After after;
    } cases[] = {
        {"a picture", false, After::nothing},
        {"a video stopped in its tile", true, After::stopped},
        {"a video opened big", true, After::openedBig},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        search(c.videos);
        Hit *first = shown[0];
        Hit *other = shown[2];
        click(first);
        goOn(first, c.after);
        ASSERT_EQ(model.picked(), QSet<int>{first->id()});
        ASSERT_FALSE(model.picking());
        EXPECT_EQ(checked(), QStringList{first->title});

        press(Qt::Key_Escape);
        EXPECT_TRUE(model.picked().isEmpty());
        EXPECT_EQ(model.selected(), first->id()) << "the selection stays";
        EXPECT_EQ(checked(), QStringList());
        EXPECT_EQ(framed(), QStringList{first->title});

        click(other, Qt::ControlModifier);
        EXPECT_EQ(model.picked(), QSet<int>{other->id()});
        EXPECT_FALSE(model.picking()) << "one pick: no selection bar";
        EXPECT_EQ(checked(), QStringList{other->title});
        EXPECT_EQ(framed(), QStringList{other->title});
        model.pickNone();
    }
}

// The reels opened on the tile a plain click picked and closed on the next reel select that
// reel's tile alone: the pick the click left doesn't stay behind on the first.
TEST_F(KeyMonitorsPicksTest, ReelsClosedOnTheNextReelLeaveOnlyItsTileSelected)
{
    for (const bool videos : {false, true}) {
        SCOPED_TRACE(videos ? "videos" : "photos");
        search(videos);
        Hit *first = shown[0];
        Hit *second = shown[1];
        click(first);
        goOn(first, videos ? After::stopped : After::nothing);

        window()->filterRow()->reelsButton()->click();
        ASSERT_TRUE(model.reelsOpen());
        ASSERT_EQ(model.reelsAt(), first->id());
        auto *reels = window()->reelsSlot()->findChild<ReelsView *>();
        ASSERT_TRUE(reels);
        ASSERT_TRUE(test::waitFor([&] { return reels->isVisible() && reels->current(); }));
        if (videos) {
            // The wheel reaches the pager through the playing video once it plays.
            QPointer<PlayerWebView> player = InlinePlayer::shared().player();
            ASSERT_TRUE(player);
            ASSERT_TRUE(test::waitFor([&] { return player && player->position() > 0; }, 30000));
        }
        // A wheel over the page: over a picture it goes up to the pager, as a real one does
        // (one sent by hand doesn't go up by itself); a playing video hands it on itself.
        const QPoint global = reels->mapToGlobal(reels->rect().center());
        QWidget *under = QApplication::widgetAt(global);
        ASSERT_TRUE(under && reels->isAncestorOf(under));
        QWidget *wheeled = videos ? under : reels;
        test::turnWheel(wheeled, wheeled->mapFromGlobal(global), QPoint(0, -120));
        ASSERT_TRUE(test::waitFor([&] { return model.reelsAt() == second->id(); }, 10000));

        press(Qt::Key_Escape);
        ASSERT_FALSE(model.reelsOpen());
        EXPECT_EQ(model.selected(), second->id());
        EXPECT_TRUE(model.picked().isEmpty());
        ASSERT_TRUE(test::waitFor([&] { return !reels->isVisible(); }));
        EXPECT_EQ(framed(), QStringList{second->title});
        EXPECT_EQ(checked(), QStringList());
        model.pickNone();
    }
}
