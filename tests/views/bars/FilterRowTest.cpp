/*
 * Runs the filter row inside a real main window and checks that its chips, slider, button and
 * spinner agree with the search model. A test loads made-up results, triggers a menu item or
 * changes the model, and reads back three things: the model's value, the chip's text and lit
 * state, and the number of results left. For the size filter the grid is asked as well, so a
 * filter that reaches the model but not the screen is noticed. The model is shared by the whole
 * process while the window is new for each test, so each test loads its own results first.
 */
#include "views/bars/FilterRow.h"

#include "views/window/MainWindowTesting.h"
#include "model/SearchModel.h"
#include "views/look/Chip.h"
#include "runtime/Hit.h"
#include "runtime/SizeFilter.h"
#include "views/window/MainWindow.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/Spinner.h"
#include "support/FreshProcess.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class FilterRowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        window.show();
        // The checks on visible chips mean something only once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The action titled `title` in the chip's menu or one of its submenus.
    static QAction *item(Chip *chip, const QString &title, const QString &submenu = {})
    {
        QMenu *menu = chip->menu();
        if (!submenu.isEmpty()) {
            // With a submenu named, the search moves into it. If no submenu has that title, the
            // chip's own menu is searched instead and the missing item is reported below.
            for (QAction *action : menu->actions()) {
                if (action->menu() && action->text() == submenu)
                    menu = action->menu();
            }
        }
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        // Records the failure with the title, so the log names the item that was looked for.
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }

    static QStringList titles(QMenu *menu)
    {
        QStringList list;
        for (QAction *action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return list;
    }

    // How many results the grid has laid out.
    qsizetype laidOut() const
    {
        const QList<Hit *> &all = model.hits();
        // Asks the grid for each result of the model, so this is what is laid out and not what the
        // model believes is shown.
        return std::count_if(all.begin(), all.end(), [this](const Hit *hit) {
            return window.results()->grid().find(hit->id()).has_value();
        });
    }

    SearchModel &model = SearchModel::shared();
    MainWindow window{model};
    FilterRow *row = window.filterRow();
};

// Neither flag set means a plain photo search, which is how the last row of the table below uses
// it.
Query searchOf(bool videos, bool logos)
{
    Query query = test::wordsQuery(QStringLiteral("harbour"));
    query.videos = videos;
    query.logos = logos;
    return query;
}

} // namespace

TEST_F(FilterRowTest, ShowsOnlyOnceASearchHasStarted)
{
    // Once any test has searched, the shared model stays started for the process.
    if (!test::inFreshProcess())
        return;
    EXPECT_FALSE(row->isVisible());
    test::showFixture(model);
    EXPECT_TRUE(row->isVisible());
}

TEST_F(FilterRowTest, TheKindOfSearchChoosesTheMenus)
{
    // One row per kind of search: how to start it, and which of the four changing menus must then
    // be visible. The Reels button and the sensitive menu are expected in each of them.
    struct Case {
        const char *name;
        std::function<void()> start;
        bool length, size, format, kind;
    };
    const Case cases[] = {
        {"bookmarks", [this] { test::showFixture(model); }, false, true, false, true},
        {"videos", [this] { test::showSearch(model, searchOf(true, false), {}); }, true, false, false, false},
        {"logos", [this] { test::showSearch(model, searchOf(false, true), {}); }, false, true, true, false},
        {"photos", [this] { test::showSearch(model, searchOf(false, false), {}); }, false, true, false, false},
    };
    for (const Case &c : cases) {
        // Each start replaces the search before it, so the same row is checked for hiding menus as
        // well as for showing them.
        c.start();
        EXPECT_EQ(row->lengthChip()->isVisible(), c.length) << c.name;
        EXPECT_EQ(row->sizeChip()->isVisible(), c.size) << c.name;
        EXPECT_EQ(row->formatChip()->isVisible(), c.format) << c.name;
        EXPECT_EQ(row->kindChip()->isVisible(), c.kind) << c.name;
        EXPECT_TRUE(row->reelsButton()->isVisible()) << c.name;
        EXPECT_TRUE(row->sensitiveChip()->isVisible()) << c.name;
    }
    // The last case was photos, where this chip is hidden; its help text is set all the same.
    EXPECT_EQ(row->formatChip()->toolTip(), "Only logos drawn to print at any size: SVG, PDF");
}

TEST_F(FilterRowTest, TheSizeMenuSetsTheModelsSizeAndTheGridRefilters)
{
    test::showFixture(model);
    // Kept to compare with later, once "Any size" has been chosen again.
    const qint64 all = model.shown();
    ASSERT_EQ(all, 12);
    Chip *size = row->sizeChip();
    EXPECT_EQ(size->text(), "Any size");
    EXPECT_FALSE(size->lit());
    EXPECT_EQ(titles(size->menu()),
              (QStringList{"Any size", "Largest first", "Large (4 MP and up)", "Medium (1 to 4 MP)", "Small (under 1 MP)",
                           "—", "Larger than (MB)", "Larger than (MP)"}));

    item(size, "Large (4 MP and up)")->trigger();
    EXPECT_EQ(model.size(), "large");
    EXPECT_EQ(size->text(), "Large (4 MP and up)");
    EXPECT_TRUE(size->lit());
    EXPECT_EQ(model.shown(), 4); // 24, 11.8, 6 and 16.7 MP
    // The grid must follow the model at once, with no wait in between.
    EXPECT_EQ(laidOut(), 4);

    item(size, "Larger than 0.5 MB", "Larger than (MB)")->trigger();
    // A "minb:" key counts bytes and a "min:" key counts pixels, both in round millions: 0.5 MB is
    // 500,000 and 40 MP is 40,000,000.
    EXPECT_EQ(model.size(), "minb:500000");
    // Eight is more than the four left by "Large", so a new choice replaces the one before and
    // doesn't narrow it further.
    EXPECT_EQ(model.shown(), 8); // all but the four under half a megabyte
    item(size, "Larger than 40 MP", "Larger than (MP)")->trigger();
    EXPECT_EQ(model.size(), "min:40000000");
    // The largest picture of the fixture has 24 MP, so nothing passes 40. This is the empty case,
    // in which there is nothing for Reels to open.
    EXPECT_EQ(model.shown(), 0);
    EXPECT_EQ(laidOut(), 0);
    EXPECT_FALSE(row->reelsButton()->isEnabled());

    item(size, "Any size")->trigger();
    EXPECT_EQ(model.shown(), all);
    EXPECT_EQ(laidOut(), all);
    EXPECT_FALSE(size->lit());
    EXPECT_TRUE(row->reelsButton()->isEnabled());

    // A key no table holds reads "Any size" but is a choice all the same.
    model.setSize(QStringLiteral("min:123"));
    EXPECT_EQ(size->text(), "Any size");
    // The chip is lit by the model holding any size key, not by its text, so the user can still
    // see that something is being filtered.
    EXPECT_TRUE(size->lit());
}

// A result of unknown size fails "Large" by the filter's own rule; the window keeps it only while
// Show Everything keeps what a size can't be judged for, and the size chip says which way it went.
TEST_F(FilterRowTest, AResultOfUnknownSizeUnderLargeStaysOnlyWithShowEverythingAndTheChipSaysSo)
{
    // Zero for width, height and bytes stands for an unknown size. The other two are clear cases:
    // 12 MP is large and 0.48 MP is small.
    const RawHit fox = test::pictureHit(QStringLiteral("running-fox.jpg"), 0, 0, 0);
    const QList<RawHit> hits{fox, test::pictureHit(QStringLiteral("big-harbour.jpg"), 4000, 3000, 2'000'000),
                             test::pictureHit(QStringLiteral("small-boat.jpg"), 800, 600, 90'000)};
    const auto titlesShown = [this] {
        QStringList shown;
        // Reads the titles from what the grid has laid out, sorted, so the order of the tiles
        // plays no part.
        for (const Hit *hit : model.hits()) {
            if (window.results()->grid().find(hit->id()).has_value())
                shown << hit->title;
        }
        shown.sort();
        return shown;
    };
    Chip *size = row->sizeChip();
    // The setting belongs to the shared model, so the old value is kept and put back at the end.
    const bool more = model.more();
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        model.setMore(keep);
        test::showFixture(model, hits);
        item(size, "Any size")->trigger();
        // With no size chosen nothing is being judged, so the chip has nothing to explain.
        EXPECT_TRUE(size->toolTip().isEmpty());
        item(size, "Large (4 MP and up)")->trigger();
        // The model knows the fox in both rounds; without Show Everything it is hidden from the
        // grid, not dropped.
        const Hit *shownFox = model.byKey(fox.key());
        ASSERT_NE(shownFox, nullptr);
        // The filter's own answer is no in both rounds, so it is the setting and not the filter
        // that keeps the fox on screen.
        EXPECT_FALSE(SizeFilter::passes(*shownFox, QStringLiteral("large")));
        EXPECT_EQ(model.unknownSize(), 1);
        if (keep) {
            EXPECT_EQ(titlesShown(), (QStringList{"big harbour", "running fox"}));
            EXPECT_EQ(size->toolTip(), "1 result of unknown size is shown: Show Everything keeps the results whose size isn't known");
        } else {
            EXPECT_EQ(titlesShown(), QStringList{"big harbour"});
            EXPECT_EQ(size->toolTip(), "1 result of unknown size is hidden");
        }
        // Under any size choice the unknown size goes the same way.
        item(size, "Small (under 1 MP)")->trigger();
        // 0.48 MP is under 1 MP, so the boat passes by its size, while the fox again depends on
        // the setting alone.
        const QStringList small = keep ? QStringList{"running fox", "small boat"} : QStringList{"small boat"};
        EXPECT_EQ(titlesShown(), small);
    }
    item(size, "Any size")->trigger();
    model.setMore(more);
}

TEST_F(FilterRowTest, TheLengthMenuOrdersAndFiltersVideos)
{
    // Lengths are in seconds: 90 is a minute and a half, 600 is ten minutes and 1500 is
    // twenty-five. Only "talk" is over 20 minutes.
    test::showSearch(model, searchOf(true, false),
                     {test::videoHit("short-clip", 90), test::videoHit("talk", 1500), test::videoHit("lesson", 600)});
    Chip *length = row->lengthChip();
    EXPECT_EQ(length->text(), "Any length");
    // The two orderings stand in the same menu as the three filters, so one choice serves for
    // both.
    EXPECT_EQ(titles(length->menu()), (QStringList{"Any length", "Most viewed first", "Longest first",
                                                   "Short (under 4 min)", "Medium (4 to 20 min)", "Long (over 20 min)"}));
    ASSERT_EQ(model.shown(), 3);
    item(length, "Long (over 20 min)")->trigger();
    EXPECT_EQ(model.duration(), "long");
    EXPECT_EQ(length->text(), "Long (over 20 min)");
    EXPECT_TRUE(length->lit());
    EXPECT_EQ(model.shown(), 1);
}

TEST_F(FilterRowTest, TheFormatMenuKeepsVectorLogos)
{
    // The two vector files carry no pixel size and the PNG does. The filter has to go by the
    // format.
    QList<RawHit> logos = {test::pictureHit("acme.svg", 0, 0, 12'000, "svg"), test::pictureHit("acme.png", 800, 800, 90'000, "png"),
                           test::pictureHit("acme.pdf", 0, 0, 40'000, "pdf")};
    test::showSearch(model, searchOf(false, true), logos);
    Chip *format = row->formatChip();
    // This chip keeps its "Format: " prefix for each choice, unlike the size and length chips,
    // which show the choice alone.
    EXPECT_EQ(format->text(), "Format: Any format");
    ASSERT_EQ(model.shown(), 3);
    item(format, "SVG only")->trigger();
    EXPECT_EQ(model.format(), "svg");
    EXPECT_EQ(format->text(), "Format: SVG only");
    EXPECT_TRUE(format->lit());
    EXPECT_EQ(model.shown(), 1);
    item(format, "SVG or PDF")->trigger();
    // The second choice replaces the first: SVG alone left one result, and SVG or PDF leaves two,
    // with the PNG out.
    EXPECT_EQ(model.shown(), 2);
}

TEST_F(FilterRowTest, TheKindMenuLabelsAndSetsTheKind)
{
    test::showFixture(model);
    Chip *kind = row->kindChip();
    EXPECT_EQ(kind->text(), "Pictures and Videos");
    EXPECT_FALSE(kind->lit());
    EXPECT_EQ(titles(kind->menu()), (QStringList{"Pictures and Videos", "Pictures", "Videos"}));
    item(kind, "Videos")->trigger();
    EXPECT_EQ(model.kind(), "videos");
    EXPECT_EQ(kind->text(), "Videos");
    EXPECT_TRUE(kind->lit());
    // The fixture holds pictures only, so "Videos" leaves none of the 12 and "Pictures" brings
    // them all back.
    EXPECT_EQ(model.shown(), 0);
    item(kind, "Pictures")->trigger();
    EXPECT_EQ(kind->text(), "Pictures");
    EXPECT_EQ(model.shown(), 12);
}

TEST_F(FilterRowTest, TheSensitiveMenuMarksAndSetsTheMode)
{
    test::showFixture(model);
    Chip *sensitive = row->sensitiveChip();
    EXPECT_EQ(sensitive->text(), "Sensitive: Hidden");
    EXPECT_FALSE(sensitive->lit());
    EXPECT_TRUE(item(sensitive, "Hidden")->isChecked());
    // This line is in the menu but can't be chosen.
    EXPECT_FALSE(item(sensitive, "Sensitive")->isEnabled());
    item(sensitive, "Blurred")->trigger();
    EXPECT_EQ(model.sensitiveMode(), "blur");
    EXPECT_EQ(sensitive->text(), "Sensitive: Blurred");
    // The check mark moves: the new mode has it and the old one has lost it.
    EXPECT_TRUE(item(sensitive, "Blurred")->isChecked());
    EXPECT_FALSE(item(sensitive, "Hidden")->isChecked());
    // Unlike the size chip, this one stays unlit when the choice changes; its text alone tells the
    // mode.
    EXPECT_FALSE(sensitive->lit());
}

TEST_F(FilterRowTest, TheSliderAndTheModelMoveOneScale)
{
    test::showFixture(model);
    QSlider *slider = row->scaleSlider();
    // The slider counts in thousandths of the tile scale, so 600 to 2500 stands for 0.6 to 2.5,
    // and 1800 sets the model to 1.8. The test goes both ways, from slider to model and from model
    // to slider.
    EXPECT_EQ(slider->minimum(), 600);
    EXPECT_EQ(slider->maximum(), 2500);
    EXPECT_EQ(slider->value(), 1000);
    slider->setValue(1800);
    EXPECT_DOUBLE_EQ(model.tileScale(), 1.8);
    model.setTileScale(0.6);
    EXPECT_EQ(slider->value(), 600);
}

TEST_F(FilterRowTest, ReelsOpenAtTheSelectedResultOnceResultsShow)
{
    test::showFixture(model);
    const QList<Hit *> shown = model.flat();
    // The third result is used below. Being neither the first nor the second, it shows that Reels
    // open at the selection and not at the start.
    ASSERT_GE(shown.size(), 3);
    model.setSelected(shown[2]->id());
    QTest::mouseClick(row->reelsButton(), Qt::LeftButton);
    EXPECT_TRUE(model.reelsOpen());
    EXPECT_EQ(model.reelsAt(), shown[2]->id());
}

TEST_F(FilterRowTest, TheSpinnerShowsWhileTheSearchIsBusy)
{
    model.searchWords(QStringLiteral("lighthouse"));
    // Checked with no wait in between: the search counts as busy, and the spinner is up, as soon
    // as searchWords returns.
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(row->spinner()->isVisible());
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
    EXPECT_FALSE(row->spinner()->isVisible());
}

TEST_F(FilterRowTest, ANarrowRowScrollsSidewaysAndAWideOneKeepsReelsAtTheRightEdge)
{
    test::showFixture(model);
    // A row on its own can be given any width, free of the main window's layout.
    FilterRow alone(model);
    alone.resize(300, alone.sizeHint().height());
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    QScrollBar *bar = alone.strip()->horizontalScrollBar();
    // A range above zero means the chips are wider than the 300 pixels and can be scrolled, though
    // the bar itself stays hidden.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());

    alone.resize(1400, alone.height());
    // Lets the events waiting from the resize run, so the strip is laid out anew before it is
    // measured.
    QTest::qWait(0);
    EXPECT_EQ(bar->maximum(), 0);
    // Positions are taken in the row's own coordinates, since the button and the chip may sit
    // inside other widgets. The button must start in the right half, past 700 of 1400, while the
    // size chip stays within 20 pixels of the left edge.
    const int reels = alone.reelsButton()->mapTo(&alone, QPoint(0, 0)).x();
    EXPECT_GT(reels, alone.width() / 2);
    EXPECT_LT(alone.sizeChip()->mapTo(&alone, QPoint(0, 0)).x(), 20);
}
