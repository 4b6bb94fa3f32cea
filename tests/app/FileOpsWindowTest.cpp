// The file operations from the window: the selection bar in its place, Ctrl+Backspace and
// Delete on the picks and the File menu's commands for the selected result.
#include "app/AppDelegate.h"
#include "app/MainTesting.h"
#include "runtime/Keys.h"
#include "views/bars/SearchField.h"
#include "views/bars/FilterRow.h"
#include "views/bars/TopBar.h"
#include "fetch/FileOpsTesting.h"
#include "views/grid/ActionBar.h"
#include "views/grid/SelectionBar.h"
#include "views/folders/FolderRows.h"
#include "views/folders/FoldersSidebar.h"
#include "views/look/Chip.h"
#include "views/look/ElidedButton.h"
#include "views/look/QuickLookWindow.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"
#include "platform/DesktopApps.h"
#include "saved/Bookmarks.h"
#include "support/Grabs.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/QuickLookGallery.h"
#include "views/bars/NoticeBar.h"
#include "views/reels/ReelPage.h"
#include "views/reels/ReelsView.h"
#include "local/IndexTesting.h"
#include "support/WaitFor.h"
#include "support/Activation.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QWindow>
#include <QTest>

#include <algorithm>

using test::FileOpsFixture;

namespace {

class FileOpsWindowTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        delegate = test::mainWithKeys(model);
        // The window put its panels in place; the test answers the Trash's question itself.
        FilePanels::current().confirmTrash = [this](const QString &message, const QString &) {
            asked << message;
            return std::optional<FilePanels::Confirmed>(FilePanels::Confirmed{});
        };
        model.pickNone();
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    }

    void TearDown() override
    {
        DesktopApps::setStarter({});
        delegate.reset();
        FileOpsFixture::TearDown();
    }

    QMenu *menu(const QString &title) const
    {
        for (QAction *action : delegate->menuBar()->actions()) {
            if (action->text() == title)
                return action->menu();
        }
        return nullptr;
    }
    QMenu *fileMenu() const { return menu(QStringLiteral("File")); }

    // File ▸ Selected Result ▸ `text`, as the menu is when it opens now.
    QAction *resultItem(const QString &text) const
    {
        auto *result = fileMenu()->findChild<QMenu *>(QStringLiteral("selectedResult"));
        if (!result)
            return nullptr;
        emit result->aboutToShow();
        for (QAction *action : result->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // The result the window shows of the file at `path`.
    Hit *shownAt(const QString &path) const
    {
        RawHit raw;
        raw.full = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        Hit *hit = model.byKey(raw.key());
        return hit && model.flat().contains(hit) ? hit : nullptr;
    }

    // Space on the result's tile, clicked first in the window made the active one again, as
    // the user comes back to it from the preview.
    void spaceOn(const Hit *hit)
    {
        MainWindow *window = delegate->mainWindow();
        ASSERT_TRUE(test::activate(window));
        ResultsGrid *grid = window->results();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(hit->id()).center());
        // The click selects once it can no longer be a double click.
        ASSERT_TRUE(test::waitFor([this, hit] { return model.selected() == hit->id(); }));
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
    }

    // How many pixels of the bookmark star's yellow the result's tile shows in its corner.
    int starPixels(const Hit *hit) const
    {
        static const QColor kStarYellow(255, 214, 10);
        ResultsGrid *grid = delegate->mainWindow()->results();
        const QRect tile = grid->tileRect(hit->id());
        const QImage shot = grid->viewport()->grab().toImage();
        return test::pixelsOf(shot, kStarYellow, QRect(tile.topLeft(), QSize(40, 40)));
    }

    // A click on the tile as the user makes one; the grid takes it once the double-click
    // interval has passed, making the result the one pick.
    void click(const Hit *hit)
    {
        ResultsGrid *grid = delegate->mainWindow()->results();
        grid->scrollToHit(hit->id());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(hit->id()).center());
        ASSERT_TRUE(test::waitFor([&] { return model.selected() == hit->id(); }, 5000));
    }

    // The titles of the tiles the grid lays out, in reading order.
    QStringList gridTitles() const
    {
        ResultsGrid *grid = delegate->mainWindow()->results();
        QList<std::pair<QRect, QString>> tiles;
        for (const Hit *hit : model.hits()) {
            const QRect rect = grid->tileRect(hit->id());
            if (!rect.isEmpty())
                tiles << std::pair{rect, hit->title};
        }
        std::sort(tiles.begin(), tiles.end(), [](const auto &a, const auto &b) {
            return a.first.top() != b.first.top() ? a.first.top() < b.first.top() : a.first.left() < b.first.left();
        });
        QStringList titles;
        for (const auto &tile : std::as_const(tiles))
            titles << tile.second;
        return titles;
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
    }

    // With the first two of `files` picked, the key trashes them after the question, the
    // picking bar goes, and Ctrl+Z puts them back.
    void trashTwoAndPutThemBack(Qt::Key key, Qt::KeyboardModifiers modifiers, const QStringList &files)
    {
        QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
        EXPECT_EQ(asked, QStringList{QStringLiteral("Move these 2 pictures to the Trash?")});
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 2 pictures to the Trash.")));
        EXPECT_FALSE(QFileInfo::exists(files.at(0)));
        EXPECT_FALSE(QFileInfo::exists(files.at(1)));
        EXPECT_TRUE(QFileInfo::exists(files.at(2)));
        EXPECT_EQ(model.shown(), 1);
        EXPECT_FALSE(delegate->mainWindow()->selectionSlot()->isVisible());

        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 2 pictures.")));
        EXPECT_TRUE(QFileInfo::exists(files.at(0)));
        EXPECT_TRUE(QFileInfo::exists(files.at(1)));
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
    QStringList asked;
};

} // namespace

// In This Computer's mode at the window's first size, a picture selected, the action bar beside
// the folders shows every control's words whole.
TEST_F(FileOpsWindowTest, TheActionBarReadsWholeAtTheWindowsFirstSize)
{
    model.setModeQuietly(QStringLiteral("local"));
    const QList<Hit *> hits = show({picture(QStringLiteral("harbour at dusk.jpg"), 1), picture(QStringLiteral("b.jpg"), 2)});
    ASSERT_EQ(hits.size(), 2);
    hits.first()->setWidth(4032);
    hits.first()->setHeight(3024);
    hits.first()->setFormat(QStringLiteral("jpeg"));
    model.setSelected(hits.first()->id());
    MainWindow *window = delegate->mainWindow();
    EXPECT_EQ(window->width(), AppDelegate::kWidth);
    ActionBar *bar = window->actionSlot()->findChild<ActionBar *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(test::waitFor([bar] { return bar->isVisible() && !bar->texts().isEmpty(); }));
    ASSERT_TRUE(window->sidebarSlot()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_LT(bar->width(), AppDelegate::kWidth - 200) << "the bar lies beside the folders";
    for (const QString &text : bar->texts()) {
        auto *control = qobject_cast<ElidedButton *>(bar->button(text));
        ASSERT_NE(control, nullptr) << text.toStdString();
        EXPECT_EQ(control->shownText(), text);
    }
    model.setSelected(std::nullopt);
}

TEST_F(FileOpsWindowTest, CommandDeleteTrashesThePickedFilesAndTheBarGoes)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString c = picture(QStringLiteral("c.jpg"), 3);
    const QList<Hit *> hits = show({a, b, c});
    MainWindow *window = delegate->mainWindow();
    EXPECT_FALSE(window->selectionSlot()->isVisible());
    model.setPicked({hits.at(0)->id(), hits.at(1)->id()});
    ASSERT_TRUE(test::waitFor([&] { return window->selectionSlot()->isVisible(); }));
    auto *bar = window->selectionSlot()->findChild<SelectionBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->texts().first(), QStringLiteral("2 picked"));

    trashTwoAndPutThemBack(Qt::Key_Backspace, Qt::ControlModifier, {a, b, c});
}

// Delete is this desktop's trash key: it asks the same question and offers the same undo as
// Ctrl+Backspace, while in the search field it deletes a letter and trashes nothing.
TEST_F(FileOpsWindowTest, DeleteTrashesThePicksAsCtrlBackspaceDoesButEditsTheSearchField)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString c = picture(QStringLiteral("c.jpg"), 3);
    const QList<Hit *> hits = show({a, b, c});
    model.setPicked({hits.at(0)->id(), hits.at(1)->id()});
    MainWindow *window = delegate->mainWindow();
    ASSERT_TRUE(test::waitFor([&] { return window->selectionSlot()->isVisible(); }));

    QLineEdit *field = window->topBar()->field()->edit();
    field->setText(QStringLiteral("lanterns"));
    field->setFocus();
    field->setCursorPosition(0);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("anterns"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));

    field->clearFocus();
    trashTwoAndPutThemBack(Qt::Key_Delete, Qt::NoModifier, {a, b, c});
    EXPECT_EQ(field->text(), QStringLiteral("anterns"));
}

// The menus' "Move to Trash" of the picks shows Delete, with Ctrl+Backspace as its other key;
// the File menu's shows it only when it trashes those same picks.
TEST_F(FileOpsWindowTest, TheTrashItemsOfThePicksShowDelete)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QList<Hit *> hits = show({a, b});
    auto *result = fileMenu()->findChild<QMenu *>(QStringLiteral("selectedResult"));
    ASSERT_TRUE(result);
    const auto trashItem = [result]() -> QAction * {
        emit result->aboutToShow();
        for (QAction *action : result->actions()) {
            if (action->text() == u"Move to Trash")
                return action;
        }
        return nullptr;
    };
    const QList<QKeySequence> keys{QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace)};

    // The selected result alone, not picked: the keys wouldn't trash it, so none is shown.
    model.setSelected(hits.at(0)->id());
    QAction *trash = trashItem();
    ASSERT_TRUE(trash);
    EXPECT_TRUE(trash->shortcuts().isEmpty());

    model.setPicked({hits.at(0)->id(), hits.at(1)->id()});
    trash = trashItem();
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->shortcuts(), keys);
    EXPECT_EQ(trash->shortcut().toString(QKeySequence::NativeText), Keys::text(Keys::trashHere));
    EXPECT_EQ(trash->shortcutContext(), Qt::WidgetShortcut);

    // The selection bar's button names both keys.
    SelectionBar *bar = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (bar = delegate->mainWindow()->selectionSlot()->findChild<SelectionBar *>()) != nullptr; }));
    QPushButton *button = bar->button(QStringLiteral("Move to Trash"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->toolTip().startsWith(Keys::text(Keys::trashHere) + QStringLiteral(" or ") + Keys::text(Keys::trash)))
        << button->toolTip().toStdString();
}

TEST_F(FileOpsWindowTest, EditUndoPutsATrashedFileBackLikeTheKey)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QList<Hit *> hits = show({a});
    model.setPicked({hits.at(0)->id()});
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture to the Trash.")));
    ASSERT_FALSE(QFileInfo::exists(a));

    QAction *undo = nullptr;
    for (QAction *action : menu(QStringLiteral("Edit"))->actions()) {
        if (action->text() == u"Undo")
            undo = action;
    }
    ASSERT_TRUE(undo);
    undo->trigger();
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 1 picture.")));
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(FileOpsWindowTest, ATrashedFileWithAnOddNameIsRecordedAsTheFormatSaysAndComesBackWithUndo)
{
    // Picked with a plainly named one: the picking bar, and its key, come with two.
    const QString path = picture(QStringLiteral("a b%c ü.jpg"), 4);
    const QString plain = picture(QStringLiteral("plain.jpg"), 5);
    const QList<Hit *> hits = show({path, plain});
    model.setPicked({hits.at(0)->id(), hits.at(1)->id()});
    ASSERT_TRUE(test::waitFor([&] { return delegate->mainWindow()->selectionSlot()->isVisible(); }));

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 2 pictures to the Trash.")));
    EXPECT_FALSE(QFileInfo::exists(path));
    QFile record(trashHome + QStringLiteral("/Trash/info/a b%c ü.jpg.trashinfo"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray escaped = QFile::encodeName(root).toPercentEncoding("/") + "/a%20b%25c%20%C3%BC.jpg";
    EXPECT_TRUE(record.readAll().contains("\nPath=" + escaped + "\n"));
    record.close();

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 2 pictures.")));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(plain));
    EXPECT_FALSE(record.exists());
}

TEST_F(FileOpsWindowTest, TheFileMenuActsOnTheSelectedResult)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QList<Hit *> hits = show({a});
    QMenu *file = fileMenu();
    ASSERT_TRUE(file);
    auto *result = file->findChild<QMenu *>(QStringLiteral("selectedResult"));
    ASSERT_TRUE(result);

    emit result->aboutToShow();
    QAction *trash = nullptr;
    for (QAction *action : result->actions()) {
        if (action->text() == u"Move to Trash")
            trash = action;
    }
    EXPECT_EQ(trash, nullptr); // nothing selected: no file commands for a file

    model.setSelected(hits.at(0)->id());
    emit result->aboutToShow();
    for (QAction *action : result->actions()) {
        if (action->text() == u"Move to Trash")
            trash = action;
    }
    ASSERT_TRUE(trash);
    EXPECT_TRUE(trash->isEnabled());
    trash->trigger();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Move “a.jpg” to the Trash?")});
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture to the Trash.")));
    EXPECT_FALSE(QFileInfo::exists(a));
}

// A picture moved by the application takes its bookmark with it, in the store and in its file,
// and its tile keeps the star: Move To… among the pictures, its Undo with the bookmarks listed
// meanwhile, and a second Move To… from that list onto a name that is taken. The bookmark of
// the picture that stays where it is doesn't change.
TEST_F(FileOpsWindowTest, AMovedPictureKeepsItsBookmarkThroughMoveToAndUndo)
{
    const QString sunset = picture(QStringLiteral("sunset.jpg"), 1);
    const QString meadow = picture(QStringLiteral("meadow.jpg"), 2);
    QDir().mkpath(root + QStringLiteral("/Trips"));
    QDir().mkpath(root + QStringLiteral("/Keep"));
    write(root + QStringLiteral("/Keep/sunset.jpg"), "another picture");
    const QList<Hit *> hits = show({sunset, meadow});
    ASSERT_EQ(hits.size(), 2);
    Bookmarks &marks = Bookmarks::shared();
    marks.toggle(*hits.at(0));
    marks.toggle(*hits.at(1));
    const auto address = [](const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); };
    const auto savedOf = [&marks, &address](const QString &path) -> std::optional<Bookmarks::Saved> {
        for (const Bookmarks::Saved &item : marks.items()) {
            if (item.full == address(path))
                return item;
        }
        return std::nullopt;
    };
    const std::optional<Bookmarks::Saved> stays = savedOf(meadow);
    ASSERT_TRUE(stays);
    ASSERT_GT(starPixels(hits.at(0)), 0) << "bookmarked, the tile shows its star";

    QString at = sunset;
    QString into;
    FilePanels::current().folder = [&into](const FilePanels::Folder &) { return std::optional<QString>(into); };
    const auto moveTo = [&](const QString &folder) {
        into = root + u'/' + folder;
        Hit *picture = shownAt(at);
        ASSERT_TRUE(picture);
        model.setSelected(picture->id());
        QAction *item = resultItem(QStringLiteral("Move To…"));
        ASSERT_TRUE(item);
        item->trigger();
    };
    const struct {
        const char *step;
        bool listBookmarks; // first, as the star button's Show Bookmarks does
        std::function<void()> act;
        const char *notice;
        const char *now; // where the picture is, relative to the pictures folder
    } steps[] = {
        {"Move To… Trips", false, [&] { moveTo(QStringLiteral("Trips")); }, "Moved 1 picture to Trips.", "Trips/sunset.jpg"},
        {"its Undo, with the bookmarks listed", true,
         [] { QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Z, Qt::ControlModifier); }, "Moved 1 picture back.",
         "sunset.jpg"},
        {"Move To… Keep from the bookmarks, where the name is taken", false, [&] { moveTo(QStringLiteral("Keep")); },
         "Moved 1 picture to Keep.", "Keep/sunset 2.jpg"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        if (step.listBookmarks) {
            model.showBookmarks();
            ASSERT_TRUE(shownAt(at));
        }
        step.act();
        ASSERT_TRUE(noticeBecomes(QString::fromUtf8(step.notice))) << model.notice().value_or("none").toStdString();
        at = root + u'/' + QString::fromUtf8(step.now);
        ASSERT_TRUE(QFileInfo::exists(at));
        Hit *moved = shownAt(at);
        ASSERT_TRUE(moved) << "the window shows the picture at its new place";
        EXPECT_EQ(moved->local().toLocalFile(), at);
        EXPECT_TRUE(marks.isMarked(*moved));
        EXPECT_GT(starPixels(moved), 0) << "the moved picture's tile keeps its star";
        ASSERT_TRUE(shownAt(meadow));
        EXPECT_GT(starPixels(shownAt(meadow)), 0);

        const std::optional<Bookmarks::Saved> saved = savedOf(at);
        ASSERT_TRUE(saved) << "the bookmark is at the picture's new place";
        EXPECT_EQ(saved->thumb, saved->full);
        EXPECT_EQ(saved->title, QFileInfo(at).fileName());
        EXPECT_EQ(saved->site, moved->site);
        EXPECT_EQ(marks.items().size(), 2);
        EXPECT_EQ(savedOf(meadow), stays);
        // Saved in the store's own file, which a new start reads back as it is now.
        EXPECT_EQ(Bookmarks(marks.file()).items(), marks.items());
    }
}

// The Undo of a Move To… made in All Photos brings back what the window shows of the picture
// after the search ran again in between: the tile shown, and the bookmarks listed in the
// history, have the picture's own address again, keep its star, and Space previews the file.
TEST_F(FileOpsWindowTest, AnUndoAfterTheSearchRanAgainMovesBackEveryTileOfThePicture)
{
    const QString sunset = picture(QStringLiteral("sunset.jpg"), 1);
    picture(QStringLiteral("meadow.jpg"), 2);
    const QString trips = root + QStringLiteral("/Trips");
    QDir().mkpath(trips);
    // The index the window searches follows the moves, as it does in the application.
    LocalLibrary &shared = LocalLibrary::shared();
    const QStringList folders = shared.folders();
    const bool readText = shared.readText();
    const QString mode = model.mode();
    const auto restore = qScopeGuard([&] {
        model.setKind(QString());
        model.setModeQuietly(mode);
        shared.setFolders(folders);
        shared.setReadText(readText);
    });
    model.setKind(QString());
    shared.setReadText(false);
    shared.setFolders({root});
    ASSERT_TRUE(test::indexOnce(shared, kDeadlineMs));
    FileOps::setLibrary(&shared);
    FilePanels::current().folder = [trips](const FilePanels::Folder &) { return std::optional<QString>(trips); };
    model.setModeQuietly(QStringLiteral("local"));
    ASSERT_TRUE(test::waitFor([this] { return delegate->mainWindow()->sidebarSlot()->findChild<FoldersSidebar *>(); }));
    const auto allPhotos = [this] {
        delegate->mainWindow()->sidebarSlot()->findChild<FoldersSidebar *>()->allPhotos()->click();
        return test::waitFor([this] { return !model.busy() && model.shown() == 2; }, kDeadlineMs);
    };
    const auto chooseKind = [this](const QString &title) {
        QMenu *kinds = delegate->mainWindow()->filterRow()->kindChip()->menu();
        for (QAction *action : kinds->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    };
    const QString moved = trips + QStringLiteral("/sunset.jpg");

    const struct {
        const char *between;
        std::function<void()> run;
        int backs; // the visits of the history that show the picture after the Undo
    } cases[] = {
        {"the kind filter changed", [&] { chooseKind(QStringLiteral("Pictures")); }, 0},
        {"the bookmarks listed, then All Photos again",
         [&] {
             model.showBookmarks();
             ASSERT_TRUE(shownAt(moved));
             ASSERT_TRUE(allPhotos());
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.between);
        model.setKind(QString());
        ASSERT_TRUE(allPhotos());
        Hit *hit = shownAt(sunset);
        ASSERT_TRUE(hit);
        if (!Bookmarks::shared().isMarked(*hit))
            Bookmarks::shared().toggle(*hit);
        model.setSelected(hit->id());
        QAction *moveTo = resultItem(QStringLiteral("Move To…"));
        ASSERT_TRUE(moveTo);
        moveTo->trigger();
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture to Trips.")));
        ASSERT_TRUE(test::waitFor([&] { return rows(&shared).contains(moved); }, kDeadlineMs));
        c.run();
        ASSERT_TRUE(test::waitFor([&] { return !model.busy() && shownAt(moved); }, kDeadlineMs));
        // The grid has the keys, as after a click on a tile; the search field would take them.
        delegate->mainWindow()->results()->setFocus();

        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture back."))) << model.notice().value_or("none").toStdString();
        ASSERT_TRUE(QFileInfo::exists(sunset));
        for (int back = 0; back <= c.backs; ++back) {
            SCOPED_TRACE(back == 0 ? "the search shown" : "a visit of the history");
            if (back > 0)
                model.back();
            Hit *shown = shownAt(sunset);
            ASSERT_TRUE(shown) << "the tile has the picture's own address";
            EXPECT_FALSE(shownAt(moved));
            EXPECT_EQ(shown->local().toLocalFile(), sunset);
            EXPECT_TRUE(Bookmarks::shared().isMarked(*shown));
            EXPECT_GT(starPixels(shown), 0) << "the tile keeps its star";

            model.setNotice(std::nullopt);
            spaceOn(shown);
            EXPECT_FALSE(model.notice()) << model.notice().value_or(QString()).toStdString();
            ASSERT_TRUE(QuickLookGallery::shared().isVisible());
            EXPECT_EQ(QuickLookGallery::shared().panel()->currentUrl(), QUrl::fromLocalFile(sunset));
            ASSERT_TRUE(QTest::qWaitForWindowActive(QuickLookGallery::shared().panel()));
            QuickLookGallery::shared().toggle({}, 0);
            ASSERT_TRUE(test::activate(delegate->mainWindow()));
        }
    }
}

// Opening a bookmark whose file another program moved away says so, naming the file, whichever
// way it is opened, and opens nothing: not the preview of another picture, not an application.
TEST_F(FileOpsWindowTest, OpeningABookmarkWhoseFileWentNamesItInTheNotice)
{
    const QString sunset = picture(QStringLiteral("sunset.jpg"), 1);
    const QString meadow = picture(QStringLiteral("meadow.jpg"), 2);
    const QList<Hit *> shown = show({sunset, meadow});
    ASSERT_EQ(shown.size(), 2);
    Bookmarks::shared().toggle(*shown.at(0));
    Bookmarks::shared().toggle(*shown.at(1));
    QDir().mkpath(dir.filePath(QStringLiteral("Elsewhere")));
    ASSERT_TRUE(QFile::rename(sunset, dir.filePath(QStringLiteral("Elsewhere/sunset.jpg"))));
    // The bookmarks as the star button lists them, the one whose file went selected.
    model.showBookmarks();
    RawHit address;
    address.full = QUrl::fromLocalFile(sunset).toString(QUrl::FullyEncoded);
    Hit *gone = model.byKey(address.key());
    ASSERT_TRUE(gone);
    ASSERT_EQ(model.shown(), 2);
    model.setSelected(gone->id());
    ActionBar *bar = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        bar = delegate->mainWindow()->actionSlot()->findChild<ActionBar *>();
        return bar && bar->isVisible() && bar->button(QStringLiteral("Preview"));
    }));

    QList<QStringList> started;
    DesktopApps::setStarter([&started](const QString &program, const QStringList &arguments) {
        started << (QStringList{program} + arguments);
        return true;
    });
    const QString viewer = dir.filePath(QStringLiteral("viewer.desktop"));
    write(viewer, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %F\nMimeType=image/jpeg;\n");
    FilePanels::current().application = [viewer](const QString &) { return std::optional<FilePanels::App>(viewer); };
    ResultsGrid *grid = delegate->mainWindow()->results();

    const struct {
        const char *way;
        std::function<void()> open;
        const char *verb;
    } ways[] = {
        {"Space", [] { QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space); }, "Preview"},
        {"the action bar's Preview", [&] { bar->button(QStringLiteral("Preview"))->click(); }, "Preview"},
        {"a double click, the viewer of a file",
         [&] { QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(gone->id()).center()); }, "Preview"},
        {"File ▸ Selected Result ▸ View", [&] { resultItem(QStringLiteral("View"))->trigger(); }, "Preview"},
        {"the action bar's Open With ▸ Other…",
         [&] {
             QMenu *apps = qobject_cast<QPushButton *>(bar->button(QStringLiteral("Open With")))->menu();
             for (QAction *action : apps->actions()) {
                 if (action->text() == u"Other…")
                     action->trigger();
             }
         },
         "Open With"},
        {"File ▸ Selected Result ▸ Open in Default App", [&] { resultItem(QStringLiteral("Open in Default App"))->trigger(); },
         "Open in Default App"},
        {"the action bar's Open in Gallery", [&] { bar->button(QStringLiteral("Open in Gallery"))->click(); }, "Open in Gallery"},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        model.setNotice(std::nullopt);
        started.clear();
        way.open();
        EXPECT_TRUE(noticeBecomes(QString::fromUtf8(way.verb) + QStringLiteral(": sunset.jpg isn't in Pictures any more.")))
            << model.notice().value_or("none").toStdString();
        EXPECT_FALSE(QuickLookGallery::shared().isVisible());
        EXPECT_TRUE(started.isEmpty()) << started.value(0).join(u' ').toStdString();
        if (QuickLookGallery::shared().isVisible())
            QuickLookGallery::shared().toggle({}, 0);
        ASSERT_EQ(model.selected(), gone->id());
    }
}

// The bookmarks list follows a Move to Trash and its Undo at once: Delete on a bookmarked picture
// takes it out of the list, and Ctrl+Z brings the very same result back in its place with its
// star and its bookmark, also when its name was taken meanwhile and it comes back under another.
TEST_F(FileOpsWindowTest, TheBookmarksListFollowsATrashAndItsUndoAtOnce)
{
    Bookmarks &marks = Bookmarks::shared();
    const struct {
        const char *name;
        bool taken; // a new file takes the trashed one's name before the Undo
        const char *back;
    } cases[] = {
        {"back where it was", false, "b.jpg"},
        {"its name taken meanwhile", true, "b 2.jpg"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        dropBookmarks();
        const QString b = picture(QStringLiteral("b.jpg"), 2);
        const QList<Hit *> hits = show({picture(QStringLiteral("a.jpg"), 1), b, picture(QStringLiteral("c.jpg"), 3)});
        ASSERT_EQ(hits.size(), 3);
        // Bookmarked one after the other with the window's own key: the list shows the newest first.
        for (const Hit *hit : hits) {
            model.setSelected(hit->id());
            press(Qt::Key_D, Qt::ControlModifier);
        }
        ASSERT_EQ(marks.items().size(), 3);
        const QList<Bookmarks::Saved> kept = marks.items();
        press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(model.query().bookmarks);
        ASSERT_TRUE(test::waitFor([&] { return gridTitles() == QStringList({"c.jpg", "b.jpg", "a.jpg"}); }))
            << gridTitles().join(u',').toStdString();
        Hit *middle = model.flat().at(1);
        const int id = middle->id();

        click(middle);
        asked.clear();
        press(Qt::Key_Delete);
        EXPECT_EQ(asked, QStringList{QStringLiteral("Move “b.jpg” to the Trash?")});
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture to the Trash.")));
        ASSERT_FALSE(QFileInfo::exists(b));
        EXPECT_EQ(gridTitles(), QStringList({"c.jpg", "a.jpg"})) << "the trashed picture left the list at once";
        EXPECT_EQ(marks.items(), kept) << "the Trash leaves the bookmarks be";

        if (each.taken)
            write(b, "taken");
        press(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 1 picture.")));
        const QString at = root + u'/' + QString::fromUtf8(each.back);
        ASSERT_TRUE(QFileInfo::exists(at));
        EXPECT_EQ(gridTitles(), QStringList({"c.jpg", QString::fromUtf8(each.back), "a.jpg"}))
            << "the picture is back in its place in the list shown";
        EXPECT_TRUE(model.query().bookmarks);
        Hit *back = model.byID(id);
        ASSERT_TRUE(back) << "the same result came back";
        EXPECT_EQ(back->local().toLocalFile(), at);
        EXPECT_TRUE(marks.isMarked(*back));
        EXPECT_GT(starPixels(back), 0) << "its tile shows its star";
        ASSERT_EQ(marks.items().size(), 3);
        if (!each.taken) {
            EXPECT_EQ(marks.items(), kept);
        }
        EXPECT_EQ(marks.items().at(1).full, QUrl::fromLocalFile(at).toString(QUrl::FullyEncoded));
        EXPECT_EQ(marks.items().at(1).added, kept.at(1).added);
    }
}

// The reels pager on pictures of this machine stays open over its own Undo: its Trash moves on
// to the next reel and tells so in the notice, which shows over the pager with its Undo button,
// and the Undo (Ctrl+Z, or that button) brings the picture back to its place, the pager on it.
TEST_F(FileOpsWindowTest, TheReelsPagerShowsItsTrashsNoticeAndStaysOpenOverItsUndo)
{
    LocalLibrary &shared = LocalLibrary::shared();
    const QStringList folders = shared.folders();
    QStringList files;
    for (quint32 n = 1; n <= 5; ++n)
        files << picture(QStringLiteral("reel %1.jpg").arg(n), n);
    shared.setFolders({root});
    ASSERT_TRUE(test::indexOnce(shared, kDeadlineMs));
    FileOps::setLibrary(&shared);
    const QString mode = model.mode();
    const auto restore = qScopeGuard([&] {
        if (model.reelsOpen())
            model.closeReels();
        model.setModeQuietly(mode);
        EXPECT_TRUE(test::waitFor([&] { return !shared.running(); }, kDeadlineMs));
        shared.setFolders(folders);
    });
    model.browseFolder(root, false);
    ASSERT_TRUE(test::waitFor([&] { return !model.busy() && model.shown() == 5; }, kDeadlineMs));
    const QList<Hit *> flat = model.flat();
    MainWindow *window = delegate->mainWindow();

    model.setSelected(flat.at(2)->id());
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ReelsView *reels = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        reels = window->reelsSlot()->findChild<ReelsView *>();
        return reels && reels->isVisible();
    }));
    ASSERT_EQ(reels->counterLabel()->text(), QStringLiteral("3 of 5"));

    const struct {
        const char *way;
        std::function<void(NoticeBar *)> undo;
    } ways[] = {
        {"Ctrl+Z", [](NoticeBar *) { press(Qt::Key_Z, Qt::ControlModifier); }},
        {"the Undo of the notice over the pager", [](NoticeBar *notice) {
             ASSERT_TRUE(notice);
             notice->undoButton()->click();
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        ReelPage *page = reels->current();
        ASSERT_TRUE(page);
        const int id = page->hit()->id();
        const QString file = page->hit()->local().toLocalFile();
        const int next = flat.at(3)->id();
        asked.clear();
        page->button(QStringLiteral("Move to Trash (Undo brings it back)"))->click();
        EXPECT_EQ(asked.size(), 1);
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture to the Trash.")));
        ASSERT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(model.reelsOpen());
        EXPECT_EQ(model.reelsAt(), next);
        EXPECT_EQ(reels->counterLabel()->text(), QStringLiteral("3 of 4"));

        // The notice shows over the pager, with its Undo, and nothing of the pager covers it.
        // (Looked at without stopping, so that the Undo is tried as well.)
        auto *notice = reels->findChild<NoticeBar *>();
        EXPECT_TRUE(notice) << "the pager shows the notice";
        if (notice) {
            ASSERT_TRUE(test::waitFor([&] { return notice->isVisible(); }));
            EXPECT_EQ(notice->text(), QStringLiteral("Moved 1 picture to the Trash."));
            EXPECT_TRUE(notice->undoButton()->isVisible());
            QWidget *seen = window->childAt(notice->mapTo(window, notice->rect().center()));
            EXPECT_TRUE(seen == notice || notice->isAncestorOf(seen)) << (seen ? seen->metaObject()->className() : "nothing");
            EXPECT_TRUE(reels->rect().contains(notice->geometry()));
        }

        way.undo(notice);
        ASSERT_TRUE(noticeBecomes(QStringLiteral("Put back 1 picture.")));
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_TRUE(model.reelsOpen()) << "the pager stays open over its Undo";
        EXPECT_TRUE(reels->isVisible());
        EXPECT_EQ(model.reelsAt(), id) << "at the picture that came back";
        EXPECT_EQ(reels->counterLabel()->text(), QStringLiteral("3 of 5"));
        ASSERT_TRUE(reels->current());
        EXPECT_EQ(reels->current()->hit()->local().toLocalFile(), file);
        EXPECT_EQ(model.flat(), flat) << "the reels stand in their order";
        if (notice) {
            EXPECT_TRUE(notice->isVisible());
            EXPECT_EQ(notice->text(), QStringLiteral("Put back 1 picture."));
        }
    }
}
// The preview left open lies above the window it was opened from, so a click in that window
// doesn't cover it; left minimized, it is on no one's screen, and the first Space on a bookmark
// acts on it as when no preview is open: a file that went is named, one that is there shows.
TEST_F(FileOpsWindowTest, TheFirstSpaceOnABookmarkActsOnItWithThePreviewLeftOpen)
{
    const QString sunset = picture(QStringLiteral("sunset.jpg"), 1);
    const QString meadow = picture(QStringLiteral("meadow.jpg"), 2);
    const QString harbour = picture(QStringLiteral("harbour.jpg"), 3);
    for (Hit *hit : show({sunset, meadow, harbour}))
        Bookmarks::shared().toggle(*hit);
    ASSERT_TRUE(QFile::remove(sunset));
    model.showBookmarks();
    ASSERT_EQ(model.shown(), 3);
    MainWindow *window = delegate->mainWindow();
    QuickLookGallery &gallery = QuickLookGallery::shared();
    const auto space = [&](const QString &path) {
        model.setNotice(std::nullopt);
        ASSERT_TRUE(shownAt(path));
        spaceOn(shownAt(path));
    };
    const auto closePreview = qScopeGuard([&gallery] {
        if (gallery.panel())
            gallery.panel()->hide();
    });

    const struct {
        const char *bookmark;
        QString path;
        bool there;
    } cases[] = {
        {"whose file went", sunset, false},
        {"whose file is there", meadow, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bookmark);
        // Opened on another tile: two clicks on one tile would make a double click.
        space(harbour);
        ASSERT_TRUE(gallery.isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(gallery.panel()));
        ASSERT_TRUE(gallery.panel()->windowHandle());
        EXPECT_EQ(gallery.panel()->windowHandle()->transientParent(), window->windowHandle())
            << "a window manager keeps the preview above the window";
        gallery.panel()->showMinimized();
        ASSERT_FALSE(gallery.isVisible());

        space(c.path);
        if (c.there) {
            EXPECT_FALSE(model.notice()) << model.notice().value_or(QString()).toStdString();
            ASSERT_TRUE(gallery.isVisible());
            EXPECT_FALSE(gallery.panel()->isMinimized());
            EXPECT_EQ(gallery.panel()->currentUrl(), QUrl::fromLocalFile(c.path));
            gallery.panel()->hide();
        } else {
            ASSERT_TRUE(model.notice());
            EXPECT_TRUE(model.notice()->contains(QStringLiteral("sunset.jpg"))) << model.notice()->toStdString();
            EXPECT_FALSE(gallery.isVisible());
        }
    }
}

// Space pressed at once after a click on a bookmark's tile, before the grid has told the click
// from a double click, is for the tile clicked: its file that went is named, whatever was
// selected before, and no preview opens.
TEST_F(FileOpsWindowTest, SpaceRightAfterAClickIsForTheTileClicked)
{
    const QString sunset = picture(QStringLiteral("sunset.jpg"), 1);
    const QString meadow = picture(QStringLiteral("meadow.jpg"), 2);
    for (Hit *hit : show({sunset, meadow}))
        Bookmarks::shared().toggle(*hit);
    ASSERT_TRUE(QFile::remove(sunset));
    model.showBookmarks();
    ASSERT_EQ(model.shown(), 2);
    ResultsGrid *grid = delegate->mainWindow()->results();

    const struct {
        const char *before;
        std::optional<QString> selected;
    } cases[] = {
        {"nothing selected", std::nullopt},
        {"the other bookmark selected", meadow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        model.setSelected(c.selected ? std::optional<int>(shownAt(*c.selected)->id()) : std::nullopt);
        model.setNotice(std::nullopt);
        Hit *gone = shownAt(sunset);
        ASSERT_TRUE(gone);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(gone->id()).center());
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
        EXPECT_EQ(model.selected(), gone->id());
        ASSERT_TRUE(model.notice()) << "the first Space tells";
        EXPECT_TRUE(model.notice()->contains(QStringLiteral("sunset.jpg"))) << model.notice()->toStdString();
        EXPECT_FALSE(QuickLookGallery::shared().isVisible());
        if (QuickLookGallery::shared().isVisible())
            QuickLookGallery::shared().toggle({}, 0);
    }
}
