#include "views/folders/FoldersSidebar.h"

#include "local/LocalLibrary.h"
#include "platform/FolderReveal.h"
#include "runtime/Settings.h"
#include "saved/FolderListing.h"
#include "saved/PinnedFolders.h"
#include "support/Grabs.h"
#include "views/folders/FolderChooser.h"
#include "views/folders/FolderNode.h"
#include "views/folders/FolderRows.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

// The folders sidebar and its trees over a folder tree made for each test.

namespace {

constexpr int kRunMs = 30000;

class FoldersSidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        test::silenceEngines();
        Settings::remove(QString::fromLatin1(PinnedFolders::kKey));
        root = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/Pictures");
        for (const char *folder : {"trip 10/day 1", "Trip 2", "trip 1/day 2", "trip 1/day 1", ".hidden/inner", "Screens"})
            ASSERT_TRUE(QDir().mkpath(root + u'/' + QString::fromUtf8(folder)));
        QFile file(root + QStringLiteral("/beach.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        library = std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
        library->setFolders({});
        pins = std::make_unique<PinnedFolders>(*library);
    }

    void TearDown() override
    {
        FolderChooser::setPanel({});
        FolderReveal::setRunner({});
        model.setModeQuietly(QStringLiteral("photos"));
        if (library->running()) {
            QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
            EXPECT_TRUE(ended.wait(kRunMs));
        }
        Settings::remove(QString::fromLatin1(PinnedFolders::kKey));
    }

    static QStringList names(const QStringList &paths)
    {
        QStringList found;
        for (const QString &p : paths)
            found << QFileInfo(p).fileName();
        return found;
    }

    static QStringList menuTexts(QMenu &menu)
    {
        QStringList texts;
        for (const QAction *action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    static QAction *item(QMenu &menu, const char *text)
    {
        for (QAction *action : menu.actions())
            if (action->text() == QString::fromLatin1(text))
                return action;
        return nullptr;
    }

    QTemporaryDir dir;
    QString root;
    SearchModel &model = SearchModel::shared();
    std::unique_ptr<LocalLibrary> library;
    std::unique_ptr<PinnedFolders> pins;
};

TEST(FolderListingTest, NamesAreSortedAsAFileManagerShowsThem)
{
    const struct {
        QStringList given;
        QStringList sorted;
    } cases[] = {
        {{"/p/trip 10", "/p/Trip 2", "/p/trip 1"}, {"/p/trip 1", "/p/Trip 2", "/p/trip 10"}},
        {{"/p/b", "/p/A", "/p/a2", "/p/a10"}, {"/p/A", "/p/a2", "/p/a10", "/p/b"}},
        {{"/p/img 100", "/p/img 20", "/p/img 3"}, {"/p/img 3", "/p/img 20", "/p/img 100"}},
    };
    for (const auto &row : cases) {
        QStringList paths = row.given;
        FolderListing::sortByName(paths);
        EXPECT_EQ(paths, row.sorted) << row.given.join(u',').toStdString();
    }
    EXPECT_TRUE(FolderListing::subfolders(QStringLiteral("/no/such/folder")).isEmpty());
}

TEST(FolderNodeNames, TheLastPartOfThePathAndTheRootsSlash)
{
    const struct {
        const char *path;
        const char *name;
    } cases[] = {{"/data/pics", "pics"}, {"/data/pics/", "pics"}, {"/", "/"}, {"/media/u/Backup", "Backup"}};
    for (const auto &row : cases)
        EXPECT_EQ(FolderNode::name(QString::fromUtf8(row.path)), QString::fromUtf8(row.name)) << row.path;
}

TEST_F(FoldersSidebarTest, ANodeListsItsSubfoldersOnceInNaturalOrderWhenFirstOpened)
{
    FolderNode node(root, 0, false, model, *pins);
    // Nothing is listed before the first opening.
    EXPECT_FALSE(node.loaded());
    EXPECT_TRUE(node.children().isEmpty());
    EXPECT_FALSE(node.chevron()->isHidden());

    node.toggle();
    EXPECT_TRUE(node.isOpen());
    // No hidden folder and no file; numbers by value, case aside.
    EXPECT_EQ(names(node.children()), (QStringList{"Screens", "trip 1", "Trip 2", "trip 10"}));
    ASSERT_EQ(node.childNodes().size(), 4);
    FolderNode *trip1 = node.childNodes()[1];
    EXPECT_EQ(trip1->depth(), 1);
    EXPECT_FALSE(trip1->pinned());

    // Its children wait for their own opening.
    EXPECT_FALSE(trip1->loaded());
    trip1->toggle();
    EXPECT_EQ(names(trip1->children()), (QStringList{"day 1", "day 2"}));

    // A folder without subfolders loses its chevron at its first opening.
    FolderNode *trip2 = node.childNodes()[2];
    EXPECT_FALSE(trip2->chevron()->isHidden());
    trip2->toggle();
    EXPECT_TRUE(trip2->leaf());
    EXPECT_TRUE(trip2->chevron()->isHidden());
    EXPECT_TRUE(trip2->childNodes().isEmpty());

    // Closing and opening shows the same rows: a folder made meanwhile waits for a new node.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/trip 3")));
    node.toggle();
    EXPECT_FALSE(node.isOpen());
    node.toggle();
    EXPECT_EQ(names(node.children()), (QStringList{"Screens", "trip 1", "Trip 2", "trip 10"}));
    FolderNode fresh(root, 0, false, model, *pins);
    fresh.toggle();
    EXPECT_EQ(names(fresh.children()), (QStringList{"Screens", "trip 1", "Trip 2", "trip 3", "trip 10"}));

    // A folder that is gone is a leaf.
    FolderNode gone(root + QStringLiteral("/nothing"), 0, false, model, *pins);
    gone.toggle();
    EXPECT_TRUE(gone.leaf());
}

TEST_F(FoldersSidebarTest, TheMenuBrowsesRevealsAndPins)
{
    FolderNode node(root, 0, true, model, *pins);
    node.toggle();
    FolderNode *screens = node.childNodes().first();

    const std::unique_ptr<QMenu> pinnedMenu = node.makeMenu();
    EXPECT_EQ(menuTexts(*pinnedMenu), (QStringList{FolderNode::kShowDeep, FolderNode::kShowOnly, "-", FolderNode::kReveal,
                                                    FolderNode::kUnpin}));
    const std::unique_ptr<QMenu> childMenu = screens->makeMenu();
    EXPECT_EQ(menuTexts(*childMenu).last(), QString::fromLatin1(FolderNode::kPin));

    // The folder alone, then with its subfolders: the rows of that folder light up.
    item(*childMenu, FolderNode::kShowOnly)->trigger();
    EXPECT_EQ(model.query().folder, screens->path());
    EXPECT_FALSE(model.query().deep);
    EXPECT_TRUE(screens->highlighted());
    EXPECT_TRUE(screens->line()->lit());
    EXPECT_FALSE(node.line()->lit());
    node.mainButton()->click();
    EXPECT_EQ(model.query().folder, root);
    EXPECT_TRUE(model.query().deep);
    EXPECT_TRUE(node.line()->lit());
    EXPECT_FALSE(screens->line()->lit());

    QStringList revealed;
    FolderReveal::setRunner([&revealed](const QString &, const QStringList &arguments, std::function<void(bool)> done) {
        revealed << arguments.join(u' ');
        done(true);
    });
    item(*childMenu, FolderNode::kReveal)->trigger();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(revealed.first().contains(QUrl::fromLocalFile(screens->path()).toEncoded()));

    // "Pin" on a subfolder row pins it (it lies in no indexed folder, so the index takes it).
    item(*childMenu, FolderNode::kPin)->trigger();
    EXPECT_EQ(pins->paths(), QStringList{screens->path()});
    EXPECT_EQ(library->folders(), QStringList{screens->path()});
    item(*pinnedMenu, FolderNode::kUnpin)->trigger();
    EXPECT_EQ(pins->paths(), QStringList{screens->path()});
}

TEST_F(FoldersSidebarTest, TheSidebarListsPinnedAndIndexedFoldersAndTakesDroppedFolders)
{
    model.setModeQuietly(QStringLiteral("local"));
    FoldersSidebar sidebar(model, *library, *pins);
    sidebar.resize(230, 600);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    EXPECT_TRUE(sidebar.hint()->isVisible());
    EXPECT_EQ(sidebar.hint()->text(), "Drag folders here, or click +");
    EXPECT_EQ(sidebar.plusButton()->toolTip(), "Pin a folder here");
    EXPECT_TRUE(sidebar.pinnedNodes().isEmpty());
    EXPECT_TRUE(sidebar.libraryNodes().isEmpty());

    // The + button pins what the panel gives, in its order.
    const QString screens = root + QStringLiteral("/Screens");
    const QString trips = root + QStringLiteral("/trip 1");
    FolderChooser::setPanel([&](const QString &prompt, const QString &) -> std::optional<QStringList> {
        EXPECT_EQ(prompt, "Pin");
        return QStringList{trips, screens};
    });
    sidebar.plusButton()->click();
    EXPECT_EQ(pins->paths(), (QStringList{trips, screens}));
    EXPECT_FALSE(sidebar.hint()->isVisible());
    ASSERT_EQ(sidebar.pinnedNodes().size(), 2);
    EXPECT_TRUE(sidebar.pinnedNodes()[0]->pinned());
    // Neither was indexed, so both joined the library's list.
    ASSERT_EQ(sidebar.libraryNodes().size(), 2);
    EXPECT_FALSE(sidebar.libraryNodes()[0]->pinned());

    // A web link isn't the sidebar's: it goes on to the window, which searches it.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://pages.example/a.jpg"))});
    QDragEnterEvent linkEnter(QPoint(40, 40), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sidebar, &linkEnter);
    EXPECT_FALSE(linkEnter.isAccepted());
    EXPECT_FALSE(sidebar.dropping());

    // A drop of a folder and a file pins the folder alone, and the ground is tinted meanwhile.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(root + QStringLiteral("/Trip 2")), QUrl::fromLocalFile(root + QStringLiteral("/beach.jpg"))});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sidebar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(sidebar.dropping());
    const QImage tinted = sidebar.grab().toImage();
    EXPECT_TRUE(test::saveGrab(tinted, QStringLiteral("folders-sidebar-drop.png")));
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sidebar, &drop);
    EXPECT_FALSE(sidebar.dropping());
    EXPECT_EQ(pins->paths(), (QStringList{trips, screens, root + QStringLiteral("/Trip 2")}));
    delete data;

    // One folder under both headings: a search of it lights both rows, and only those.
    FolderNode *pinnedTrips = sidebar.pinnedNodes()[0];
    FolderNode *indexedTrips = sidebar.libraryNodes()[0];
    EXPECT_FALSE(sidebar.allPhotos()->lit());
    pinnedTrips->mainButton()->click();
    EXPECT_TRUE(pinnedTrips->line()->lit());
    EXPECT_TRUE(indexedTrips->line()->lit());
    EXPECT_FALSE(sidebar.pinnedNodes()[1]->line()->lit());
    sidebar.allPhotos()->click();
    EXPECT_TRUE(sidebar.allPhotos()->lit());
    EXPECT_FALSE(pinnedTrips->line()->lit());

    // Opened trees stay open while the lists change around them.
    pinnedTrips->toggle();
    EXPECT_EQ(pinnedTrips->childNodes().size(), 2);
    pins->unpin(screens);
    ASSERT_EQ(sidebar.pinnedNodes().size(), 2);
    EXPECT_EQ(sidebar.pinnedNodes()[0], pinnedTrips);
    EXPECT_TRUE(pinnedTrips->isOpen());
    // Unpinning leaves the index as it was.
    EXPECT_EQ(sidebar.libraryNodes().size(), 3);
    const QImage shot = sidebar.grab().toImage();
    EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("folders-sidebar.png")));
    EXPECT_GT(test::pixelsOf(shot, FolderRows::accent(), {}, 40), 20);
    // Every row is drawn: the names of the pinned folders stand in the picture.
    for (FolderNode *node : sidebar.pinnedNodes() + sidebar.libraryNodes()) {
        EXPECT_TRUE(node->isVisible()) << node->path().toStdString();
        EXPECT_TRUE(test::drawnIn(shot, QRect(node->mainButton()->mapTo(&sidebar, QPoint(0, 0)), node->mainButton()->size())));
    }

    // Leaving the local searches closes every tree; on the return the rows are made anew.
    model.setModeQuietly(QStringLiteral("photos"));
    EXPECT_TRUE(sidebar.pinnedNodes().isEmpty());
    model.setModeQuietly(QStringLiteral("local"));
    ASSERT_EQ(sidebar.pinnedNodes().size(), 2);
    EXPECT_FALSE(sidebar.pinnedNodes()[0]->isOpen());
    EXPECT_FALSE(sidebar.pinnedNodes()[0]->loaded());
}

} // namespace
