/*
 * Checks the bar that shows one line of the shared model's state: work in progress or a notice,
 * with its spinner, undo and dismiss buttons. The tests change the model or click the bar's
 * buttons in a shown main window, then compare the bar with the model. No wait comes between a
 * change and its check, except for the long notice, so the bar has to follow the model at once.
 */
#include "views/bars/NoticeBar.h"

#include "model/SearchModel.h"
#include "views/look/Spinner.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class NoticeBarTest : public ::testing::Test
{
protected:
    // The window has to be on screen first, because isVisible() is false for a child of a hidden
    // window.
    void SetUp() override
    {
        test::silenceEngines();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    SearchModel &model = SearchModel::shared();
    // Declared after the model and before the bar: members are initialised in this order, and each
    // one uses the one above it.
    MainWindow window{model};
    NoticeBar *bar = window.noticeBar();
};

} // namespace

TEST_F(NoticeBarTest, ShowsOnlyWhileThereIsALine)
{
    EXPECT_FALSE(bar->isVisible());
    model.setNotice(QStringLiteral("Bookmarked. The star button shows your bookmarks."));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->label()->text(), "Bookmarked. The star button shows your bookmarks.");
    EXPECT_FALSE(bar->spinner()->isVisible());
    EXPECT_FALSE(bar->undoButton()->isVisible());
    EXPECT_TRUE(bar->dismissButton()->isVisible());

    QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(model.notice().has_value());
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(NoticeBarTest, WorkInProgressWinsOverTheNoticeWithASpinnerAndNoButtons)
{
    struct Case {
        std::optional<QString> preparing, scanning, notice;
        std::optional<QString> line;
        bool busy;
    };
    const QString getting = QStringLiteral("Getting the full picture…");
    const QString comparing = QStringLiteral("Comparing the pictures… 3 of 9");
    const QString done = QStringLiteral("Saved 2 pictures.");
    // The rows drop one source at a time, which gives the order: preparing, then scanning, then
    // the notice, then no line at all.
    const Case cases[] = {
        {getting, comparing, done, getting, true},
        {std::nullopt, comparing, done, comparing, true},
        {std::nullopt, std::nullopt, done, done, false},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        // All three values are set in each round, so nothing is left over from the row before.
        model.setPreparing(c.preparing);
        model.setScanning(c.scanning);
        model.setNotice(c.notice);
        const std::optional<NoticeBar::Line> line = NoticeBar::lineOf(model);
        ASSERT_EQ(line.has_value(), c.line.has_value());
        EXPECT_EQ(bar->isVisible(), c.line.has_value());
        // Without a line there is no text to compare, and the bar was already found hidden.
        if (!line)
            continue;
        EXPECT_EQ(line->text, *c.line);
        EXPECT_EQ(line->busy, c.busy);
        EXPECT_EQ(bar->spinner()->isVisible(), c.busy);
        EXPECT_EQ(bar->dismissButton()->isVisible(), !c.busy);
    }
}

TEST_F(NoticeBarTest, UndoShowsForTheKeptLabelAndRunsOnce)
{
    int undone = 0;
    const QString moved = QStringLiteral("Moved 1 picture to Pictures.");
    model.offerUndo(moved, [&undone] { ++undone; });
    EXPECT_EQ(model.notice(), moved);
    EXPECT_TRUE(bar->undoButton()->isVisible());
    EXPECT_EQ(bar->undoButton()->toolTip(), "Ctrl+Z");

    // Busy work hides it even when its line is the label.
    model.setPreparing(moved);
    // The label and the line shown are the same text here, so only the busy state can be what
    // hides the button.
    EXPECT_FALSE(bar->undoButton()->isVisible());
    model.setPreparing(std::nullopt);
    EXPECT_TRUE(bar->undoButton()->isVisible());

    QTest::mouseClick(bar->undoButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(model.undoLabel().has_value());
    EXPECT_FALSE(bar->undoButton()->isVisible());
    // The offer was used up by the click, so a second undo leaves the count at 1.
    model.undo();
    EXPECT_EQ(undone, 1);
}

TEST_F(NoticeBarTest, DismissingKeepsTheUndoForALaterEqualNotice)
{
    int undone = 0;
    const QString trashed = QStringLiteral("Moved 2 pictures to the Trash.");
    model.offerUndo(trashed, [&undone] { ++undone; });
    QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(undone, 0);

    // Another notice hides the button but does not drop the offer; it shows again once the notice
    // equals the offer's label.
    model.setNotice(QStringLiteral("Copied the link."));
    EXPECT_FALSE(bar->undoButton()->isVisible());
    model.setNotice(trashed);
    EXPECT_TRUE(bar->undoButton()->isVisible());
}

TEST_F(NoticeBarTest, AnUndoThatOffersAnotherKeepsTheNewOne)
{
    int runs = 0;
    model.offerUndo(QStringLiteral("Moved 1 picture."), [this, &runs] {
        ++runs;
        // Made while the first undo is still running. If the model cleared its offer after the
        // call, this one would be lost; as it is kept, the second undo takes runs from 1 to 11.
        model.offerUndo(QStringLiteral("Put 1 picture back."), [&runs] { runs += 10; });
    });
    model.undo();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(model.undoLabel(), "Put 1 picture back.");
    model.undo();
    EXPECT_EQ(runs, 11);
}

TEST_F(NoticeBarTest, ALongNoticeIsCutAfterTheSecondLine)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("This notice keeps on going, far beyond what fits. ");
    model.setNotice(text.trimmed());
    // Lets pending events be handled before the label is read and measured.
    QTest::qWait(0);
    const QString shown = bar->label()->text();
    EXPECT_LT(shown.size(), text.size());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // Two lines of the label's own font, with two pixels to spare.
    EXPECT_LE(bar->label()->height(), 2 * bar->label()->fontMetrics().lineSpacing() + 2);
    EXPECT_TRUE(bar->label()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}
