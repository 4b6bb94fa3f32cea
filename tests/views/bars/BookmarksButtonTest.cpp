/*
 * Drives the bookmarks button against a bookmark store in a temporary folder and the model that
 * the base fixture provides. A test shows a search, reads the button's menu as a list of strings,
 * triggers an entry and then checks the store or the model for the effect. Entries are looked up
 * by the words they show, and looked up again after each change, so no test holds an action across
 * a rebuild of the menu. The chip that opens the menu is checked for its symbol, size and colours
 * from a grab of its pixels.
 */
#include "views/bars/BookmarksButton.h"

#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "saved/Bookmarks.h"
#include "support/Grabs.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each entry as it stands: "-" for a divider, "[x]" for a disabled entry, "> title" for a
// submenu followed by its entries indented.
QStringList entries(const QMenu &menu, const QString &indent = {})
{
    QStringList out;
    for (const QAction *action : menu.actions()) {
        // A separator without text is a plain divider. One with text is a section heading and
        // reads "# title", so a list tells the two apart.
        if (action->isSeparator() && test::menuShown(action->text()).isEmpty()) {
            out << indent + "-";
        } else if (action->isSeparator()) {
            out << indent + "# " + test::menuShown(action->text());
        } else if (action->menu()) {
            out << indent + "> " + test::menuShown(action->text());
            // The submenu's own entries follow directly, two spaces deeper, so one flat list
            // describes the whole tree.
            out << entries(*action->menu(), indent + "  ");
        } else {
            out << indent + (action->isEnabled() ? test::menuShown(action->text()) : "[" + test::menuShown(action->text()) + "]");
        }
    }
    return out;
}

// Finds an entry by the text it shows. Separators are passed over, so a section heading with the
// same words is not taken for an entry. Null when nothing matches, which lets a test also check
// that an entry is there at all.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (test::menuShown(action->text()) == text && !action->isSeparator())
            return action;
    }
    return nullptr;
}

// Looks inside the removal submenu only. A saved search has the same label there as in the main
// list, where triggering it would run the search instead. Null when the submenu or the label is
// absent.
QAction *removal(const QMenu &menu, const QString &label)
{
    QAction *sub = entry(menu, BookmarksButton::kRemoveSaved);
    return sub && sub->menu() ? entry(*sub->menu(), label) : nullptr;
}

class BookmarksButtonTest : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        test::silenceEngines();
        ASSERT_TRUE(folder.isValid());
    }

    void TearDown() override
    {
        // Drops the selection a test may have made before the base class takes its own state down.
        model.setSelected(std::nullopt);
        SharedModelTest::TearDown();
    }

    void wordSearch(const QString &text)
    {
        // The mode is stored along with a bookmarked search, so the "photos" expected from the
        // store later comes from here.
        model.setModeQuietly(QStringLiteral("photos"));
        test::showSearch(model, test::wordsQuery(text),
                         {test::pictureHit("red-fox.jpg", 800, 600, 1000), test::pictureHit("owl.jpg", 640, 480, 900)});
    }

    // Draws the menu without opening it. Nothing has laid it out on screen, so it is given its
    // natural size first.
    void grab(const QString &name)
    {
        QMenu *menu = button.menu();
        menu->adjustSize();
        const QImage image = menu->grab().toImage();
        EXPECT_TRUE(test::drawnIn(image, image.rect()));
        EXPECT_TRUE(test::saveGrab(image, name));
    }

    // The order of these three matters: the store is given a path inside the folder, and the
    // button is built on the store. Destruction runs the other way, so the button goes before the
    // store and the store before the folder.
    QTemporaryDir folder;
    Bookmarks marks{folder.filePath("bookmarks.json")};
    BookmarksButton button{marks, model};
};

TEST_F(BookmarksButtonTest, WithoutBookmarksShowsADisabledCountAndKeepsTheSearch)
{
    wordSearch("red fox");

    EXPECT_EQ(entries(*button.menu()), (QStringList{"[Show Bookmarks (0)]", "Bookmark This Search"}));
    EXPECT_EQ(test::symbolShown(*button.chip()), "star");
    EXPECT_EQ(button.chip()->toolTip(), "Bookmarks: the results you keep and your saved searches");
    grab("bookmarks-menu-empty.png");

    // The entry carries no words of its own, so what reaches the store must come from the search
    // on show.
    entry(*button.menu(), BookmarksButton::kBookmarkThisSearch)->trigger();

    ASSERT_EQ(marks.searches().size(), 1);
    EXPECT_EQ(marks.searches()[0].text, "red fox");
    EXPECT_EQ(marks.searches()[0].mode, "photos");
}

TEST_F(BookmarksButtonTest, KeepingTheSearchNeedsAStartedSearchWithWordsOutsideTheBookmarks)
{
    // The search counts as started but has no words, which is one of the two ways the entry gets
    // disabled. The other is showing the bookmarks, further down.
    Query noWords;
    test::showSearch(model, noWords, {});
    EXPECT_FALSE(entry(*button.menu(), BookmarksButton::kBookmarkThisSearch)->isEnabled());

    wordSearch("owls");
    EXPECT_TRUE(entry(*button.menu(), BookmarksButton::kBookmarkThisSearch)->isEnabled());

    model.showBookmarks();
    EXPECT_FALSE(entry(*button.menu(), BookmarksButton::kBookmarkThisSearch)->isEnabled());
    // The same switch to the bookmarks also fills the star on the chip.
    EXPECT_EQ(test::symbolShown(*button.chip()), "star-fill");
}

TEST_F(BookmarksButtonTest, TheSelectedResultIsBookmarkedAndUnbookmarkedFromTheMenu)
{
    wordSearch("red fox");
    // With nothing selected there is no entry about a selected result, not even a disabled one.
    EXPECT_EQ(entries(*button.menu()).size(), 2);

    // The key is worked out from a picture built with the same values as in wordSearch. Change
    // them there and this lookup finds nothing.
    Hit *fox = model.byKey(test::pictureHit("red-fox.jpg", 800, 600, 1000).key());
    ASSERT_TRUE(fox);
    model.setSelected(fox->id());
    EXPECT_EQ(entries(*button.menu()),
              (QStringList{"[Show Bookmarks (0)]", "Bookmark This Search", BookmarksButton::kBookmarkSelected}));

    entry(*button.menu(), BookmarksButton::kBookmarkSelected)->trigger();
    EXPECT_TRUE(marks.isMarked(*fox));
    // One bookmark changes two entries: the count goes from 0 to 1 and becomes clickable, and the
    // entry for the selected result turns from adding to removing.
    EXPECT_EQ(entries(*button.menu()),
              (QStringList{"Show Bookmarks (1)", "Bookmark This Search", BookmarksButton::kRemoveSelected}));
    grab("bookmarks-menu-selected.png");

    entry(*button.menu(), BookmarksButton::kRemoveSelected)->trigger();
    EXPECT_FALSE(marks.isMarked(*fox));
    EXPECT_TRUE(entry(*button.menu(), BookmarksButton::kBookmarkSelected));
}

TEST_F(BookmarksButtonTest, SavedSearchesAreListedToRunAndToRemove)
{
    wordSearch("red fox");
    // Two different modes, so the list below also checks the name shown for each: "local" reads as
    // "This Computer" and "photos" as "Photos". "cats" is saved last and listed first.
    marks.saveSearch("red fox", "local");
    marks.saveSearch("cats", "photos");

    EXPECT_EQ(entries(*button.menu()), (QStringList{
                                           "[Show Bookmarks (0)]",
                                           "Bookmark This Search",
                                           "-",
                                           "# Saved searches",
                                           "cats (Photos)",
                                           "red fox (This Computer)",
                                           "> Remove a Saved Search",
                                           "  cats (Photos)",
                                           "  red fox (This Computer)",
                                       }));
    grab("bookmarks-menu-saved.png");

    entry(*button.menu(), "cats (Photos)")->trigger();
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_EQ(model.query().text, "cats");
    // Triggering the entry started a search. It is left to finish before the menu is used again.
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));

    // Removing "red fox" must leave "cats" alone, though "cats" is the search now on show.
    removal(*button.menu(), "red fox (This Computer)")->trigger();
    ASSERT_EQ(marks.searches().size(), 1);
    EXPECT_EQ(marks.searches()[0].text, "cats");

    removal(*button.menu(), "cats (Photos)")->trigger();
    EXPECT_TRUE(marks.searches().isEmpty());
    // With the last saved search gone, the divider, the heading and the removal submenu go as
    // well.
    EXPECT_EQ(entries(*button.menu()), (QStringList{"[Show Bookmarks (0)]", "Bookmark This Search"}));
}

TEST_F(BookmarksButtonTest, SavedSearchesShowTheirWordsAsTheyAre)
{
    wordSearch("red fox");
    // Qt reads a single "&" in an action's text as the mark for a keyboard mnemonic and "&&" as
    // one literal "&". Put in as it is, "R&B" would lose its ampersand and "&&" would show only
    // one, so these three cover a mark inside a word, one between spaces and a doubled one.
    marks.saveSearch("R&B", "photos");
    marks.saveSearch("cats & dogs", "videos");
    marks.saveSearch("&&", "photos");

    EXPECT_EQ(entries(*button.menu()), (QStringList{
                                           "[Show Bookmarks (0)]",
                                           "Bookmark This Search",
                                           "-",
                                           "# Saved searches",
                                           "&& (Photos)",
                                           "cats & dogs (Videos)",
                                           "R&B (Photos)",
                                           "> Remove a Saved Search",
                                           "  && (Photos)",
                                           "  cats & dogs (Videos)",
                                           "  R&B (Photos)",
                                       }));
    grab("bookmarks-menu-verbatim.png");
    // No letter of the user's words becomes a keyboard mark.
    for (const QAction *action : button.menu()->actions()) {
        if (test::menuShown(action->text()).contains(u'&'))
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
    }

    // The query must get the words as they were saved, not the form the menu needs to show them.
    entry(*button.menu(), "R&B (Photos)")->trigger();
    EXPECT_EQ(model.query().text, "R&B");
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
    removal(*button.menu(), "cats & dogs (Videos)")->trigger();
    // Three were saved and one removed, so a label with an ampersand still leads to its own
    // search.
    EXPECT_EQ(marks.searches().size(), 2);
}

TEST_F(BookmarksButtonTest, IsTheStarAloneOnAnUnlitChip)
{
    wordSearch("red fox");
    // A saved search is in the store, so the chip is checked with something to list and must stay
    // unlit all the same.
    marks.saveSearch("cats", "photos");
    // The button is never shown here, so it has to be given its size before the chip is measured.
    button.adjustSize();
    auto *chip = qobject_cast<Chip *>(button.findChild<QAbstractButton *>());
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->toolTip(), BookmarksButton::kHelp);
    EXPECT_TRUE(chip->text().isEmpty());
    // The chip's margins around the star, with no pull-down mark after it.
    EXPECT_EQ(chip->size(), chip->sizeHint());
    // Two paddings and one symbol leave no room for text or an arrow.
    EXPECT_EQ(chip->width(), 2 * Chip::kPadX + Chip::kSymbol);
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    // Unlit whatever the store holds or the model shows: the panel's fill inside the line's
    // rim, nothing of the accent; only the star changes, and fills while the bookmarks show.
    const QRect star(Chip::kPadX, (chip->height() - Chip::kSymbol) / 2, Chip::kSymbol, Chip::kSymbol);
    // The bound for the count of background pixels inside the star's square. It starts at the
    // whole square, so the outlined star must cover at least one pixel. The loop then lowers it to
    // the count just measured, so the filled star must leave less background than the outlined
    // one.
    int bare = star.width() * star.height();
    for (const char *shown : {"star", "star-fill"}) {
        SCOPED_TRACE(shown);
        // The loop never leaves the bookmarks again, so the plain star has to come first in the
        // list.
        if (QLatin1String(shown) == u"star-fill")
            model.showBookmarks();
        EXPECT_FALSE(chip->lit());
        EXPECT_EQ(test::symbolShown(*chip), QLatin1String(shown));
        const QImage image = chip->grab().toImage();
        EXPECT_TRUE(test::saveGrab(image, QStringLiteral("bookmarks-chip-%1.png").arg(QLatin1String(shown))));
        // Halfway into the left padding at mid-height: inside the chip but clear of the star.
        EXPECT_EQ(image.pixelColor(Chip::kPadX / 2, image.height() / 2), Brand::Look::surface());
        // A strip four pixels wide in the middle of the top row, where the rim runs straight and
        // away from the corners.
        EXPECT_GT(test::pixelsOf(image, Brand::Look::line(), QRect(image.width() / 2 - 2, 0, 4, 1), 12), 0);
        EXPECT_EQ(test::pixelsOf(image, Brand::red(), {}, 40), 0);
        const int ground = test::pixelsOf(image, Brand::Look::surface(), star, 4);
        EXPECT_LT(ground, bare);
        bare = ground;
    }
}

TEST(BookmarksButtonLabel, CountsTheBookmarkedResults)
{
    // The label is made from the count alone, so it needs no button, store or model.
    EXPECT_EQ(BookmarksButton::showLabel(0), "Show Bookmarks (0)");
    EXPECT_EQ(BookmarksButton::showLabel(3), "Show Bookmarks (3)");
}

} // namespace
