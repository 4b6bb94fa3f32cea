// The main window of a drawing or a scenario: off screen, behind, and without the keyboard.
// The offscreen platform of the tests activates every window it shows, so what is checked is
// what the application asks of the window system: the window shows away and without
// activation, and is only ever ordered back, never brought forward.
#include "app/AppDelegate.h"
#include "model/SearchModel.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QEvent>
#include <QPoint>
#include <QSize>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What the window was like when it was shown, and how often its place in the stack changed.
class ShowWatch : public QObject
{
public:
    bool shown = false;
    QPoint shownAt;
    bool withoutActivating = false;
    int zOrderChanges = 0;
    int zOrderChangesBeforeShow = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !shown) {
            shown = true;
            shownAt = window->pos();
            withoutActivating = window->testAttribute(Qt::WA_ShowWithoutActivating);
            zOrderChangesBeforeShow = zOrderChanges;
        } else if (event->type() == QEvent::ZOrderChange) {
            ++zOrderChanges;
        }
        return false;
    }
};

} // namespace

TEST(MainAway, ShowsTheWindowAwayWithoutActivatingItAndOnlyOrdersItBack)
{
    test::silenceEngines();
    AppDelegate delegate(SearchModel::shared());
    MainWindow &main = delegate.makeMain();
    ShowWatch watch;
    main.installEventFilter(&watch);

    const QPoint away(-30000, -30000);
    // Narrower than the window may be: it keeps its minimum width.
    delegate.showMainAway(away, QSize(900, 700));

    ASSERT_TRUE(watch.shown);
    EXPECT_TRUE(main.isVisible());
    // Already away when it showed, and shown without asking to be activated.
    EXPECT_EQ(watch.shownAt, away);
    EXPECT_TRUE(watch.withoutActivating);
    // raise() and lower() each change the window's place in the stack once: the one change is
    // the lowering after the show, so nothing raised it.
    EXPECT_EQ(watch.zOrderChangesBeforeShow, 0);
    EXPECT_EQ(watch.zOrderChanges, 1);
    EXPECT_EQ(main.pos(), away);
    // Drawn away from the screen, the window takes the width asked even below a user's narrowest.
    EXPECT_EQ(main.size(), QSize(900, 700));
    main.removeEventFilter(&watch);
}
