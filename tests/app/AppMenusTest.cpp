/*
 * Drives the application's menus as a user would: a test triggers an item or sends a key, then
 * reads the effect from the search model, the settings, the clipboard or the windows. The fixture
 * makes a new delegate and main window for each of its tests, while the model and the engine table
 * are shared by the whole process, so tests set the state they start from or compare with a value
 * taken first. Menus that are filled on opening are read after their aboutToShow is emitted. Where
 * an item opens a modal dialog, a timer queued before the trigger answers it.
 */
#include "app/AppDelegate.h"

#include "app/ShellTesting.h"
#include "engines/Engines.h"
#include "fetch/FileOps.h"
#include "model/SearchModel.h"
#include "platform/FolderReveal.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/Mine.h"
#include "runtime/Settings.h"
#include "saved/Bookmarks.h"
#include "support/FreshProcess.h"
#include "support/Grabs.h"
#include "views/bars/TopBar.h"
#include "views/look/PlainText.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class AppMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        delegate = std::make_unique<AppDelegate>(model);
        delegate->buildMenus();
        delegate->showMain();
        // Active, not merely shown: shortcuts and the items that act on the window in use depend
        // on it. A fatal failure here in SetUp keeps the test's body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->mainWindow()));
    }

    // Finds a menu of the bar by its exact English title; null when there is none.
    QMenu *menu(const QString &title) const
    {
        for (QAction *item : delegate->menuBar()->actions()) {
            if (item->text() == title)
                return item->menu();
        }
        return nullptr;
    }

    // The menu must not be null, as it is read at once. The whole text has to match, the ellipsis
    // included, and the first match wins; a title that isn't there gives null.
    static QAction *item(const QMenu *menu, const QString &title)
    {
        for (QAction *each : menu->actions()) {
            if (each->text() == title)
                return each;
        }
        return nullptr;
    }

    // Separators are left out, so a comparison with this list checks the items and their order but
    // not how they are grouped.
    static QStringList titles(const QMenu *menu)
    {
        QStringList list;
        for (const QAction *each : menu->actions()) {
            if (!each->isSeparator())
                list << each->text();
        }
        return list;
    }

    // The Engines menu as it is about to open.
    QMenu *openEngines() const
    {
        // The signal alone has the menu filled; nothing is put on the screen. Actions from an
        // earlier call may be gone after it, so look them up again instead of keeping them.
        emit delegate->engineMenu()->aboutToShow();
        return delegate->engineMenu();
    }

    // The process's one model: what a test leaves in it is still there for the next, unlike the
    // delegate, which goes with the fixture.
    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
};

// How often each watched window was raised.
class RaiseCounter final : public QObject
{
public:
    // A window that was never raised has no entry; value() then gives 0.
    QHash<QObject *, int> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++counts[watched];
        // False lets the event go on to its window: the filter counts and changes nothing.
        return false;
    }
};

// A picture of one colour, encoded in memory. What matters to the caller is its size, which has to
// come back as the query's width and height.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(AppMenusTest, TheMenuBarHoldsSevenMenusInOrder)
{
    QStringList menus;
    for (const QAction *each : delegate->menuBar()->actions())
        menus << each->text();
    EXPECT_EQ(menus, QStringList({"Mirvo Media", "File", "Edit", "View", "Engines", "Window", "Help"}));
    // The window shows the delegate's own bar, so what the tests trigger through the delegate is
    // what the user gets.
    EXPECT_EQ(delegate->mainWindow()->menuBar(), delegate->menuBar());
    // openEngines() goes through engineMenu(), which therefore has to be the very menu that stands
    // in the bar.
    EXPECT_EQ(menu("Engines"), delegate->engineMenu());
}

TEST_F(AppMenusTest, EveryItemStandsInOrderWithItsKeyAndNoneThatCantWorkHereIsShown)
{
    // The table serves twice: each row is looked up for its key and state, and the rows of one
    // menu, in table order, make the full list its titles are compared with. An item added to a
    // menu, or moved within it, needs the same change here. An empty key stands for no shortcut.
    const struct {
        const char *menu;
        const char *title;
        const char *key;
        bool enabled;
    } rows[] = {
        {"Mirvo Media", "About Mirvo Media", "", true},
        {"Mirvo Media", "Sign In…", "", true},
        {"Mirvo Media", "Pictures on This Computer…", "", true},
        {"Mirvo Media", "Engines and Downloads…", "", true},
        {"Mirvo Media", "Hide Mirvo Media", "Ctrl+H", true},
        {"Mirvo Media", "Quit Mirvo Media", "Ctrl+Q", true},
        {"File", "New Search", "Ctrl+N", true},
        {"File", "Open Picture…", "Ctrl+O", true},
        {"File", "Search the Clipboard", "Ctrl+Shift+V", true},
        {"File", "Selected Result", "", true},
        {"File", "New Browser Tab", "Ctrl+T", true},
        {"File", "New Browser Window", "Ctrl+Shift+N", true},
        {"File", "Close", "Ctrl+W", true},
        {"Edit", "Undo", "Ctrl+Z", true},
        {"Edit", "Redo", "Ctrl+Shift+Z", true},
        {"Edit", "Cut", "Ctrl+X", true},
        {"Edit", "Copy", "Ctrl+C", true},
        {"Edit", "Paste", "Ctrl+V", true},
        {"Edit", "Select All", "Ctrl+A", true},
        {"Edit", "Pick Several Results", "", true},
        {"View", "Back", "Ctrl+[", true},
        {"View", "Forward", "Ctrl+]", true},
        {"View", "Home", "Ctrl+Shift+H", true},
        {"View", "Bookmark the Selected Result", "Ctrl+D", true},
        {"View", "Show Bookmarks", "Ctrl+Shift+B", true},
        {"View", "Search Again / Reload", "Ctrl+R", true},
        {"View", "Reels", "Ctrl+Shift+R", true},
        {"View", "Find Duplicates on This Computer", "", true},
        {"View", "Find Duplicates in These Results", "", true},
        {"View", "Show Everything (more pages from every engine)", "", true},
        {"View", "Size on Pictures", "", true},
        {"View", "Engine Pages", "Ctrl+Alt+E", true},
        {"View", "Pictures on This Computer (folders, index)", "Ctrl+Alt+L", true},
        {"View", "Browser", "Ctrl+Alt+B", true},
        {"Window", "Minimize", "Ctrl+M", true},
        {"Window", "Zoom", "", true},
        {"Window", "Mirvo Media", "Ctrl+0", true},
        {"Window", "Bring All to Front", "", true},
        {"Help", "Show the Log", "", true},
    };
    QHash<QString, QStringList> expected;
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.menu) + " / " + row.title);
        expected[QString::fromUtf8(row.menu)] << QString::fromUtf8(row.title);
        const QMenu *owner = menu(QString::fromUtf8(row.menu));
        ASSERT_NE(owner, nullptr);
        const QAction *action = item(owner, QString::fromUtf8(row.title));
        ASSERT_NE(action, nullptr);
        // The portable form is the same on every desktop and in every language, so the table can
        // hold plain texts such as "Ctrl+Shift+V".
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(row.key));
        EXPECT_EQ(action->isEnabled(), row.enabled);
    }
    // Engines is left out here: its items come from the engine table, and a test of its own goes
    // through them.
    for (const QString title : {"Mirvo Media", "File", "Edit", "View", "Window", "Help"})
        EXPECT_EQ(titles(menu(title)), expected.value(title)) << title.toStdString();

    const QMenu *sizes = item(menu("View"), "Size on Pictures")->menu();
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(titles(sizes), QStringList({"Megabytes and Megapixels", "Megapixels", "Megabytes"}));
}

TEST_F(AppMenusTest, TheWindowsTextsNameTheKeysTheMenusBindAsTheDesktopWritesThem)
{
    // Gives an item's key as the window's texts write it, in brackets and in the desktop's own
    // form. An item that isn't found gives "(none)", so the failure shows a text instead of a null
    // pointer being read.
    const auto key = [this](const char *menuTitle, const char *title) {
        const QAction *action = item(menu(QString::fromUtf8(menuTitle)), QString::fromUtf8(title));
        return action ? u'(' + action->shortcut().toString(QKeySequence::NativeText) + u')' : QStringLiteral("(none)");
    };
    // Checked against a literal once, so that the comparisons below can't pass merely because both
    // sides came out empty.
    EXPECT_EQ(key("Edit", "Paste"), "(Ctrl+V)");
    EXPECT_TRUE(TopBar::placeholder(QStringLiteral("photos"), false).endsWith(key("Edit", "Paste")));
    EXPECT_TRUE(TopBar::placeholder(QStringLiteral("local"), false).endsWith(key("Edit", "Paste")));
    EXPECT_TRUE(FileOps::trashInformative({}).startsWith("Undo " + key("Edit", "Undo") + " or the file manager's Restore"));

    // The tooltips of the main window's buttons, each ending in its item's key.
    QStringList tips;
    // Takes every widget below the window, however deep. Most of a window's widgets may have no
    // tooltip; their empty texts drop out in the filter below.
    for (const QWidget *each : delegate->mainWindow()->findChildren<QWidget *>())
        tips << each->toolTip();
    const struct {
        const char *menu;
        const char *title;
        const char *tip;
    } rows[] = {
        {"View", "Back", "Back to the search before "},
        {"View", "Forward", "Forward "},
        {"View", "Home", "Home: the newest pictures and videos on this computer"},
        {"View", "Search Again / Reload", "Search again "},
        {"View", "Reels", "One at a time, filling the window"},
        {"File", "New Browser Tab", "Open the Browser "},
    };
    for (const auto &row : rows) {
        // The text is escaped to be matched letter by letter, and tied to the start so that
        // "Forward " isn't found in the middle of another tip. Exactly one widget may have such a
        // tip: a second one would leave open which of them names the key.
        const QStringList found = tips.filter(QRegularExpression(u'^' + QRegularExpression::escape(QString::fromUtf8(row.tip))));
        ASSERT_EQ(found.size(), 1) << row.tip;
        EXPECT_TRUE(found.first().endsWith(key(row.menu, row.title))) << found.first().toStdString();
    }
}

TEST_F(AppMenusTest, TheDelegatesKeysReachAcrossWindowsWhileEditingHistoryAndClosingStayInTheMainWindow)
{
    // An application shortcut works in whichever window is active, a window shortcut only in the
    // window that holds its action. Qt runs neither of two shortcuts that match the same key at
    // once, so a key that another window binds itself must not reach across the application.
    const struct {
        const char *menu;
        const char *title;
        Qt::ShortcutContext context;
    } rows[] = {
        {"File", "New Search", Qt::ApplicationShortcut},
        {"File", "Search the Clipboard", Qt::ApplicationShortcut},
        {"View", "Engine Pages", Qt::ApplicationShortcut},
        {"Window", "Mirvo Media", Qt::ApplicationShortcut},
        {"Mirvo Media", "Quit Mirvo Media", Qt::ApplicationShortcut},
        // The browser window answers these keys itself.
        {"File", "New Browser Tab", Qt::WindowShortcut},
        {"File", "Close", Qt::WindowShortcut},
        {"Edit", "Copy", Qt::WindowShortcut},
        {"Edit", "Paste", Qt::WindowShortcut},
        {"View", "Back", Qt::WindowShortcut},
        {"View", "Search Again / Reload", Qt::WindowShortcut},
    };
    for (const auto &row : rows)
        EXPECT_EQ(item(menu(row.menu), QString::fromUtf8(row.title))->shortcutContext(), row.context) << row.title;
}

TEST_F(AppMenusTest, AKeyInTheMainWindowRunsItsItem)
{
    // Sent to the window itself, with no field named: the key has to find its action as a
    // shortcut. The home feed then replaces the bookmarks, so the second check can't pass on what
    // the first key left.
    QTest::keyClick(delegate->mainWindow(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(model.query().bookmarks);
    QTest::keyClick(delegate->mainWindow(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(model.query().home);
}

TEST_F(AppMenusTest, TheEnginesMenuListsThreeGroupsOfTheEngineTableAndEndsWithItsOwnItems)
{
    QMenu *engines = openEngines();
    const QList<QAction *> items = engines->actions();
    ASSERT_FALSE(items.isEmpty());

    // Headers in order, each disabled and followed by its engines in table order.
    const struct {
        const char *header;
        // The flag that puts an engine into this group. The flags are read separately, so an
        // engine with two of them is expected in both groups.
        bool EngineInfo::*in;
    } groups[] = {{"Picture searches", &EngineInfo::photo}, {"Word searches", &EngineInfo::words}, {"Video searches", &EngineInfo::videos}};
    // Walks the menu once from top to bottom. A group takes its header, its engines and a
    // separator, so one with 2 engines moves this on by 4; after the last group it stands on the
    // first of the menu's own items.
    qsizetype at = 0;
    for (const auto &group : groups) {
        SCOPED_TRACE(group.header);
        ASSERT_LT(at, items.size());
        EXPECT_EQ(items[at]->text(), group.header);
        EXPECT_FALSE(items[at]->isEnabled());
        ++at;
        for (const EngineInfo &engine : Engines::all()) {
            if (!(engine.*group.in))
                continue;
            ASSERT_LT(at, items.size());
            // The note in brackets after two blanks.
            const QString title = engine.note.isEmpty() ? engine.name : engine.name + "  (" + engine.note + ")";
            // A menu reads "&" as the mark of a keyboard letter, so the text is compared as it
            // shows and not as it is stored.
            EXPECT_EQ(test::menuShown(items[at]->text()), title);
            // The key in the action's data is what ties an item to its engine; titles are for the
            // user alone.
            EXPECT_EQ(items[at]->data().toString(), engine.key);
            EXPECT_TRUE(items[at]->isCheckable());
            ++at;
        }
        ASSERT_LT(at, items.size());
        EXPECT_TRUE(items[at]->isSeparator());
        ++at;
    }
    QStringList rest;
    for (qsizetype i = at; i < items.size(); ++i)
        rest << (items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text());
    // The list without a Remove item: that one is there only while the user has engines of their
    // own, which is why the tests that save some take them out again.
    EXPECT_EQ(rest, QStringList({"Show Everything (more pages from every engine)", "Add Your Own Engine…", "-", "Sign In…"}));
    // The walk ended at the first item of the list just compared, so this is Show Everything, and
    // the one after it Add Your Own Engine.
    EXPECT_EQ(items[at]->isChecked(), model.more());
    EXPECT_TRUE(items[at + 1]->isEnabled());

    // Built again on every opening, never added to.
    EXPECT_EQ(openEngines()->actions().size(), items.size());
}

// A note in brackets whatever it holds, brackets of its own too, and the names and notes
// shown as they are written; a menu taller than the screen scrolls in one column instead of
// spreading over the screen in columns.
TEST_F(AppMenusTest, TheEnginesMenuShowsEveryNoteInBracketsAndScrollsWhenTallerThanTheScreen)
{
    // A name with both "&" and brackets, to show that neither upsets the title: the note still
    // follows in brackets of its own.
    const EngineInfo own = Mine::row(QStringLiteral("R&B Radio (live)"), QStringLiteral("https://radio.example"));
    Mine::save({own});
    Engines::reloadMine();
    // Runs on every way out, a failed ASSERT included, so that this engine doesn't stay in the
    // table for the tests that follow.
    const auto forget = qScopeGuard([] {
        Mine::save({});
        Engines::reloadMine();
    });
    QMenu *engines = openEngines();
    // Headers, separators and the menu's own items carry no key and are skipped. An engine listed
    // in several groups is kept once, with the title read last.
    QHash<QString, QString> byKey;
    for (const QAction *each : engines->actions()) {
        if (!each->data().toString().isEmpty())
            byKey.insert(each->data().toString(), test::menuShown(each->text()));
    }
    // Brackets within a note stay as they are, so Adobe Stock's title ends in two closing ones.
    // Yahoo has no note and gets no empty brackets.
    const struct {
        QString key;
        const char *title;
    } rows[] = {
        {"adobestock", "Adobe Stock  (watermarked previews (1000))"},
        {"brave", "Brave  (Brave's own index (not Bing or Google))"},
        {"pixabay", "Pixabay  (free photos (1280) and videos)"},
        {"bing", "Bing  (Microsoft's search)"},
        {"tineye", "TinEye  (exact copies, original sizes)"},
        {"yahoo", "Yahoo"},
        {own.key, "R&B Radio (live)  (yours)"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(byKey.value(row.key), QString::fromUtf8(row.title)) << row.key.toStdString();

    const QRect screen = delegate->mainWindow()->screen()->availableGeometry();
    ASSERT_GT(engines->sizeHint().height(), 0);
    // With this hint a QMenu too tall for the screen scrolls; without it, it wraps its items into
    // further columns.
    EXPECT_EQ(engines->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, engines), 1);
    engines->popup(screen.topLeft() + QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(engines));
    // Taken while the menu shows, since it is the size and place it got on this screen that the
    // checks are about.
    const QRect shown = engines->geometry();
    engines->close();
    // Taller than the screen in one column: ninety items need several screens' height.
    EXPECT_GT(engines->actions().size() * engines->fontMetrics().height(), screen.height());
    EXPECT_TRUE(screen.contains(shown)) << shown.width() << "x" << shown.height();
    // Measures one column by its longest text. Two columns of that width would reach twice the
    // measure: with a longest text of 300, the menu has to stay below 600, which leaves room for
    // its margins and check marks.
    int widest = 0;
    for (const QAction *each : engines->actions())
        widest = std::max(widest, engines->fontMetrics().horizontalAdvance(each->text()));
    EXPECT_LT(shown.width(), 2 * widest) << "one column, not the screen's width in columns";
}

TEST_F(AppMenusTest, ChoosingACheckedEngineSwitchesItOffAndTheNextOpeningShowsItUnchecked)
{
    // Opens the menu anew for each search, so the action it gives shows the state of that moment.
    // The first item with the key is taken, should the engine stand in several groups.
    const auto find = [this](const QString &key) -> QAction * {
        for (QAction *each : openEngines()->actions()) {
            if (each->data().toString() == key)
                return each;
        }
        return nullptr;
    };
    const QString key = Engines::all().first().key;
    // Starts with no engine off, whatever was chosen before, so the item is sure to begin checked.
    model.setOff({});
    QAction *engine = find(key);
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isChecked());
    engine->trigger();
    EXPECT_TRUE(model.off().contains(key));
    // The list holds the engines that are off, the reverse of the check marks, and has to be
    // stored as well as changed in the model.
    EXPECT_TRUE(Settings::value("enginesOff").toStringList().contains(key));
    engine = find(key);
    EXPECT_FALSE(engine->isChecked());
    // The second choice takes the key out of the list again, which also leaves the engine on for
    // later tests.
    engine->trigger();
    EXPECT_FALSE(model.off().contains(key));
    EXPECT_TRUE(find(key)->isChecked());
}

TEST_F(AppMenusTest, TheUsersOwnEnginesGetARemoveSubmenu)
{
    const auto removeItem = [this]() -> QAction * { return item(openEngines(), "Remove Your Own Engine"); };
    // Without engines of the user's own there is no such item at all, not an empty submenu.
    EXPECT_EQ(removeItem(), nullptr);

    Mine::save({Mine::row("Lantern Archive", "https://lanterns.example")});
    Engines::reloadMine();
    QAction *remove = removeItem();
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(remove->menu(), nullptr);
    EXPECT_EQ(remove->menu()->objectName(), "Remove");
    ASSERT_EQ(remove->menu()->actions().size(), 1);
    EXPECT_EQ(remove->menu()->actions().first()->text(), "Lantern Archive");
    // The item carries the key made from the engine's address, so removing it doesn't depend on
    // the name, which needn't be unique.
    EXPECT_EQ(remove->menu()->actions().first()->data().toString(), Mine::key("https://lanterns.example"));

    Mine::save({});
    Engines::reloadMine();
}

// The user's own engines are named by the user: the Remove submenu shows each name as it was
// written, "&" and all, with no letter underlined for the keyboard.
TEST_F(AppMenusTest, TheRemoveSubmenuShowsTheUsersEngineNamesAsTheyAre)
{
    // One "&" inside a word, several between blanks, a doubled one that must stay doubled, and one
    // that is the whole name.
    const char *names[] = {"R&B Radio", "Tom & Jerry & Co", "AT&&T Pictures", "&"};
    QList<EngineInfo> rows;
    // The list's size numbers the addresses from 0 to 3 as it grows. Keys are made from addresses,
    // so each row gets a key of its own.
    for (const char *name : names)
        rows << Mine::row(QString::fromUtf8(name), QStringLiteral("https://%1.example").arg(rows.size()));
    Mine::save(rows);
    Engines::reloadMine();
    QAction *remove = item(openEngines(), "Remove Your Own Engine");
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(remove->menu(), nullptr);
    const QList<QAction *> items = remove->menu()->actions();
    ASSERT_EQ(items.size(), qsizetype(std::size(names)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(test::menuShown(items[i]->text()), QString::fromUtf8(names[i])) << names[i];
        // An "&" left as it is would bind a key: "R&B Radio" would answer to Alt+B.
        EXPECT_TRUE(QKeySequence::mnemonic(items[i]->text()).isEmpty()) << names[i];
        EXPECT_EQ(items[i]->data().toString(), rows[i].key) << names[i];
    }

    Mine::save({});
    Engines::reloadMine();
}

TEST_F(AppMenusTest, SizeOnPicturesStoresTheUnitAndRedrawsEveryBadge)
{
    test::showFixture(model);
    ASSERT_FALSE(model.hits().isEmpty());
    // The first result stands for the others. The spy counts on through the test: one signal for
    // each choice makes 1 after the first and 3 after the third.
    QSignalSpy redrawn(model.hits().first(), &Hit::changed);
    const QMenu *sizes = item(menu("View"), "Size on Pictures")->menu();

    item(sizes, "Megapixels")->trigger();
    EXPECT_EQ(Settings::value("sizeUnit").toString(), "mp");
    EXPECT_EQ(redrawn.count(), 1);
    item(sizes, "Megabytes")->trigger();
    EXPECT_EQ(Settings::value("sizeUnit").toString(), "mb");
    item(sizes, "Megabytes and Megapixels")->trigger();
    EXPECT_EQ(Settings::value("sizeUnit"), QVariant(QString()));
    EXPECT_EQ(redrawn.count(), 3);
}

TEST_F(AppMenusTest, NewSearchOnTheFontsPageSwitchesToPhotosBeforeTheHomeFeed)
{
    model.setModeQuietly("fonts");
    item(menu("File"), "New Search")->trigger();
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_TRUE(model.query().home);

    // The page opened over a search of Videos: the feed is the one search that starts.
    model.setModeQuietly("videos");
    model.searchWords("lanterns");
    model.setMode("fonts");
    // Read after the switch to the fonts page, so only what New Search starts is counted. A search
    // for the change to photos and another for the feed would make it 2 more, not 1.
    const qint64 generation = model.generation();
    item(menu("File"), "New Search")->trigger();
    EXPECT_EQ(model.generation(), generation + 1);
    EXPECT_TRUE(model.query().home);
    EXPECT_EQ(model.mode(), "photos");
}

TEST_F(AppMenusTest, SearchAgainRunsTheCurrentSearchOnceMoreAndNothingBeforeTheFirst)
{
    // Before the first search: the shared model can't go back to that.
    if (!test::inFreshProcess())
        return;
    QAction *again = item(menu("View"), "Search Again / Reload");
    // The generation moves on with a search, so the same number after the trigger means that none
    // was started.
    const qint64 before = model.generation();
    again->trigger();
    EXPECT_EQ(model.generation(), before);

    model.searchWords("lanterns");
    const qint64 searched = model.generation();
    again->trigger();
    EXPECT_GT(model.generation(), searched);
    EXPECT_EQ(model.query().text, "lanterns");
}

TEST_F(AppMenusTest, ShowEverythingFlipsMoreAndStoresIt)
{
    // The test works from either state: it flips the setting once from each menu, and the second
    // flip puts it back.
    const bool was = model.more();
    item(menu("View"), "Show Everything (more pages from every engine)")->trigger();
    EXPECT_EQ(model.more(), !was);
    EXPECT_EQ(Settings::value("more"), QVariant(!was));
    // The Engines menu's copy does the same and shows the state.
    QAction *more = item(openEngines(), "Show Everything (more pages from every engine)");
    EXPECT_EQ(more->isChecked(), !was);
    more->trigger();
    EXPECT_EQ(model.more(), was);
}

TEST_F(AppMenusTest, PickSeveralResultsTurnedOffLetsThePicksGo)
{
    test::showFixture(model);
    QAction *pick = item(menu("Edit"), "Pick Several Results");
    pick->trigger();
    EXPECT_TRUE(model.selecting());
    // Two picks made by hand, so that the check for none at the end has something to lose. The
    // fixture has to hold at least two results.
    model.setPicked({model.flat()[0]->id(), model.flat()[1]->id()});
    pick->trigger();
    EXPECT_FALSE(model.selecting());
    EXPECT_TRUE(model.picked().isEmpty());
}

TEST_F(AppMenusTest, BookmarkTheSelectedResultTogglesItsBookmark)
{
    test::showFixture(model);
    QAction *bookmark = item(menu("View"), "Bookmark the Selected Result");
    // With nothing selected the item has nothing to act on, and must do nothing rather than mark
    // some result.
    model.setSelected(std::nullopt);
    bookmark->trigger();
    EXPECT_TRUE(Bookmarks::shared().items().isEmpty());

    // Any result would do; the fourth shows that the selection decides, not the first place in the
    // grid.
    const Hit *hit = model.flat()[3];
    model.setSelected(hit->id());
    bookmark->trigger();
    EXPECT_TRUE(Bookmarks::shared().isMarked(*hit));
    bookmark->trigger();
    EXPECT_FALSE(Bookmarks::shared().isMarked(*hit));
}

TEST_F(AppMenusTest, CopyWithoutAFocusedFieldCopiesTheSelectedVideosLink)
{
    const RawHit video = test::videoHit("harbour-timelapse", 42);
    test::showFixture(model, {video});
    model.setSelected(model.flat().first()->id());
    // In a focused text field Copy belongs to the field. Letting the focus go first makes the item
    // turn to the selected result.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // Emptied first, so a link copied earlier can't make the check below pass.
    QApplication::clipboard()->clear();
    item(menu("Edit"), "Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), video.page);
    EXPECT_EQ(model.notice(), "Copied the link: " + video.page);
}

// The file manager asked first, then the log's folder opened; where neither opens anything, the
// window says so and names the log, and where the folder opens there is nothing to say.
TEST_F(AppMenusTest, ShowTheLogThatNothingOpensSaysSoNamingTheLog)
{
    // The functions set below refer to this test's local variables, so they must not outlive it.
    // The guard takes them out even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([] {
        FolderReveal::setRunner({});
        FolderReveal::setFolderOpener({});
    });
    const struct {
        const char *name;
        bool fileManager;
        bool folderOpener;
        bool notice;
    } cases[] = {
        {"the file manager shows it", true, false, false},
        {"no file manager, the folder opens", false, true, false},
        {"nothing opens it", false, false, true},
    };
    for (const auto &each : cases) {
        QStringList asked;
        // Answers at once, within the call, so everything that was asked is in the list by the
        // time trigger() returns.
        FolderReveal::setRunner([&](const QString &program, const QStringList &, std::function<void(bool)> done) {
            asked << program;
            done(each.fileManager);
        });
        FolderReveal::setFolderOpener([&](const QUrl &folder, std::function<void(bool)> done) {
            asked << folder.toLocalFile();
            done(each.folderOpener);
        });
        // Clears what the case before left, or its notice would be taken for this one's.
        model.setNotice(std::nullopt);
        item(menu("Help"), "Show the Log")->trigger();
        // The order counts too: the first case asks the file manager alone, and the other two go
        // on to the folder because it failed.
        QStringList expected{QStringLiteral("dbus-send")};
        if (!each.fileManager)
            expected << QFileInfo(Log::url()).absolutePath();
        EXPECT_EQ(asked, expected) << each.name;
        if (each.notice)
            EXPECT_EQ(model.notice(), QStringLiteral("Show the Log: nothing opened %1.").arg(Log::url())) << each.name;
        else
            EXPECT_FALSE(model.notice().has_value()) << each.name;
    }
}

TEST_F(AppMenusTest, OpenPictureSearchesTheChosenFileAndCancelDoesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("harbour.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(90, 60));
    // Closed before the search so that the bytes are in the file, not in QFile's buffer, when it
    // is read.
    file.close();

    // Has to be called before the item is triggered: the trigger doesn't return while the dialog
    // is open, and the timer fires inside the dialog's own event loop. An empty path stands for
    // Cancel.
    const auto answer = [](const QString &chosen) {
        QTimer::singleShot(0, [chosen] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Choose a picture to search the web for");
            if (chosen.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(chosen);
            // QFileDialog makes accept() protected while QDialog has it public. The call through
            // the base is virtual and still runs the file dialog's own.
            static_cast<QDialog *>(dialog)->accept();
        });
    };
    // A state that a search for a picture would replace, so finding the bookmarks still there
    // proves that Cancel started nothing.
    model.showBookmarks();
    answer(QString());
    item(menu("File"), "Open Picture…")->trigger();
    EXPECT_TRUE(model.query().bookmarks);

    answer(path);
    item(menu("File"), "Open Picture…")->trigger();
    // The size of the picture written above: only reading the chosen file could give 90 by 60.
    EXPECT_EQ(model.query().width, 90);
    EXPECT_EQ(model.query().height, 60);
}

// The chooser opens within the screen with its buttons on it, whatever the screen's size (the
// test's screen is smaller than the chooser's usual size); its list of types asks for a short
// name's width, not that of the long list of patterns that widened it past the screen.
TEST_F(AppMenusTest, OpenPictureFitsTheScreenItOpensOnWithAShortFilterName)
{
    const QRect screen = delegate->mainWindow()->screen()->availableGeometry();
    QRect frame;
    QList<QRect> buttons;
    QString filter;
    int typesWidth = 0;
    // Measures the dialog from within its event loop and puts the results into the variables
    // outside, which are checked once it has closed. The wait comes first, since a window has its
    // final frame only once it is on the screen.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        frame = dialog->frameGeometry();
        // A hidden button has no place on the screen worth checking, and would only add a
        // meaningless rectangle.
        for (const QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->isVisible())
                buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        }
        // The name of the list of types in Qt's own file dialog. A dialog of the desktop wouldn't
        // have it: the width would stay 0 and the check for more than 0 would fail.
        if (const auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
            filter = types->currentText();
            typesWidth = types->sizeHint().width();
        }
        dialog->reject();
    });
    item(menu("File"), "Open Picture…")->trigger();
    // Still null if the timer never got to a file dialog; the checks below would then say nothing.
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(screen.contains(frame)) << frame.width() << "x" << frame.height() << "+" << frame.x() << "+" << frame.y();
    EXPECT_GE(buttons.size(), 2);
    for (const QRect &button : std::as_const(buttons))
        EXPECT_TRUE(screen.contains(button)) << button.x() << "," << button.y();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Pictures ("))) << filter.toStdString();
    EXPECT_GT(typesWidth, 0);
    // Half the screen is the limit: on one 1280 wide, the list may ask for less than 640.
    EXPECT_LT(typesWidth, screen.width() / 2);
}

TEST_F(AppMenusTest, SearchTheClipboardTakesWhatIsOnIt)
{
    QAction *clipboard = item(menu("File"), "Search the Clipboard");
    QApplication::clipboard()->setText("paper lanterns");
    clipboard->trigger();
    EXPECT_EQ(model.query().text, "paper lanterns");
    EXPECT_EQ(model.text(), "paper lanterns");

    // Nothing to search for: the user is told so by a notice.
    QApplication::clipboard()->clear();
    clipboard->trigger();
    EXPECT_EQ(model.notice(), SearchModel::kNothingToTakeNotice);
}

// Each open window once: the main window by its own item ("Mirvo Media", Ctrl+0), the others
// below the menu's items; the one in use checked.
TEST_F(AppMenusTest, TheWindowMenuListsEachOpenWindowOnceWithTheActiveOneChecked)
{
    QWidget other;
    other.setWindowTitle("Lantern notes");
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The window just shown may have become the active one, so the main window is brought back
    // before the check marks are read.
    delegate->showMain();
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->mainWindow()));

    QMenu *window = menu("Window");
    // Has the menu filled as on opening and writes it out as texts: "-" for a separator, and a
    // star after each checked item.
    const auto opened = [window] {
        emit window->aboutToShow();
        QStringList shown;
        for (const QAction *each : window->actions())
            shown << (each->isSeparator() ? QStringLiteral("-") : each->text() + (each->isChecked() ? "*" : ""));
        return shown;
    };
    const QStringList items{"Minimize", "Zoom", "-", "Mirvo Media*", "Bring All to Front", "-", "Lantern notes"};
    EXPECT_EQ(opened(), items);
    // Listed afresh on every opening.
    EXPECT_EQ(opened(), items);

    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(opened(), QStringList({"Minimize", "Zoom", "-", "Mirvo Media", "Bring All to Front", "-", "Lantern notes*"}));
    // With its last entry the list loses its separator too, so the menu ends at its own items.
    other.close();
    EXPECT_EQ(opened(), QStringList({"Minimize", "Zoom", "-", "Mirvo Media", "Bring All to Front"}));

    // A window titled by a file's name is listed by the name as it shows, "[*]" and "&" too.
    QWidget draft;
    // Qt takes "[*]" in a window's title for the place of the mark of unsaved changes and drops
    // it. The title is therefore set in the form PlainText gives it.
    draft.setWindowTitle(PlainText::windowTitle("R&B draft [*].png"));
    draft.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&draft));
    delegate->showMain();
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->mainWindow()));
    const QStringList listed = opened();
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(test::menuShown(listed.last()), "R&B draft [*].png");
}

// Hide minimises every window of the application, Bring All to Front brings them all back and
// raises them with the main window on top, and Zoom maximises the window in use and restores it.
TEST_F(AppMenusTest, HideZoomAndBringAllToFrontDoWhatTheySayOnThisDesktop)
{
    MainWindow *main = delegate->mainWindow();
    QWidget other;
    other.setWindowTitle("Lantern notes");
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Maximized before it is hidden, so that bringing it back has a state to lose: a plain restore
    // to normal size would fail further down.
    other.setWindowState(Qt::WindowMaximized);
    delegate->showMain();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // Raising a window tells it its place in the stack changed.
    RaiseCounter raised;
    main->installEventFilter(&raised);
    other.installEventFilter(&raised);

    item(menu("Mirvo Media"), "Hide Mirvo Media")->trigger();
    EXPECT_TRUE(main->isMinimized());
    EXPECT_TRUE(other.isMinimized());

    // Hiding the windows may have moved them in the stack; only what Bring All to Front does is to
    // be counted.
    raised.counts.clear();
    item(menu("Window"), "Bring All to Front")->trigger();
    EXPECT_FALSE(main->isMinimized());
    EXPECT_FALSE(other.isMinimized());
    EXPECT_TRUE(other.isMaximized()) << "back as it was before it was hidden";
    // At least once, not exactly: a window may be raised with the rest and again to end on top.
    EXPECT_GE(raised.counts.value(main), 1);
    EXPECT_GE(raised.counts.value(&other), 1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // Ctrl+H is the key.
    QTest::keyClick(main, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(main->isMinimized());
    EXPECT_TRUE(other.isMinimized());
    item(menu("Window"), "Bring All to Front")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // One item for both directions: the first trigger maximizes the active window and the second
    // restores it, while the other stays maximized throughout.
    QAction *zoom = item(menu("Window"), "Zoom");
    EXPECT_FALSE(main->isMaximized());
    zoom->trigger();
    EXPECT_TRUE(main->isMaximized());
    EXPECT_FALSE(main->isMinimized());
    zoom->trigger();
    EXPECT_FALSE(main->isMaximized());
    EXPECT_TRUE(other.isMaximized()) << "Zoom acts on the window in use alone";
    other.close();
}

TEST(AppMenus, TheEnginesAndDownloadsTitleIsArabicWhenTheInterfaceIs)
{
    // Set before the delegate exists, so the menus are built in this language. That is why the
    // test does without the fixture, whose menus are already made when a body starts.
    Settings::setValue("appLanguage", "ar");
    AppDelegate delegate(SearchModel::shared());
    delegate.buildMenus();
    // Found by its place as the first in the bar, since its title could depend on the language as
    // well.
    const QMenu *application = delegate.menuBar()->actions().first()->menu();
    QStringList titles;
    for (const QAction *each : application->actions())
        titles << each->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("المحركات والتنزيلات…")));
    EXPECT_FALSE(titles.contains("Engines and Downloads…"));
    // Taken out again, as the other tests look for their menus and items by English titles.
    Settings::remove("appLanguage");
}
