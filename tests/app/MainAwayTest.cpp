// The main window of a drawing or a scenario: off screen, behind, and without the keyboard.
#include "app/AppDelegate.h"
#include "views/MainWindowTesting.h"
#include "model/SearchModel.h"
#include "views/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

TEST(MainAway, ShowsTheWindowAwayWithoutTakingTheFrontOrTheKeyboard)
{
    test::silenceEngines();
    // The user's window, with the keyboard in a text field.
    QWidget mine;
    auto *field = new QLineEdit(&mine);
    mine.show();
    mine.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mine));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    AppDelegate delegate(SearchModel::shared());
    delegate.showMainAway(QPoint(-30000, -30000), QSize(900, 700));
    MainWindow *main = delegate.mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->pos(), QPoint(-30000, -30000));
    EXPECT_EQ(main->size(), QSize(900, 700));
    EXPECT_TRUE(main->testAttribute(Qt::WA_ShowWithoutActivating));
    // Something that must come after any activation the show asked for.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &mine);
    EXPECT_TRUE(field->hasFocus());
}
