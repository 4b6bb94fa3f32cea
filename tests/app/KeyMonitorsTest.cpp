#include "app/KeyMonitors.h"

#include "app/AppDelegate.h"
#include "app/MainTesting.h"
#include "fetch/Downloads.h"
#include "fetch/FilePanels.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "support/FixtureWeb.h"
#include "support/Settle.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"
#include "views/look/QuickLookGallery.h"
#include "views/look/QuickLookWindow.h"
#include "views/reels/ReelsView.h"
#include "views/grid/ResultTile.h"
#include "views/grid/ResultsTesting.h"
#include "views/grid/ResultsGrid.h"
#include "views/grid/TileLooks.h"
#include "views/bars/NoticeBar.h"
#include "views/bars/SearchField.h"
#include "views/look/LinesLabel.h"
#include "views/look/Slot.h"
#include "views/bars/TopBar.h"
#include "views/viewers/PictureViewer.h"
#include "views/viewers/VideoViewer.h"
#include "support/Activation.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

using Key = KeyMonitors::Key;
using Situation = KeyMonitors::Situation;

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCommand = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const QString kLongTitle = QStringLiteral(
    "Fishing boats in the harbour at dawn with the old lighthouse behind them, gulls over the water and the first ferry"
    " of the day leaving for the islands across the bay, photographed from the pier in early spring after the storm");

// What resultKeys() answers for a key in a situation.
struct KeyCase {
    const char *name;
    Situation now;
    int key;
    Qt::KeyboardModifiers modifiers;
    Key expected;
};

Situation reels()
{
    Situation now;
    now.mainKey = true;
    now.reelsOpen = true;
    now.started = true;
    return now;
}

Situation results()
{
    Situation now;
    now.mainKey = true;
    now.started = true;
    now.page = KeyMonitors::Page::results;
    return now;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The main window with the monitors installed and a search showing.
class KeyMonitorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delegate = test::mainWithKeys(model);
        test::showFixture(model);
        model.pickNone();
        model.setGrouped(false);
        // Nothing has the focus, as after a click on the results.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    }

    // A key as the user types it into whatever has the focus.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key), modifiers);
    }

    QLineEdit *field() const { return delegate->mainWindow()->topBar()->field()->edit(); }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST(KeyMonitors, ResultKeysFollowTheReelsTheFocusAndTheModifiers)
{
    Situation textInReels = reels();
    textInReels.textFocus = true;
    Situation picking = results();
    picking.picking = true;
    picking.grouped = true;
    Situation grouped = results();
    grouped.grouped = true;
    // The one pick a plain click leaves: not picking.
    Situation onePick = results();
    onePick.picked = true;
    Situation onePickGrouped = onePick;
    onePickGrouped.grouped = true;
    Situation withUndo = results();
    withUndo.undo = true;
    Situation localPicks = results();
    localPicks.localPicks = true;
    Situation typing = results();
    typing.textFocus = true;
    typing.undo = true;
    Situation notStarted = results();
    notStarted.started = false;
    Situation elsewhere = reels();
    elsewhere.mainKey = false;
    Situation picksInReels = reels();
    picksInReels.picking = true;
    picksInReels.undo = true;
    // Another page over the grid, its picks and picked files behind it.
    const auto over = [&](KeyMonitors::Page page) {
        Situation now = results();
        now.page = page;
        now.picking = true;
        now.picked = true;
        now.grouped = true;
        now.localPicks = true;
        now.undo = true;
        return now;
    };
    const Situation fonts = over(KeyMonitors::Page::fonts);
    const Situation start = over(KeyMonitors::Page::start);
    // A text field with the focus, in a situation that has its own Escape.
    const auto inField = [](Situation now) {
        now.textFocus = true;
        return now;
    };
    Situation pickingViewed = picking;
    pickingViewed.viewing = true;

    const KeyCase cases[] = {
        {"equals zooms in", reels(), Qt::Key_Equal, kNone, Key::zoomIn},
        {"keypad plus zooms in", reels(), Qt::Key_Plus, Qt::KeypadModifier, Key::zoomIn},
        {"command equals zooms in", reels(), Qt::Key_Equal, kCommand, Key::zoomIn},
        {"shift equals (plus) zooms in", reels(), Qt::Key_Plus, kShift, Key::zoomIn},
        {"shift command plus zooms in", reels(), Qt::Key_Plus, kShift | kCommand, Key::zoomIn},
        {"option equals is not for the reels", reels(), Qt::Key_Equal, Qt::AltModifier, Key::undecided},
        {"control equals is not for the reels", reels(), Qt::Key_Equal, Qt::MetaModifier, Key::undecided},
        {"minus zooms out", reels(), Qt::Key_Minus, kNone, Key::zoomOut},
        {"keypad minus zooms out", reels(), Qt::Key_Minus, Qt::KeypadModifier, Key::zoomOut},
        {"zero resets the zoom", reels(), Qt::Key_0, kCommand, Key::zoomReset},
        {"keypad zero resets the zoom", reels(), Qt::Key_0, Qt::KeypadModifier, Key::zoomReset},
        {"J is the next reel", reels(), Qt::Key_J, kNone, Key::next},
        {"space is the next reel", reels(), Qt::Key_Space, kNone, Key::next},
        {"page down is the next reel", reels(), Qt::Key_PageDown, kNone, Key::next},
        {"down is the next reel", reels(), Qt::Key_Down, Qt::KeypadModifier, Key::next},
        {"K is the previous reel", reels(), Qt::Key_K, kNone, Key::previous},
        {"page up is the previous reel", reels(), Qt::Key_PageUp, kNone, Key::previous},
        {"up is the previous reel", reels(), Qt::Key_Up, kNone, Key::previous},
        {"shift J is no step", reels(), Qt::Key_J, kShift, Key::undecided},
        {"escape closes the reels", reels(), Qt::Key_Escape, kNone, Key::closeReels},
        {"escape closes the reels also from a text field", textInReels, Qt::Key_Escape, kNone, Key::closeReels},
        {"shift escape doesn't close the reels", reels(), Qt::Key_Escape, kShift, Key::undecided},
        {"J steps the reels also from a text field", textInReels, Qt::Key_J, kNone, Key::next},
        {"K steps back also from a text field", textInReels, Qt::Key_K, kNone, Key::previous},
        {"space steps also from a text field", textInReels, Qt::Key_Space, kNone, Key::next},
        {"equals zooms also from a text field", textInReels, Qt::Key_Equal, kNone, Key::zoomIn},
        {"minus zooms out also from a text field", textInReels, Qt::Key_Minus, kNone, Key::zoomOut},
        {"zero resets also from a text field", textInReels, Qt::Key_0, kNone, Key::zoomReset},
        {"escape closes the reels before it lets picks go", picksInReels, Qt::Key_Escape, kNone, Key::closeReels},
        {"command Z is not the reels' key", picksInReels, Qt::Key_Z, kCommand, Key::undecided},
        {"the reels take no other key", reels(), Qt::Key_A, kCommand, Key::undecided},
        {"another window's keys are not for the reels", elsewhere, Qt::Key_Escape, kNone, Key::undecided},
        {"escape lets the picks go first", picking, Qt::Key_Escape, kNone, Key::pickNone},
        {"escape then ungroups", grouped, Qt::Key_Escape, kNone, Key::ungroup},
        {"escape lets the one pick of a plain click go", onePick, Qt::Key_Escape, kNone, Key::pickNone},
        {"escape ungroups at once past the one pick of a plain click, and the pick goes with the groups", onePickGrouped, Qt::Key_Escape, kNone, Key::ungroup},
        {"escape with nothing to clear goes on", results(), Qt::Key_Escape, kNone, Key::undecided},
        {"shift escape goes on", picking, Qt::Key_Escape, kShift, Key::undecided},
        {"command A picks all", results(), Qt::Key_A, kCommand, Key::pickAll},
        {"command A in a field selects its text", typing, Qt::Key_A, kCommand, Key::undecided},
        {"command A before any search goes on", notStarted, Qt::Key_A, kCommand, Key::undecided},
        {"command Z runs the pending undo", withUndo, Qt::Key_Z, kCommand, Key::undo},
        {"command Z without an undo goes on", results(), Qt::Key_Z, kCommand, Key::undecided},
        {"command Z in a field undoes the typing", typing, Qt::Key_Z, kCommand, Key::undecided},
        {"command delete trashes picked files", localPicks, Qt::Key_Backspace, kCommand, Key::trash},
        {"command and the delete key trash them too", localPicks, Qt::Key_Delete, kCommand, Key::trash},
        {"command delete with only web picks goes on", results(), Qt::Key_Backspace, kCommand, Key::undecided},
        {"delete alone trashes picked files, as in the file managers", localPicks, Qt::Key_Delete, kNone, Key::trash},
        {"the keypad's delete trashes them too", localPicks, Qt::Key_Delete, Qt::KeypadModifier, Key::trash},
        {"delete with only web picks goes on", results(), Qt::Key_Delete, kNone, Key::undecided},
        {"delete in a field edits its text", [] {
             Situation now = results();
             now.localPicks = true;
             now.textFocus = true;
             return now;
         }(), Qt::Key_Delete, kNone, Key::undecided},
        {"backspace alone doesn't trash", localPicks, Qt::Key_Backspace, kNone, Key::undecided},
        {"shift delete doesn't trash", localPicks, Qt::Key_Delete, kShift, Key::undecided},
        {"shift command A goes on", results(), Qt::Key_A, kShift | kCommand, Key::undecided},
        {"delete over the fonts leaves the picked files alone", fonts, Qt::Key_Delete, kNone, Key::undecided},
        {"command delete over the fonts too", fonts, Qt::Key_Backspace, kCommand, Key::undecided},
        {"command A over the fonts picks nothing", fonts, Qt::Key_A, kCommand, Key::undecided},
        {"escape over the fonts keeps the picks", fonts, Qt::Key_Escape, kNone, Key::undecided},
        {"command Z over the fonts still takes back the file action", fonts, Qt::Key_Z, kCommand, Key::undo},
        {"delete on a start page leaves the picked files alone", start, Qt::Key_Delete, kNone, Key::undecided},
        {"escape on a start page keeps the groups", start, Qt::Key_Escape, kNone, Key::undecided},
        {"escape in a field ends picking, as Done does", inField(picking), Qt::Key_Escape, kNone, Key::pickNone},
        {"shift escape in a field while picking is the field's", inField(picking), Qt::Key_Escape, kShift, Key::undecided},
        {"escape in a field keeps the groups", inField(grouped), Qt::Key_Escape, kNone, Key::undecided},
        {"escape in a field keeps the one pick of a plain click", inField(onePick), Qt::Key_Escape, kNone, Key::undecided},
        {"escape in a field over the fonts keeps the picks", inField(fonts), Qt::Key_Escape, kNone, Key::undecided},
        {"escape in a field on a start page keeps the picks", inField(start), Qt::Key_Escape, kNone, Key::undecided},
        {"escape in a field under a viewer is the viewer's", inField(pickingViewed), Qt::Key_Escape, kNone, Key::undecided},
        {"escape in another window's field while picking goes on", [&] {
             Situation now = inField(picking);
             now.mainKey = false;
             return now;
         }(), Qt::Key_Escape, kNone, Key::undecided},
        {"command A in a field while picking selects its text", inField(picking), Qt::Key_A, kCommand, Key::undecided},
    };
    for (const auto &each : cases)
        EXPECT_EQ(KeyMonitors::resultKeys(each.key, each.modifiers, each.now), each.expected) << each.name;
}

TEST(KeyMonitors, TheWheelZoomsWithCommandOrOptionAndPansOnlyOnceZoomedIn)
{
    using Kind = KeyMonitors::Scroll::Kind;
    const struct {
        const char *name;
        bool precise;
        QPointF delta;
        Qt::KeyboardModifiers modifiers;
        bool reelsOpen;
        double zoom;
        Kind kind;
        double factor;
        QSizeF pan;
    } cases[] = {
        {"a precise step of 120 points zooms by one step", true, {0, 120}, kCommand, true, 1, Kind::zoom, 1.25, {}},
        {"six lines of a wheel zoom by one step", false, {0, 6}, kCommand, true, 1, Kind::zoom, 1.25, {}},
        {"option zooms too", false, {0, -6}, Qt::AltModifier, true, 1, Kind::zoom, 0.8, {}},
        {"option's wheel, turned sideways by X11, zooms as it was", false, {-6, 0}, Qt::AltModifier, true, 1, Kind::zoom, 0.8, {}},
        {"half a step", true, {0, 60}, kCommand, true, 2, Kind::zoom, std::sqrt(1.25), {}},
        {"no vertical move is swallowed", true, {40, 0}, kCommand, true, 1, Kind::swallow, 1, {}},
        {"unzoomed, plain scrolling reaches the pager", true, {0, 40}, kNone, true, 1.01, Kind::pass, 1, {}},
        {"zoomed in, a trackpad pans by its points", true, {3, -7}, kNone, true, 2, Kind::pan, 1, {3, -7}},
        {"zoomed in, a wheel pans twelve points a line", false, {1, -2}, kNone, true, 2, Kind::pan, 1, {12, -24}},
        {"closed reels are never touched", true, {0, 120}, kCommand, false, 1, Kind::pass, 1, {}},
    };
    for (const auto &each : cases) {
        const KeyMonitors::Scroll scroll = KeyMonitors::scroll(each.precise, each.delta, each.modifiers, each.reelsOpen, each.zoom);
        EXPECT_EQ(scroll.kind, each.kind) << each.name;
        EXPECT_NEAR(scroll.factor, each.factor, 1e-9) << each.name;
        EXPECT_EQ(scroll.pan, each.pan) << each.name;
    }
}

TEST_F(KeyMonitorsTest, EscapeFirstLetsThePicksGoAndThenUngroups)
{
    const QList<Hit *> shown = model.flat();
    model.setPicked({shown[0]->id(), shown[1]->id()});
    model.setGrouped(true);
    shown[0]->group = 1;
    shown[0]->keep = true;

    press(Qt::Key_Escape);
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_TRUE(model.grouped());

    press(Qt::Key_Escape);
    EXPECT_FALSE(model.grouped());
    EXPECT_EQ(shown[0]->group, 0);
    EXPECT_FALSE(shown[0]->keep);
}

// The one pick a plain click left on a result that a filter hides shows no check anywhere:
// Escape isn't spent on it, and ungroups at once.
TEST_F(KeyMonitorsTest, EscapeUngroupsAtOnceWhenTheOnePickIsHiddenByAFilter)
{
    // Two big pictures make a group of copies.
    Hit *fox = nullptr;
    for (Hit *hit : model.flat()) {
        if (hit->title == u"red fox")
            fox = hit;
        if (hit->title == u"harbour at dawn" || hit->title == u"night sky")
            hit->group = 1;
        hit->keep = hit->title == u"harbour at dawn";
    }
    ASSERT_TRUE(fox);
    EXPECT_FALSE(model.click(fox, Qt::NoModifier));
    model.setGrouped(true);
    // Only pictures of 2 MB or more show: the fox, of 1.8 MB, goes.
    const auto shownAgain = qScopeGuard([this] { model.setSize(QString()); });
    model.setSize(QStringLiteral("min:2000000"));
    ASSERT_FALSE(model.flat().contains(fox));
    ASSERT_FALSE(model.flat().isEmpty());

    press(Qt::Key_Escape);
    EXPECT_FALSE(model.grouped());
    EXPECT_TRUE(model.picked().isEmpty());
}

TEST_F(KeyMonitorsTest, CommandAPicksEveryResultButSelectsTheTextOfAFocusedField)
{
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model.picked().size(), model.flat().size());
    EXPECT_TRUE(model.selecting());

    model.pickNone();
    field()->setText("lanterns");
    field()->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_EQ(field()->selectedText(), "lanterns");
}

TEST_F(KeyMonitorsTest, CommandZRunsThePendingUndoOnceAndThenGoesOn)
{
    int undone = 0;
    model.offerUndo("Moved 2 pictures to the Trash.", [&undone] { ++undone; });
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(model.undoLabel().has_value());
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1);
}

TEST_F(KeyMonitorsTest, WithTheReelsOpenKeysStepAndEscapeClosesAtTheShownReel)
{
    field()->setFocus();
    const QList<Hit *> shown = model.flat();
    model.openReels(shown[0]);
    ASSERT_TRUE(model.reelsOpen());

    press(Qt::Key_J);
    EXPECT_EQ(model.reelsAt(), shown[1]->id());
    press(Qt::Key_Space);
    EXPECT_EQ(model.reelsAt(), shown[2]->id());
    press(Qt::Key_K);
    EXPECT_EQ(model.reelsAt(), shown[1]->id());
    press(Qt::Key_PageUp);
    press(Qt::Key_Up);
    EXPECT_EQ(model.reelsAt(), shown[0]->id()) << "kept inside the list";
    // Keys the reels don't take still reach the field.
    EXPECT_EQ(field()->text(), "");

    press(Qt::Key_Down);
    press(Qt::Key_Escape);
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_EQ(model.selected(), shown[1]->id());
}

namespace {

// How the fixture web answers the full picture of the reel the reels close on; every other
// reel gets its picture at once.
enum class ShownReel {
    answered, // its picture comes: no notice
    refused, // refused at once: the notice shows while the reels are still open
    refusedAfterTheClose, // held until the grid has scrolled, then refused: the notice comes after
    refusedThenDismissed, // refused at once, and the notice dismissed once the grid has scrolled
};

// A refusal that the fixture web's thread holds until the test lets it go; the deadline keeps
// a test that failed before the release from holding the server for good.
struct HeldRefusal {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int asked = 0;

    void release()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    int askedSoFar()
    {
        const std::lock_guard lock(mutex);
        return asked;
    }
};

// Every shown result's full picture is a small picture; with `held`, `reel`'s is refused instead,
// at once while `held` is open and else once it opens, and so is its page, where another copy
// would be looked for.
void answerFullPictures(const QList<Hit *> &shown, const Hit &reel, std::shared_ptr<HeldRefusal> held)
{
    test::FixtureWeb &web = test::FixtureWeb::shared();
    const QByteArray picture = png(64, 48);
    for (const Hit *hit : shown) {
        const QUrl full(hit->full);
        if (hit->id() != reel.id() || !held) {
            web.handle(full.host(), full.path(), [picture](const test::FixtureWeb::Request &) {
                return test::FixtureWeb::Answer{200, picture, "image/png", {}};
            });
            continue;
        }
        web.handle(full.host(), full.path(), [held](const test::FixtureWeb::Request &) {
            std::unique_lock lock(held->mutex);
            ++held->asked;
            held->opened.wait_for(lock, std::chrono::seconds(60), [&held] { return held->open; });
            return test::FixtureWeb::Answer{404, "no such picture", "text/plain", {}};
        });
    }
    const QUrl page(reel.page);
    web.handle(page.host(), page.path(), [](const test::FixtureWeb::Request &) {
        return test::FixtureWeb::Answer{404, "no such page", "text/plain", {}};
    });
}

} // namespace

// What the window system shows of the grid once the reels close: the backing store, with
// whatever the grid left drawn there, not a fresh rendering. The reel closed on lies a few
// screens down, so the grid scrolls to it, and its tile is wholly in view also when the notice
// that its page got only the small copy takes room above the grid just before or just after
// the scroll, or goes again.
TEST_F(KeyMonitorsTest, AfterTheReelsCloseOnlyTheShownReelsTileLooksSelected)
{
    const QString smallCopy = QStringLiteral("photos.example") + Downloads::kSmallCopyNotice;
    const struct {
        const char *name;
        ShownReel reel;
        bool notice; // the bar shows at the end
    } cases[] = {
        {"the full picture comes", ShownReel::answered, false},
        {"the notice shows before the reels close", ShownReel::refused, true},
        {"the notice shows after the grid scrolled", ShownReel::refusedAfterTheClose, true},
        {"the notice goes after the grid scrolled", ShownReel::refusedThenDismissed, false},
    };
    MainWindow *window = delegate->mainWindow();
    ResultsGrid *grid = window->results();
    NoticeBar *bar = window->noticeBar();
    const auto noticeShown = [&] { return bar->isVisible() && bar->text() == smallCopy; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FixtureWeb::shared().reset();
        model.setNotice(std::nullopt);
        test::showFixture(model, test::pictures(80));
        const QList<Hit *> shown = model.flat();
        const int last = 40;
        ASSERT_GT(shown.size(), last);
        Hit *reel = shown[last];
        std::shared_ptr<HeldRefusal> held;
        if (c.reel != ShownReel::answered) {
            held = std::make_shared<HeldRefusal>();
            held->open = c.reel != ShownReel::refusedAfterTheClose;
        }
        // Let go however the case ends, so the fixture web's thread is never left waiting.
        const auto releasing = qScopeGuard([held] {
            if (held)
                held->release();
        });
        answerFullPictures(shown, *reel, held);

        // The first tile is drawn framed before the reels open; its frame must not stay behind.
        model.setSelected(shown[0]->id());
        ASSERT_TRUE(test::settle(*window));
        model.openReels(nullptr);
        ASSERT_TRUE(model.reelsOpen());
        for (int step = 0; step < last; ++step)
            press(Qt::Key_J);
        ASSERT_EQ(model.reelsAt(), reel->id());
        switch (c.reel) {
        case ShownReel::answered:
            ASSERT_TRUE(test::waitFor([&] { return reel->local().isLocalFile(); }, 60000)) << "its page took the full picture";
            break;
        case ShownReel::refused:
        case ShownReel::refusedThenDismissed:
            ASSERT_TRUE(test::waitFor(noticeShown, 60000));
            break;
        case ShownReel::refusedAfterTheClose:
            ASSERT_TRUE(test::waitFor([&] { return held->askedSoFar() > 0; }, 60000)) << "its page asked for the full picture";
            break;
        }

        press(Qt::Key_Escape);
        ASSERT_FALSE(model.reelsOpen());
        ASSERT_EQ(model.selected(), reel->id());
        ASSERT_TRUE(test::settle(*window));
        if (c.reel == ShownReel::refusedAfterTheClose) {
            ASSERT_FALSE(bar->isVisible()) << "the notice came before the grid scrolled";
            held->release();
            ASSERT_TRUE(test::waitFor(noticeShown, 60000));
        } else if (c.reel == ShownReel::refusedThenDismissed) {
            QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
            ASSERT_FALSE(bar->isVisible());
        }
        ASSERT_TRUE(test::settle(*window));

        EXPECT_EQ(bar->isVisible(), c.notice);
        const QRect tile = grid->tileRect(reel->id());
        EXPECT_TRUE(grid->viewport()->rect().contains(tile))
            << "tile " << testing::PrintToString(tile) << " in " << testing::PrintToString(grid->viewport()->rect());
        const QImage shot = window->windowHandle()->screen()->grabWindow(window->winId()).toImage();
        EXPECT_EQ(test::framedTiles(shot, *window, *grid, shown), QStringList{reel->title});
    }
}

// The reels cover the whole window, the search field included: Tab stays among them, what
// they cover can't be given the focus, and their keys are theirs although the field had the
// focus when they opened. Once they close the field has it back, with its words untouched.
TEST_F(KeyMonitorsTest, TheReelsKeepTheFocusAndTheirKeysThoughTheFieldHadItBefore)
{
    const QList<Hit *> shown = model.flat();
    ASSERT_GE(shown.size(), 3);
    field()->setText("lanterns");
    field()->setFocus();
    ASSERT_TRUE(field()->hasFocus());
    model.openReels(shown[0]);
    ASSERT_TRUE(model.reelsOpen());
    auto *reels = delegate->mainWindow()->reelsSlot()->findChild<ReelsView *>();
    ASSERT_TRUE(reels && reels->isVisible());
    const auto inReels = [reels] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == reels || reels->isAncestorOf(focus));
    };
    EXPECT_TRUE(inReels());

    for (int n = 0; n < 4; ++n) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(inReels()) << "after Tab " << n + 1;
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(inReels()) << "after Shift-Tab " << n + 1;
    }
    field()->setFocus();
    EXPECT_TRUE(inReels()) << "the covered field took the focus";

    press(Qt::Key_J);
    EXPECT_EQ(model.reelsAt(), shown[1]->id());
    press(Qt::Key_Space);
    EXPECT_EQ(model.reelsAt(), shown[2]->id());
    press(Qt::Key_K);
    EXPECT_EQ(model.reelsAt(), shown[1]->id());
    press(Qt::Key_Equal);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.25);
    press(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.0);
    press(Qt::Key_Equal);
    press(Qt::Key_0);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.0);
    EXPECT_FALSE(QuickLookGallery::shared().isVisible());
    EXPECT_FALSE(model.preparing().has_value());
    EXPECT_EQ(field()->text(), "lanterns");

    press(Qt::Key_Escape);
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_EQ(model.selected(), shown[1]->id());
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->text(), "lanterns");
}

// Escape closes the reels opened from the search field; the field keeps its words.
TEST_F(KeyMonitorsTest, EscapeFromTheSearchFieldClosesTheReels)
{
    const QList<Hit *> shown = model.flat();
    field()->setText("lanterns");
    field()->setFocus();
    ASSERT_TRUE(field()->hasFocus());
    model.openReels(shown[1]);
    ASSERT_TRUE(model.reelsOpen());
    auto *reels = delegate->mainWindow()->reelsSlot()->findChild<ReelsView *>();
    ASSERT_TRUE(reels && reels->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_EQ(model.selected(), shown[1]->id());
    EXPECT_EQ(field()->text(), "lanterns");
    EXPECT_TRUE(test::waitFor([&] { return !reels->isVisible(); }, 5000));
}

TEST_F(KeyMonitorsTest, KeysOfAnotherWindowAreNotTouched)
{
    const QList<Hit *> shown = model.flat();
    model.setPicked({shown[0]->id()});
    QWidget other;
    auto *edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    edit->setFocus();

    press(Qt::Key_Escape);
    EXPECT_EQ(model.picked().size(), 1);
}

TEST_F(KeyMonitorsTest, SpaceShowsQuickLookOfTheSelectedPictureButNotOfAVideo)
{
    QTemporaryDir folder;
    const QList<RawHit> local = test::localPictures(QDir(folder.path()), QStringLiteral("p"), 2);
    model.showBookmarks();
    model.add("local", local);
    model.add("google", {test::pictureHit("web.jpg", 800, 600, 90000), test::videoHit("harbour-timelapse", 42)});
    model.rebuild();
    const auto find = [this](const QString &end) -> Hit * {
        for (Hit *hit : model.flat()) {
            if (hit->full.endsWith(end))
                return hit;
        }
        return nullptr;
    };
    Hit *second = find("p2.png");
    Hit *web = find("web.jpg");
    Hit *video = find("harbour-timelapse");
    ASSERT_TRUE(second && web && video);

    model.setSelected(video->id());
    press(Qt::Key_Space);
    EXPECT_FALSE(QuickLookGallery::shared().isVisible());
    EXPECT_FALSE(model.preparing().has_value());

    model.setSelected(second->id());
    press(Qt::Key_Space);
    ASSERT_TRUE(QuickLookGallery::shared().isVisible());
    EXPECT_EQ(QuickLookGallery::shared().items().size(), 2);
    // The preview takes the keys while it shows: its own Space closes it.
    press(Qt::Key_Space);
    EXPECT_FALSE(QuickLookGallery::shared().isVisible());
    ASSERT_TRUE(test::activate(delegate->mainWindow()));

    // Back in the window the focus is the search field's (nothing had it before): Space is a
    // blank typed there, not a preview.
    model.setSelected(web->id());
    field()->clear();
    field()->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(field()->text(), " ");
    EXPECT_FALSE(model.preparing().has_value());

    // A click on the results gives them the focus; a web result's full picture is fetched first.
    delegate->mainWindow()->results()->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(model.preparing(), "Getting the full picture…");
    // Nothing serves that picture here: the fetch fails under the action's label.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !model.preparing().has_value(); }, 30000));
    EXPECT_TRUE(model.notice().value_or(QString()).startsWith("Preview didn't work: ")) << model.notice().value_or("none").toStdString();
}

TEST_F(KeyMonitorsTest, CommandVSearchesAPictureEvenFromTheFieldAndLeavesLinksAndTextToIt)
{
    field()->clear();
    field()->setFocus();

    QApplication::clipboard()->setText("https://pictures.example/cat.png");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field()->text(), "https://pictures.example/cat.png");
    EXPECT_FALSE(model.preparing().has_value());

    field()->clear();
    QApplication::clipboard()->setText("paper lanterns");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field()->text(), "paper lanterns");

    auto *data = new QMimeData;
    data->setData("image/png", png(70, 50));
    QApplication::clipboard()->setMimeData(data);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model.query().width, 70);
    EXPECT_EQ(model.query().height, 50);
}

// Copied files are judged before the key is taken: only a picture among them is searched, and
// anything else is the field's own paste. A pipe is never opened to judge it (opening one for
// reading would wait for a writer).
TEST_F(KeyMonitorsTest, CommandVWithCopiedFilesSearchesOnlyAPictureAndLeavesTheRestToTheField)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString notes = write("notes.txt", "paper lanterns over the river\n");
    const QString photo = write("lanterns.png", png(71, 40));
    const QString misnamed = write("scan.dat", png(73, 40));
    const QString alongside = write("along.png", png(75, 40));
    const QString pipe = folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString subfolder = folder.filePath("album");
    ASSERT_TRUE(QDir().mkpath(subfolder));

    // What a file manager puts on the clipboard: the files' addresses and their paths as text.
    const auto copiedFiles = [](const QStringList &paths) {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        data->setText(paths.join(u'\n'));
        return data;
    };
    const auto text = [](const QString &words) {
        auto *data = new QMimeData;
        data->setText(words);
        return data;
    };
    const auto pictureBytes = [] {
        auto *data = new QMimeData;
        data->setData("image/png", png(77, 40));
        return data;
    };

    const struct {
        const char *name;
        std::function<QMimeData *()> clipboard;
        int searchedWidth; // the picture searched when the key is taken; 0 when the field pastes
        QString pasted;    // what the field then shows
    } cases[] = {
        {"a copied text file", [&] { return copiedFiles({notes}); }, 0, notes},
        {"a copied picture file", [&] { return copiedFiles({photo}); }, 71, {}},
        {"a picture file whose name says otherwise", [&] { return copiedFiles({misnamed}); }, 73, {}},
        {"a text file and a picture file", [&] { return copiedFiles({notes, alongside}); }, 75, {}},
        {"a copied pipe", [&] { return copiedFiles({pipe}); }, 0, pipe},
        {"a copied folder", [&] { return copiedFiles({subfolder}); }, 0, subfolder},
        {"a file that has gone", [&] { return copiedFiles({folder.filePath("gone.png")}); }, 0, folder.filePath("gone.png")},
        {"plain text", [&] { return text("paper lanterns"); }, 0, "paper lanterns"},
        {"picture bytes", pictureBytes, 77, {}},
    };
    for (const auto &each : cases) {
        field()->clear();
        field()->setFocus();
        model.setNotice(std::nullopt);
        QApplication::clipboard()->setMimeData(each.clipboard());
        press(Qt::Key_V, Qt::ControlModifier);
        if (each.searchedWidth == 0) {
            EXPECT_EQ(field()->text(), each.pasted) << each.name;
            EXPECT_FALSE(model.notice().has_value()) << each.name;
            continue;
        }
        EXPECT_EQ(field()->text(), "") << each.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.query().width == each.searchedWidth; }, 20000))
            << each.name << ": searched " << model.query().width;
    }
}

TEST_F(KeyMonitorsTest, CommandVSearchesALinkWhenNoFieldHasTheFocus)
{
    QApplication::clipboard()->setText("https://pictures.example/cat.png");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model.preparing(), SearchModel::kGettingLinkLine);
}

TEST_F(KeyMonitorsTest, WithTheReelsOpenTheZoomKeysAndTheWheelZoomAndPan)
{
    model.openReels(nullptr);
    press(Qt::Key_Equal);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.25);
    press(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.25 * 1.25);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.25);

    QWidget *page = delegate->mainWindow()->centralWidget();
    const auto wheel = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &event);
        return event.isAccepted();
    };
    wheel(QPoint(0, 120), QPoint(0, 120), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1.25 * 1.25);
    wheel(QPoint(3, -7), QPoint(3, -7), Qt::NoModifier);
    EXPECT_EQ(model.reelsPan(), QSizeF(3, -7));

    press(Qt::Key_0);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1);
    EXPECT_EQ(model.reelsPan(), QSizeF(0, 0));
    // Unzoomed, plain scrolling is the pager's.
    wheel(QPoint(0, 30), QPoint(0, 30), Qt::NoModifier);
    EXPECT_EQ(model.reelsPan(), QSizeF(0, 0));
    model.closeReels();
}

TEST_F(KeyMonitorsTest, TheWheelLeavesClosedReelsAlone)
{
    QWidget *page = delegate->mainWindow()->centralWidget();
    QWheelEvent zoom(QPointF(10, 10), QPointF(10, 10), QPoint(0, 120), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    EXPECT_FALSE(delegate->monitors().wheel(zoom, page));
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1);
}

// With a viewer open the results' keys are not the grid's, wherever the picks and groups stand.
TEST(KeyMonitors, WithAViewerOpenTheResultsKeysLeaveTheGridAlone)
{
    const auto viewing = [](bool picking, bool grouped) {
        Situation now = results();
        now.viewing = true;
        now.picking = picking;
        now.localPicks = picking;
        now.grouped = grouped;
        return now;
    };
    Situation reelsOverViewer = reels();
    reelsOverViewer.viewing = true;
    const KeyCase cases[] = {
        {"escape with picks", viewing(true, false), Qt::Key_Escape, kNone, Key::undecided},
        {"escape with groups", viewing(false, true), Qt::Key_Escape, kNone, Key::undecided},
        {"escape with picks and groups", viewing(true, true), Qt::Key_Escape, kNone, Key::undecided},
        {"delete", viewing(true, false), Qt::Key_Delete, kNone, Key::undecided},
        {"command backspace", viewing(true, false), Qt::Key_Backspace, kCommand, Key::undecided},
        {"command delete", viewing(true, false), Qt::Key_Delete, kCommand, Key::undecided},
        {"command A", viewing(false, true), Qt::Key_A, kCommand, Key::undecided},
        {"the reels over a viewer keep their keys", reelsOverViewer, Qt::Key_Escape, kNone, Key::closeReels},
    };
    for (const auto &each : cases)
        EXPECT_EQ(KeyMonitors::resultKeys(each.key, each.modifiers, each.now), each.expected) << each.name;
}

namespace {

// The main window over files of this machine and a video, with a viewer open on one of them.
class KeyMonitorsViewerTest : public KeyMonitorsTest
{
protected:
    enum class Viewer { picture, video };
    enum class Behind { picks, groups };

    void SetUp() override
    {
        KeyMonitorsTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        panels = FilePanels::current();
        // A trash the keys wrongly ran asks here, and is told no.
        FilePanels::current().confirmTrash = [this](const QString &message, const QString &) {
            asked << message;
            return std::optional<FilePanels::Confirmed>();
        };
        const QList<RawHit> local = test::localPictures(QDir(folder.path()), QStringLiteral("p"), 3);
        for (const RawHit &raw : local)
            files << QUrl(raw.full).toLocalFile();
        model.showBookmarks();
        model.add("local", local);
        model.add("google", {test::videoHit("harbour-timelapse", 42)});
        model.rebuild();
        for (Hit *hit : model.flat())
            (hit->kind == HitKind::video ? video : pictures) << hit;
        ASSERT_EQ(pictures.size(), 3);
        ASSERT_EQ(video.size(), 1);
    }

    void TearDown() override
    {
        model.setViewing(nullptr);
        FilePanels::current() = panels;
        if (QuickLookGallery::shared().isVisible())
            QuickLookGallery::shared().panel()->hide();
    }

    // No viewer, no preview, no question asked, and the main window the active one again.
    void startOver()
    {
        model.setViewing(nullptr);
        asked.clear();
        if (QuickLookGallery::shared().isVisible())
            QuickLookGallery::shared().panel()->hide();
        MainWindow *window = delegate->mainWindow();
        if (QApplication::activeWindow() != window) {
            ASSERT_TRUE(test::activate(window));
        }
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    }

    // Two local pictures picked, or the results grouped with nothing picked; the third
    // picture selected, as after a click on it.
    void arrange(Behind behind)
    {
        model.pickNone();
        model.setGrouped(false);
        for (Hit *hit : model.flat()) {
            hit->group = 0;
            hit->keep = false;
        }
        if (behind == Behind::picks) {
            model.setPicked({pictures[0]->id(), pictures[1]->id()});
        } else {
            model.setGrouped(true);
            pictures[0]->group = 1;
            pictures[0]->keep = true;
            pictures[1]->group = 1;
        }
        // Shown as the grouping shows them, so that nothing later lays them out anew.
        model.rebuild();
        model.setSelected(pictures[2]->id());
        shownBefore = model.shown();
    }

    bool viewerOpen(Viewer viewer) const
    {
        MainWindow *window = delegate->mainWindow();
        if (viewer == Viewer::picture)
            return window->viewer()->isOpen() && window->viewer()->isVisible();
        const auto *shown = window->videoViewerSlot()->findChild<VideoViewer *>();
        return shown && shown->isOpen() && shown->isVisible();
    }

    // What lies behind the viewer is as `arrange` left it.
    void expectUntouched(Behind behind, const std::string &when)
    {
        if (behind == Behind::picks) {
            EXPECT_EQ(model.picked(), (QSet<int>{pictures[0]->id(), pictures[1]->id()})) << when;
        } else {
            EXPECT_TRUE(model.picked().isEmpty()) << when;
            EXPECT_TRUE(model.grouped()) << when;
            EXPECT_EQ(pictures[0]->group, 1) << when;
            EXPECT_TRUE(pictures[0]->keep) << when;
        }
        EXPECT_EQ(model.shown(), shownBefore) << when;
        EXPECT_TRUE(asked.isEmpty()) << when << ": the Trash asked " << asked.join(" / ").toStdString();
        for (const QString &file : std::as_const(files))
            EXPECT_TRUE(QFileInfo::exists(file)) << when;
        EXPECT_FALSE(QuickLookGallery::shared().isVisible()) << when;
        EXPECT_FALSE(model.preparing().has_value()) << when;
    }

    QTemporaryDir folder;
    QStringList files;
    QList<Hit *> pictures;
    QList<Hit *> video;
    QStringList asked;
    FilePanels panels;
    qint64 shownBefore = 0;
};

} // namespace

// The grid's keys do nothing behind an open viewer, and Escape closes the viewer alone. Each
// key starts afresh: the viewer just opened over the picks or the groups.
TEST_F(KeyMonitorsViewerTest, WhileAViewerIsOpenItsKeysAreItsOwnAndEscapeClosesOnlyIt)
{
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } keys[] = {
        {"Escape", Qt::Key_Escape, kNone, true},
        {"Delete", Qt::Key_Delete, kNone, false},
        {"Ctrl+Backspace", Qt::Key_Backspace, kCommand, false},
        {"Ctrl+Delete", Qt::Key_Delete, kCommand, false},
        {"Ctrl+A", Qt::Key_A, kCommand, false},
        {"Space", Qt::Key_Space, kNone, false},
    };
    for (const Viewer viewer : {Viewer::picture, Viewer::video}) {
        for (const Behind behind : {Behind::picks, Behind::groups}) {
            for (const auto &each : keys) {
                const std::string when = std::string(viewer == Viewer::picture ? "picture viewer" : "video viewer")
                    + (behind == Behind::picks ? ", picks, " : ", groups, ") + each.name;
                startOver();
                arrange(behind);
                model.view(viewer == Viewer::picture ? pictures[1] : video[0]);
                ASSERT_TRUE(test::waitFor([&] { return viewerOpen(viewer); })) << when;

                press(each.key, each.modifiers);
                if (each.closes) {
                    EXPECT_EQ(model.viewing(), nullptr) << when;
                    EXPECT_TRUE(test::waitFor([&] { return !viewerOpen(viewer); })) << when;
                } else {
                    EXPECT_TRUE(viewerOpen(viewer)) << when;
                    EXPECT_NE(model.viewing(), nullptr) << when;
                }
                expectUntouched(behind, when);
            }
        }
    }
}

// A search begun behind the picture viewer (Ctrl+R runs the search again) lets go of the
// results, but not of the picture shown nor of the one the viewer was opened with: the viewer
// stays open on its picture, the grid's keys stay off the new results, and Escape closes it.
TEST_F(KeyMonitorsViewerTest, AReloadBehindThePictureViewerLeavesItOpenOnItsPicture)
{
    startOver();
    PictureViewer *viewer = delegate->mainWindow()->viewer();
    Hit *next = model.step(pictures[0], 1);
    ASSERT_TRUE(next && next->kind != HitKind::video);
    const QPointer<Hit> opened = pictures[0];
    model.view(opened);
    ASSERT_TRUE(test::waitFor([&] { return viewerOpen(Viewer::picture); }));
    // Paged on: the picture shown is not the one the viewer was opened with.
    press(Qt::Key_Right);
    const QPointer<Hit> shown = viewer->hit();
    ASSERT_EQ(shown.data(), next);
    const int openedID = opened->id();

    press(Qt::Key_R, kCommand);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(model.byID(openedID), nullptr) << "the search didn't start again";
    ASSERT_TRUE(opened) << "the result viewed was deleted under the viewer";
    ASSERT_TRUE(shown) << "the picture shown was deleted under the viewer";
    EXPECT_EQ(model.viewing(), opened.data());
    EXPECT_TRUE(viewerOpen(Viewer::picture));
    EXPECT_EQ(viewer->hit(), shown.data());

    model.add("google", {test::pictureHit("after.jpg", 800, 600, 90000)});
    model.rebuild();
    ASSERT_FALSE(model.flat().isEmpty());
    press(Qt::Key_A, kCommand);
    EXPECT_TRUE(model.picked().isEmpty());

    press(Qt::Key_Escape);
    EXPECT_EQ(model.viewing(), nullptr);
    EXPECT_TRUE(test::waitFor([&] { return !viewerOpen(Viewer::picture); }));
    // Once the viewer has closed nothing keeps them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(shown);
}

namespace {

// The viewer's widget: the picture viewer, or the video viewer in its place.
QWidget *viewerWidget(MainWindow *window, bool picture)
{
    if (picture)
        return window->viewer();
    return window->videoViewerSlot()->findChild<VideoViewer *>();
}

bool inside(const QWidget *outer, const QWidget *widget)
{
    return outer && widget && (widget == outer || outer->isAncestorOf(widget));
}

} // namespace

// A viewer opened while the reels show (File ▸ Selected Result ▸ View stays in reach) lies
// under them: what shows is the reels, and Escape closes them first. The viewer then shows,
// has the keys, and a second Escape closes it.
TEST_F(KeyMonitorsViewerTest, AViewerOpenedUnderTheReelsStaysUnderThemUntilTheyClose)
{
    MainWindow *window = delegate->mainWindow();
    QWidget *root = window->centralWidget();
    for (const Viewer viewer : {Viewer::picture, Viewer::video}) {
        const bool picture = viewer == Viewer::picture;
        const std::string when = picture ? "picture viewer" : "video viewer";
        startOver();
        model.openReels(pictures[0]);
        ASSERT_TRUE(test::waitFor([&] { return window->reelsSlot()->isVisible(); })) << when;
        model.view(picture ? pictures[1] : video[0]);
        ASSERT_TRUE(test::waitFor([&] { return viewerOpen(viewer); })) << when;
        const QPoint middle = root->rect().center();
        EXPECT_TRUE(inside(window->reelsSlot(), root->childAt(middle))) << when << ": the viewer lies over the reels";
        EXPECT_TRUE(inside(window->reelsSlot(), QApplication::focusWidget())) << when;

        press(Qt::Key_Escape);
        EXPECT_FALSE(model.reelsOpen()) << when;
        ASSERT_TRUE(test::waitFor([&] { return !window->reelsSlot()->isVisible(); })) << when;
        EXPECT_TRUE(viewerOpen(viewer)) << when;
        EXPECT_TRUE(inside(viewerWidget(window, picture), root->childAt(middle))) << when;
        EXPECT_TRUE(inside(viewerWidget(window, picture), QApplication::focusWidget())) << when;

        press(Qt::Key_Escape);
        EXPECT_EQ(model.viewing(), nullptr) << when;
        EXPECT_TRUE(test::waitFor([&] { return !viewerOpen(viewer); })) << when;

        // The other way round (View ▸ Reels over an open viewer) ends the same.
        model.view(picture ? pictures[1] : video[0]);
        ASSERT_TRUE(test::waitFor([&] { return viewerOpen(viewer); })) << when;
        model.openReels(pictures[0]);
        ASSERT_TRUE(test::waitFor([&] { return window->reelsSlot()->isVisible(); })) << when;
        EXPECT_TRUE(inside(window->reelsSlot(), root->childAt(middle))) << when;
        EXPECT_TRUE(test::waitFor([&] { return inside(window->reelsSlot(), QApplication::focusWidget()); })) << when;
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitFor([&] { return !window->reelsSlot()->isVisible(); })) << when;
        EXPECT_TRUE(inside(viewerWidget(window, picture), QApplication::focusWidget())) << when;
        press(Qt::Key_Escape);
        EXPECT_EQ(model.viewing(), nullptr) << when;
    }
}

// While a viewer shows the focus stays inside it: Tab and Shift+Tab go round its own widgets
// and what it covers (the search field, the filter row, the selection bar) takes none, so the
// keys stay the viewer's. Once it closes the grid has the focus again, as before it opened, and
// Escape goes on with the picks and then the groups.
TEST_F(KeyMonitorsViewerTest, TheFocusStaysInsideAViewerAndGoesBackToTheGridWhenItCloses)
{
    MainWindow *window = delegate->mainWindow();
    ResultsGrid *grid = window->results();
    for (const Viewer viewer : {Viewer::picture, Viewer::video}) {
        const bool picture = viewer == Viewer::picture;
        const std::string when = picture ? "picture viewer" : "video viewer";
        startOver();
        arrange(Behind::groups);
        model.setPicked({pictures[0]->id(), pictures[1]->id()});
        field()->setText("lanterns");
        grid->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(grid->hasFocus()) << when;
        model.view(picture ? pictures[2] : video[0]);
        ASSERT_TRUE(test::waitFor([&] { return viewerOpen(viewer); })) << when;
        QWidget *shown = viewerWidget(window, picture);
        const auto focusInside = [&] { return inside(shown, QApplication::focusWidget()); };
        EXPECT_TRUE(test::waitFor(focusInside)) << when;

        for (int n = 0; n < 4; ++n) {
            press(Qt::Key_Tab);
            EXPECT_TRUE(focusInside()) << when << ": after Tab " << n + 1;
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_TRUE(focusInside()) << when << ": after Shift+Tab " << n + 1;
        }
        field()->setFocus();
        EXPECT_TRUE(focusInside()) << when << ": the covered field took the focus";
        press(Qt::Key_Space);
        press(Qt::Key_A, kCommand);
        EXPECT_EQ(field()->text(), "lanterns") << when;
        EXPECT_EQ(field()->selectedText(), "") << when;
        EXPECT_EQ(model.picked().size(), 2) << when;

        press(Qt::Key_Escape);
        EXPECT_EQ(model.viewing(), nullptr) << when;
        ASSERT_TRUE(test::waitFor([&] { return !viewerOpen(viewer); })) << when;
        EXPECT_TRUE(grid->hasFocus()) << when;
        press(Qt::Key_Escape);
        EXPECT_TRUE(model.picked().isEmpty()) << when;
        EXPECT_TRUE(model.grouped()) << when;
        press(Qt::Key_Escape);
        EXPECT_FALSE(model.grouped()) << when;
    }
}

// Ctrl+V behind a viewer is the Edit menu's paste, which searches what the clipboard holds
// whatever window has the keys: the search begins behind the viewer, which stays open on its
// result until Escape closes it.
TEST_F(KeyMonitorsViewerTest, APasteBehindAViewerSearchesAndLeavesTheViewerOpen)
{
    for (const Viewer viewer : {Viewer::picture, Viewer::video}) {
        const std::string when = viewer == Viewer::picture ? "picture viewer" : "video viewer";
        startOver();
        model.showBookmarks();
        model.add("local", {test::pictureHit("p1.png", 80, 60, 2000, "png")});
        model.add("google", {test::videoHit("harbour-timelapse", 42)});
        model.rebuild();
        Hit *shown = nullptr;
        for (Hit *hit : model.flat()) {
            if ((hit->kind == HitKind::video) == (viewer == Viewer::video))
                shown = hit;
        }
        ASSERT_TRUE(shown) << when;
        const QPointer<Hit> viewed = shown;
        model.view(viewed);
        ASSERT_TRUE(test::waitFor([&] { return viewerOpen(viewer); })) << when;

        auto *data = new QMimeData;
        data->setData("image/png", png(viewer == Viewer::picture ? 61 : 62, 40));
        QApplication::clipboard()->setMimeData(data);
        press(Qt::Key_V, kCommand);
        ASSERT_TRUE(test::waitFor([&] { return model.query().width == (viewer == Viewer::picture ? 61 : 62); }, 20000)) << when;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(viewed) << when;
        EXPECT_EQ(model.viewing(), viewed.data()) << when;
        EXPECT_TRUE(viewerOpen(viewer)) << when;

        press(Qt::Key_Escape);
        EXPECT_EQ(model.viewing(), nullptr) << when;
        EXPECT_TRUE(test::waitFor([&] { return !viewerOpen(viewer); })) << when;
    }
}

// A title selected with the mouse is what Ctrl+C copies, its own text whole, and not the
// result the Edit menu's Copy would copy otherwise; the viewer's keys still work after.
TEST_F(KeyMonitorsViewerTest, CtrlCCopiesTheSelectedTitleAndTheViewersKeysStillWork)
{
    MainWindow *window = delegate->mainWindow();
    for (const Viewer viewer : {Viewer::picture, Viewer::video}) {
        const bool picture = viewer == Viewer::picture;
        const std::string when = picture ? "picture viewer" : "video viewer";
        startOver();
        Hit *shown = picture ? pictures[1] : video[0];
        shown->title = kLongTitle;
        model.view(shown);
        ASSERT_TRUE(test::waitFor([&] { return viewerOpen(viewer); })) << when;
        auto *title = viewerWidget(window, picture)->findChild<LinesLabel *>();
        ASSERT_TRUE(title) << when;
        ASSERT_TRUE(test::waitFor([&] { return title->text().contains(u'\n'); })) << when;

        QApplication::clipboard()->setText(QStringLiteral("before"));
        const QPoint from(1, title->height() / 4);
        const QPoint to(title->width() - 1, title->height() * 3 / 4);
        QTest::mousePress(title, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), title->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(title, &move);
        QTest::mouseRelease(title, Qt::LeftButton, {}, to);
        // From the first line's start to the last one's end: all that shows.
        ASSERT_EQ(title->selectedText().size(), title->text().size()) << when;
        press(Qt::Key_C, kCommand);
        EXPECT_EQ(QApplication::clipboard()->text(), kLongTitle) << when;

        if (picture) {
            Hit *next = model.step(shown, 1);
            press(Qt::Key_Right);
            EXPECT_EQ(window->viewer()->hit(), next) << when;
        }
        press(Qt::Key_Escape);
        EXPECT_EQ(model.viewing(), nullptr) << when;
        EXPECT_TRUE(test::waitFor([&] { return !viewerOpen(viewer); })) << when;
    }
}
