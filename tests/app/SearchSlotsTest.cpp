/*
 * Builds the application's main window for each test and checks that the engine, folder and
 * start-page widgets sit in their slots and that their buttons and menu items lead to the right
 * window or dialog. The fixture empties the user's saved engine list around every test, because
 * that list and the search model are shared state. Tests reach widgets through the window's slots
 * and act by clicking or triggering. A dialog that blocks its caller is answered by a timer, which
 * has to be started before the action that opens the dialog.
 */
#include "app/AppDelegate.h"

#include "app/MainTesting.h"
#include "engines/Engines.h"
#include "model/SharedModel.h"
#include "runtime/Mine.h"
#include "views/engines/EngineWidgets.h"
#include "views/engines/EnginesWindow.h"
#include "views/bars/FilterRow.h"
#include "views/bars/TopBar.h"
#include "views/bars/FoundByButton.h"
#include "views/folders/FoldersSidebar.h"
#include "views/bars/FoundByList.h"
#include "views/folders/LocalFoldersWindow.h"
#include "views/start/LocalStartPage.h"
#include "views/bars/LocalStatusChip.h"
#include "views/window/MainWindow.h"
#include "views/look/Slot.h"
#include "views/start/StartPage.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the engine dialog once it is up: fills it and presses `button`. A timer looks for
// it, so the answer is given from inside the dialog's own loop whenever that starts.
void answerEngineDialog(const QString &name, const QString &address, const QString &button, QWidget **parentSeen)
{
    auto *look = new QTimer(qApp);
    look->setInterval(10);
    // The lambda copies its captures because the function returns before the first tick. Only the
    // pointer parentSeen is copied, so the caller's variable has to live until the dialog is
    // answered.
    QObject::connect(look, &QTimer::timeout, look, [=] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before any click, since a click may run an event loop in which another tick
        // would answer the same dialog again. The timer goes by deleteLater because its own slot
        // is still running.
        look->stop();
        look->deleteLater();
        *parentSeen = dialog->parentWidget();
        EXPECT_EQ(dialog->objectName(), "mineDialog");
        dialog->findChild<QLineEdit *>("name")->setText(name);
        dialog->findChild<QLineEdit *>("address")->setText(address);
        for (QPushButton *each : dialog->findChildren<QPushButton *>()) {
            if (each->text() == button)
                each->click();
        }
        // A dialog that is still up would keep its loop running and the test would hang, so it is
        // rejected after the failure is recorded.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "no button " << button.toStdString();
            dialog->reject();
        }
    });
    look->start();
}

class SearchSlotsTest : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        test::SharedModelTest::SetUp();
        Mine::save({});
        Engines::reloadMine();
        delegate = test::mainWithKeys(model);
        window = delegate->mainWindow();
    }

    // The window goes first, then the saved list is emptied and read again, so an engine added by
    // one test, even a failed one, doesn't reach the next.
    void TearDown() override
    {
        delegate.reset();
        Mine::save({});
        Engines::reloadMine();
        test::SharedModelTest::TearDown();
    }

    // Finds the View placed directly in the slot, or null. A View nested deeper inside another
    // widget doesn't count, so a match proves that the slot itself holds it.
    template<typename View>
    View *in(Slot *slot) const
    {
        return slot->findChild<View *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Finds a top-level item by its exact text, or gives null, which a test can also use as proof
    // that the item is gone.
    QAction *engineItem(const QString &title) const
    {
        QMenu *menu = delegate->engineMenu();
        // Announces the menu as if it were about to open, so that whatever updates its items then
        // has run before they are read.
        emit menu->aboutToShow();
        for (QAction *each : menu->actions()) {
            if (each->text() == title)
                return each;
        }
        return nullptr;
    }

    std::unique_ptr<AppDelegate> delegate;
    // Borrowed from the delegate, so it is not to be used once TearDown has reset that.
    MainWindow *window = nullptr;
};

} // namespace

TEST_F(SearchSlotsTest, TheEngineWidgetsStandInTheirPlacesAndOpenTheEnginesWindow)
{
    auto *engines = window->topBar()->enginesSlot()->findChild<EnginesButton *>();
    ASSERT_NE(engines, nullptr);
    EXPECT_NE(in<EngineHintSlot>(window->engineHintSlot()), nullptr);
    EXPECT_NE(in<EnginePassSlot>(window->enginePassSlot()), nullptr);
    auto *localStart = in<LocalStartPage>(window->localStartSlot());
    ASSERT_NE(localStart, nullptr);
    EXPECT_NE(in<EnginePassLine>(localStart->passSlot()), nullptr);

    engines->click();
    ASSERT_NE(EnginesWindow::shared().window(), nullptr);
    EXPECT_TRUE(EnginesWindow::shared().window()->isVisible());
    // Hidden again so that the next visibility check can only pass if the menu item showed the
    // window.
    EnginesWindow::shared().window()->hide();

    // The menu item opens the same window.
    QAction *item = delegate->menuBar()->findChild<QAction *>(QStringLiteral("showEngines"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(EnginesWindow::shared().window()->isVisible());
    EnginesWindow::shared().window()->hide();
}

TEST_F(SearchSlotsTest, TheMainWindowHoldsTheStartPagesAndTheEngineChooser)
{
    EXPECT_NE(in<StartPage>(window->startSlot()), nullptr);
    EXPECT_NE(in<LocalStartPage>(window->localStartSlot()), nullptr);
    Slot *foundBy = window->filterRow()->foundBySlot();
    auto *button = in<FoundByButton>(foundBy);
    ASSERT_NE(button, nullptr);
    EXPECT_NE(in<LocalStatusChip>(foundBy), nullptr);

    // A web search shows the chooser, a search of this machine the index's chip.
    model.begin(test::wordsQuery(QStringLiteral("harbour")), true);
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
    ASSERT_TRUE(test::waitFor([foundBy] { return foundBy->isVisible(); }));
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(in<LocalStatusChip>(foundBy)->isVisible());
    model.setMode(QStringLiteral("local"));
    // Checked without waiting: the change of mode has to swap the two widgets before setMode
    // returns.
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(in<LocalStatusChip>(foundBy)->isVisible());
}

TEST_F(SearchSlotsTest, TheLocalSearchesHaveTheSidebarAndTheirButtonsOpenTheFoldersWindow)
{
    auto *sidebar = in<FoldersSidebar>(window->sidebarSlot());
    ASSERT_NE(sidebar, nullptr);
    // Leaving for another mode first makes the sidebar's appearance below a real change, whatever
    // mode the test began in.
    model.setMode(QStringLiteral("photos"));
    ASSERT_TRUE(test::waitFor([sidebar] { return !sidebar->isVisible(); }));
    model.setMode(QStringLiteral("local"));
    ASSERT_TRUE(test::waitFor([sidebar] { return sidebar->isVisible(); }));
    EXPECT_EQ(window->sidebarSlot()->width(), MainWindow::kSidebarWidth);

    // The start page's and the chip's buttons and both menu items bring up the one window.
    auto *start = in<LocalStartPage>(window->localStartSlot());
    auto *chip = in<LocalStatusChip>(window->filterRow()->foundBySlot());
    ASSERT_TRUE(start->foldersButton()->isEnabled());
    ASSERT_TRUE(chip->foldersButton()->isEnabled());
    start->foldersButton()->click();
    LocalFoldersWindow &folders = LocalFoldersWindow::shared();
    EXPECT_TRUE(folders.isVisible());
    // Closed after each opening, so every later check proves that its own button or item opened
    // the window.
    folders.close();
    chip->foldersButton()->click();
    EXPECT_TRUE(folders.isVisible());
    folders.close();
    QList<QAction *> items;
    for (QAction *action : delegate->menuBar()->findChildren<QAction *>())
        if (action->objectName() == u"showLocalFolders")
            items << action;
    // Two actions share this object name, so a search for a single child would test just one of
    // them.
    ASSERT_EQ(items.size(), 2);
    for (QAction *item : items) {
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_TRUE(folders.isVisible());
        folders.close();
    }
    model.setMode(QStringLiteral("photos"));
}

TEST_F(SearchSlotsTest, TheEnginesMenuAddsAndRemovesTheUsersOwnEngines)
{
    QAction *add = engineItem(QStringLiteral("Add Your Own Engine…"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    QWidget *parent = nullptr;
    answerEngineDialog(QStringLiteral("Lanterns"), QStringLiteral("lanterns.example"), QStringLiteral("Add"), &parent);
    add->trigger();
    // The variable starts as null, so this also proves that the dialog came up and was answered
    // before trigger returned.
    EXPECT_EQ(parent, window);
    // The address was typed without a scheme; the engine is expected under the key of its https
    // form.
    const QString key = Mine::key(QStringLiteral("https://lanterns.example"));
    ASSERT_TRUE(Engines::byKey(key).has_value());

    QAction *remove = engineItem(QStringLiteral("Remove Your Own Engine"));
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(remove->menu()->actions().size(), 1);
    QAction *lanterns = remove->menu()->actions().first();
    EXPECT_TRUE(lanterns->isEnabled());
    lanterns->trigger();
    EXPECT_FALSE(Engines::byKey(key).has_value());
    EXPECT_TRUE(Mine::load().isEmpty());
    // With the last own engine removed, the whole submenu item has to vanish, not just its entry.
    EXPECT_EQ(engineItem(QStringLiteral("Remove Your Own Engine")), nullptr);
}

TEST_F(SearchSlotsTest, TheChoosersAddButtonClosesTheListAndAsksOverTheWindow)
{
    model.begin(test::wordsQuery(QStringLiteral("harbour")), true);
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
    auto *button = in<FoundByButton>(window->filterRow()->foundBySlot());
    ASSERT_NE(button, nullptr);
    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    // Counted before adding, so that the checks below hold however many engines the list starts
    // with.
    const qsizetype before = button->list()->rows().size();

    QWidget *parent = nullptr;
    answerEngineDialog(QString(), QStringLiteral("lanterns.example/gallery"), QStringLiteral("Add"), &parent);
    button->list()->addButton()->click();
    EXPECT_FALSE(button->open());
    const QString key = Mine::key(QStringLiteral("https://lanterns.example/gallery"));
    // Here the engine may arrive after the click has returned, so the test waits for it before it
    // looks at the dialog's parent and the rows.
    ASSERT_TRUE(test::waitFor([&] { return Engines::byKey(key).has_value(); }));
    EXPECT_EQ(parent, window);
    // The running word search lists the new site last.
    ASSERT_EQ(button->list()->rows().size(), before + 1);
    EXPECT_EQ(button->list()->rows().last().key, key);
    // The name was left empty in the dialog, so the row shows the address as typed, without the
    // https scheme that the key carries.
    EXPECT_EQ(button->list()->rows().last().name->text(), "lanterns.example/gallery");
    EXPECT_TRUE(button->list()->rows().last().on->isChecked());
}
