/*
 * Checks the duplicates menu against the process-wide search model: which items it offers in each
 * state of a search, what the items do, and how it looks in the filter row. The tests fill the
 * model with made-up results, announce the menu as about to show, and compare its items or trigger
 * one. Finding duplicates runs on after the click, so a test waits for the model to settle before
 * it reads the groups. Since the model is shared, grouping and picks are cleared around each test,
 * and a test that switches to the local mode sets "photos" again at its end.
 */
#include "views/bars/DuplicatesMenu.h"

#include "fetch/FileOpsTesting.h"
#include "local/GeneratedPictures.h"
#include "support/Grabs.h"
#include "views/bars/FilterRow.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QTest>

using test::FileOpsFixture;

namespace {

// Packs a picture into a data: address, so a thumbnail travels inside the result itself and needs
// no server.
QString dataAddress(const QImage &image)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(test::encoded(image, "png").toBase64());
}

// A web picture whose thumbnail is one of the made-up scenes at a size.
RawHit copyOf(const QString &name, quint32 scene, int width)
{
    // A width of 1600 gives a picture of 1600 by 1200 with 480,000 bytes and a thumbnail of 400 by
    // 300; 800 gives half of each side and half the bytes. Two calls with the same scene therefore
    // look alike and differ in size, which is what makes one of them the extra copy.
    RawHit raw = test::pictureHit(name, width, width * 3 / 4, width * 300);
    raw.thumb = dataAddress(test::scene(scene).scaled(QSize(width / 4, width * 3 / 16), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return raw;
}

class DuplicatesMenuTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        test::silenceEngines();
        // The model outlives each test, so picks and grouping are cleared here as well as in
        // TearDown.
        model.pickNone();
        model.setGrouped(false);
    }

    void TearDown() override
    {
        model.setGrouped(false);
        model.pickNone();
        // Work on the local library may still be running after a test that searched this machine.
        // It has to end before the base fixture takes its state down.
        EXPECT_TRUE(test::waitFor([] { return !LocalLibrary::shared().running(); }, kDeadlineMs));
        FileOpsFixture::TearDown();
    }

    // The items as they read, "(off)" after a disabled one.
    static QStringList texts(DuplicatesMenu &menu)
    {
        // Sends the signal that opening the menu would send, so the items are read for the model's
        // present state without a popup on screen.
        emit menu.menu()->aboutToShow();
        QStringList out;
        for (const QAction *action : menu.menu()->actions()) {
            if (action->isSeparator())
                out << QStringLiteral("-");
            else
                out << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return out;
    }

    // Triggers the item as a click would, and only if it is enabled. False means it is absent or
    // off, so a caller's ASSERT_TRUE also checks that the item could be chosen.
    static bool choose(DuplicatesMenu &menu, const QString &text)
    {
        emit menu.menu()->aboutToShow();
        for (QAction *action : menu.menu()->actions()) {
            if (action->text() == text && action->isEnabled()) {
                action->trigger();
                // Leaves at once, since the trigger may change the menu being walked.
                return true;
            }
        }
        return false;
    }

    // Two pictures, each twice at two sizes, and one alone.
    void showCopies()
    {
        test::showFixture(model, {copyOf(QStringLiteral("fox-big.jpg"), 1, 1600), copyOf(QStringLiteral("fox-small.jpg"), 1, 800),
                                  copyOf(QStringLiteral("owl-big.jpg"), 2, 1600), copyOf(QStringLiteral("owl-small.jpg"), 2, 800),
                                  copyOf(QStringLiteral("lone.jpg"), 3, 1200)});
    }

    SearchModel &model = SearchModel::shared();
};

// Read from the menu at run time would come before the library has made its texts.
const QString kIn = QStringLiteral("Find Duplicates in These Results");

} // namespace

// The items in each state of the search, and what shows on the chip.
TEST_F(DuplicatesMenuTest, TheItemsFollowTheSearch)
{
    DuplicatesMenu menu(model);
    EXPECT_EQ(menu.chip()->text(), QStringLiteral("Duplicates"));
    EXPECT_EQ(menu.chip()->toolTip(), DuplicatesMenu::kHelp);
    EXPECT_FALSE(menu.chip()->lit());

    const RawHit one = test::pictureHit(QStringLiteral("dup-one.jpg"), 800, 600, 1000);
    enum class Search { web, video, local };
    // Each row names a kind of search, how many results it shows, whether they are grouped, and
    // the items expected. The local search comes last because the steps after the loop choose an
    // item that only it offers.
    const struct {
        const char *name;
        Search search;
        int shown;
        bool grouped;
        QStringList items;
    } cases[] = {
        {"a web search", Search::web, 3, false, {kIn}},
        {"one shown result", Search::web, 1, false, {kIn + " (off)"}},
        {"a video search", Search::video, 3, false, {kIn + " (off)"}},
        {"grouped", Search::web, 3, true, {kIn, "-", DuplicatesMenu::kPickExtraCopies, DuplicatesMenu::kShowAll}},
        {"a search of this machine", Search::local, 3, false, {DuplicatesMenu::kOnThisMac, kIn}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Query query = Query::initial();
        query.text = QStringLiteral("copies");
        query.videos = c.search == Search::video;
        query.local = c.search == Search::local;
        QList<RawHit> rows;
        // Each name is different, so the rows stay separate results and the count shown can match
        // the case.
        for (int n = 0; n < c.shown; ++n)
            rows << test::pictureHit(QStringLiteral("dup-%1.jpg").arg(n), 800, 600, 1000 + n);
        if (c.search == Search::video) {
            rows.clear();
            for (int n = 0; n < c.shown; ++n)
                rows << test::videoHit(QStringLiteral("dup-clip-%1").arg(n), 30);
        }
        test::showSearch(model, query, rows);
        // If some results were hidden, the case would be checking the menu for another count than
        // it names.
        ASSERT_EQ(model.shown(), c.shown);
        // Grouping is switched by hand after the search is shown, with no scan for duplicates,
        // because only the state matters to the items.
        model.setGrouped(c.grouped);
        EXPECT_EQ(texts(menu), c.items);
        if (c.search == Search::local)
            EXPECT_EQ(menu.menu()->actions().first()->toolTip(), DuplicatesMenu::kOnThisMacHelp);
    }

    // The duplicate search of the whole index: extra copies to pick, nothing to show again.
    ASSERT_TRUE(choose(menu, DuplicatesMenu::kOnThisMac));
    // The query changes as soon as the item is chosen; the results come later, hence the wait
    // below.
    EXPECT_TRUE(model.query().local);
    EXPECT_TRUE(model.query().duplicates);
    EXPECT_EQ(model.mode(), QStringLiteral("local"));
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }, kDeadlineMs));
    EXPECT_EQ(texts(menu), (QStringList{DuplicatesMenu::kOnThisMac, kIn + " (off)", "-", DuplicatesMenu::kPickExtraCopies}));
    // The item moved the shared model to "local", so the mode is set back for the tests that
    // follow.
    model.setModeQuietly(QStringLiteral("photos"));
}

// Grouping the results on screen, picking the extra copies, and showing all again.
TEST_F(DuplicatesMenuTest, FindPickAndShowAllRunThroughTheModel)
{
    DuplicatesMenu menu(model);
    showCopies();
    EXPECT_EQ(texts(menu), QStringList{kIn});
    ASSERT_TRUE(choose(menu, kIn));
    // Both conditions count: grouping must be on and the scan over, or the picking below could
    // meet unfinished groups. If the wait fails, the model's notice is printed.
    ASSERT_TRUE(test::waitFor([this] { return model.grouped() && !model.scanning(); }, kDeadlineMs))
        << model.notice().value_or(QString()).toStdString();
    EXPECT_EQ(texts(menu), (QStringList{kIn, "-", DuplicatesMenu::kPickExtraCopies, DuplicatesMenu::kShowAll}));

    // One extra copy in each group of two.
    ASSERT_TRUE(choose(menu, DuplicatesMenu::kPickExtraCopies));
    QStringList picked;
    for (const Hit *hit : model.pickedHits())
        picked << hit->title;
    picked.sort();
    // The smaller picture of each pair is picked, 800 wide against 1600. "lone" belongs to no pair
    // and stays unpicked.
    EXPECT_EQ(picked, (QStringList{"fox small", "owl small"}));

    // Showing all again clears every pick, also one made by hand.
    QSet<int> more = model.picked();
    // Adds "lone" by hand to the two picks made by the menu, so the clearing is tested on a pick
    // that has nothing to do with a group.
    for (const Hit *hit : model.hits()) {
        if (hit->title == u"lone")
            more.insert(hit->id());
    }
    model.setPicked(more);
    ASSERT_TRUE(choose(menu, DuplicatesMenu::kShowAll));
    EXPECT_FALSE(model.grouped());
    EXPECT_TRUE(model.picked().isEmpty());
    for (const Hit *hit : model.hits()) {
        // Group 0 and no keep mark are the state of a result outside any group.
        EXPECT_EQ(hit->group, 0);
        EXPECT_FALSE(hit->keep);
    }
    EXPECT_EQ(texts(menu), QStringList{kIn});
}

// The menu as the filter row shows it, in each state, grabbed for looking at.
TEST_F(DuplicatesMenuTest, GrabsOfTheMenuInEachState)
{
    MainWindow window(model);
    Slot *slot = window.filterRow()->duplicatesSlot();
    // The slot is the parent and so owns the menu, which goes away with the window.
    auto *menu = new DuplicatesMenu(model, slot);
    slot->box()->addWidget(menu);
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    showCopies();
    // The chip must be visible in the row before the popup is placed under it.
    ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }));

    // Opens the menu below its chip, grabs it while it is on screen and hides it again. The number
    // of items, dividers included, serves to estimate the height of one line.
    const auto grab = [&](const QString &file, int items) {
        SCOPED_TRACE(file.toStdString());
        emit menu->menu()->aboutToShow();
        menu->menu()->popup(menu->chip()->mapToGlobal(QPoint(0, menu->chip()->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->menu()));
        const QImage image = menu->menu()->grab().toImage();
        menu->menu()->hide();
        EXPECT_TRUE(test::saveGrab(image, file));
        // The menu's dark panel, with a line of light text for each item.
        EXPECT_GT(test::pixelsOf(image, Brand::Look::surface(), {}, 12), image.width() * image.height() / 3);
        // The height is shared out evenly between the items, which is close enough to look for
        // text in the first line. The lower bound of 1 avoids dividing by zero.
        const int rowHeight = image.height() / std::max(items, 1);
        EXPECT_GT(rowHeight, 12);
        EXPECT_TRUE(test::drawnIn(image, QRect(10, 4, image.width() - 20, rowHeight)));
    };
    grab(QStringLiteral("duplicates-menu-results.png"), 1);
    const QImage chip = menu->chip()->grab().toImage();
    EXPECT_TRUE(test::saveGrab(chip, QStringLiteral("duplicates-chip.png")));
    EXPECT_GT(test::pixelsOf(chip, Qt::white, {}, 40), 20);

    model.groupDuplicates();
    ASSERT_TRUE(test::waitFor([this] { return model.grouped() && !model.scanning(); }, kDeadlineMs));
    // Four items: the search in these results, a divider, picking the extra copies and showing
    // all.
    grab(QStringLiteral("duplicates-menu-grouped.png"), 4);
    // Grouping is left before the next grab, which should show the menu of the machine-wide search
    // instead.
    model.leaveGrouping();

    model.findDuplicatesOnMac();
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }, kDeadlineMs));
    // Four again, but others: the machine-wide search, the disabled one for these results, a
    // divider and picking the extra copies.
    grab(QStringLiteral("duplicates-menu-this-mac.png"), 4);
    model.setModeQuietly(QStringLiteral("photos"));
}
