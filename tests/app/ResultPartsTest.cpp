// The results window's menus and bars as the application puts them in place: the result
// context menu on a right click, the action bar under the results, the sites waiting on the
// user and the duplicates menu in the filter row.
#include "app/AppDelegate.h"
#include "app/MainTesting.h"
#include "fetch/FileOpsTesting.h"
#include "runtime/WebSearch.h"
#include "saved/Bookmarks.h"
#include "support/Grabs.h"
#include "views/bars/DuplicatesMenu.h"
#include "views/bars/FilterRow.h"
#include "views/bars/NeedsYouButton.h"
#include "views/grid/ActionBar.h"
#include "views/grid/HitMenu.h"
#include "views/grid/ResultsGrid.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using test::FileOpsFixture;

namespace {

class ResultPartsTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        delegate = test::mainWithKeys(model);
        model.pickNone();
        model.setSelecting(false);
    }

    void TearDown() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        model.pickNone();
        model.setSelecting(false);
        model.setSelected(std::nullopt);
        delegate.reset();
        FileOpsFixture::TearDown();
    }

    // A file of this machine, a web video and two web pictures, with thumbnails of their own.
    void showAll()
    {
        const QString a = picture(QStringLiteral("harbour.jpg"), 7);
        RawHit file;
        file.full = QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded);
        file.thumb = file.full;
        file.title = QStringLiteral("harbour.jpg");
        file.rank = 1;
        webVideo = test::video(31);
        webPicture = test::picture(32);
        webPicture2 = test::picture(33);
        Query query = Query::initial();
        query.text = QStringLiteral("harbours");
        test::showSearch(model, query, {webVideo, webPicture, webPicture2});
        model.add(QStringLiteral("local"), {file});
        model.rebuild();
        local = model.byKey(file.key());
        video = model.byKey(webVideo.key());
        web = model.byKey(webPicture.key());
        web2 = model.byKey(webPicture2.key());
        for (Hit *hit : {local, video, web, web2}) {
            ASSERT_TRUE(hit);
            if (Bookmarks::shared().isMarked(*hit))
                Bookmarks::shared().toggle(*hit);
        }
    }

    MainWindow &window() const { return *delegate->mainWindow(); }

    // A right click on the result's tile, as the user makes it; the menu that opened.
    QMenu *rightClick(Hit *hit)
    {
        ResultsGrid *grid = window().results();
        grid->scrollToHit(hit->id());
        const QRect tile = grid->tileRect(hit->id());
        if (tile.isNull())
            return nullptr;
        const QPoint at = tile.center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        }
        return menu;
    }

    static QStringList texts(const QMenu &menu)
    {
        QStringList out;
        for (const QAction *action : menu.actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    // Pixels much lighter than the dark ground: text drawn on it.
    static int lightPixels(const QImage &image)
    {
        int count = 0;
        const QImage picture = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(picture.pixel(x, y)) > 200 && qGray(picture.pixel(x, y)) > 150)
                    ++count;
            }
        }
        return count;
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
    RawHit webVideo;
    RawHit webPicture;
    RawHit webPicture2;
    Hit *local = nullptr;
    Hit *video = nullptr;
    Hit *web = nullptr;
    Hit *web2 = nullptr;
};

} // namespace

// A right click on each kind of result and on several picks opens its menu over the window.
TEST_F(ResultPartsTest, ARightClickOpensTheMenuOfEachKindOfResult)
{
    showAll();
    enum Which { file, clip, picture1, picture2 };
    const struct {
        const char *grab;
        QList<Which> picks;
        Which clicked;
        QStringList head;
        const char *last;
    } cases[] = {
        {"hit-menu-local-file.png", {}, file, {"Bookmark (Ctrl+D)", "Reels from Here", "-", "View"}, "Search the Web with It"},
        {"hit-menu-web-video.png", {}, clip, {"Bookmark (Ctrl+D)", "Reels from Here", "-", "Play Here", "Open Big"},
         "Search with Its Picture"},
        {"hit-menu-web-picture.png", {}, picture1,
         {"Bookmark (Ctrl+D)", "Reels from Here", "-", "Open the Page", "Open the Page in Your Browser"}, "Copy Picture Link"},
        {"hit-menu-several.png", {file, picture1, picture2}, picture2, {"3 picked", "View"}, "Remove from Results"},
        {"hit-menu-several-with-video.png", {file, clip}, clip, {"2 picked", "Move To…", "Copy To…"}, "Remove from Results"},
    };
    const QList<Hit *> hits{local, video, web, web2};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.grab);
        QSet<int> ids;
        for (Which each : c.picks)
            ids.insert(hits.at(each)->id());
        model.setPicked(ids);
        QMenu *menu = rightClick(hits.at(c.clicked));
        ASSERT_TRUE(menu);
        const QStringList shown = texts(*menu);
        EXPECT_EQ(shown.mid(0, c.head.size()), c.head);
        EXPECT_EQ(shown.last(), QString::fromUtf8(c.last));
        const QImage image = menu->grab().toImage();
        EXPECT_TRUE(test::saveGrab(image, QString::fromLatin1(c.grab)));
        // The dressed menu: a dark panel with a light line for every item.
        EXPECT_GT(image.height(), 20 * (shown.size() - shown.count(QStringLiteral("-"))));
        EXPECT_GT(test::pixelsOf(image, Brand::Look::surface(), {}, 12), image.width() * image.height() / 3);
        EXPECT_GT(lightPixels(image), 40 * int(shown.size() - shown.count(QStringLiteral("-"))));
        menu->close();
        ASSERT_TRUE(test::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }
    model.pickNone();

    // An item of the opened menu reaches its action.
    QMenu *menu = rightClick(web);
    ASSERT_TRUE(menu);
    for (QAction *action : menu->actions()) {
        if (action->text() == u"Copy Picture Link")
            action->trigger();
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), webPicture.full);
    menu->close();
}

// The bar under the results for the selected result of each kind, grabbed for looking at.
TEST_F(ResultPartsTest, TheActionBarShowsTheSetOfTheSelectedResult)
{
    showAll();
    Slot *slot = window().actionSlot();
    EXPECT_FALSE(slot->isVisible());
    auto *bar = slot->findChild<ActionBar *>();
    ASSERT_TRUE(bar);
    const struct {
        const char *grab;
        Hit *hit;
        const char *first;
        const char *last;
    } cases[] = {
        {"action-bar-local-file.png", local, "Preview", "Search the Web"},
        {"action-bar-web-video.png", video, "Play", "Share…"},
        {"action-bar-web-picture.png", web, "View", "Search with It"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.grab);
        model.setSelected(c.hit->id());
        ASSERT_TRUE(test::waitFor([&] { return slot->isVisible() && bar->hit() == c.hit; }));
        QTest::qWait(0);
        EXPECT_EQ(bar->texts().first(), QString::fromUtf8(c.first));
        EXPECT_EQ(bar->texts().last(), QString::fromUtf8(c.last));
        const QImage image = slot->grab().toImage();
        EXPECT_TRUE(test::saveGrab(image, QString::fromLatin1(c.grab)));
        // On the window's dark ground: the star, the buttons' words and the info at the right.
        EXPECT_EQ(image.pixelColor(1, 1), Brand::Look::ink());
        const auto placeOf = [slot](const QWidget *part) { return QRect(part->mapTo(slot, QPoint(0, 0)), part->size()); };
        EXPECT_TRUE(test::drawnIn(image, placeOf(bar->star())));
        QAbstractButton *first = bar->button(QString::fromUtf8(c.first));
        EXPECT_TRUE(first->isVisible());
        EXPECT_GT(lightPixels(first->grab().toImage()), 20);
        if (!bar->info()->text().isEmpty()) {
            EXPECT_TRUE(bar->info()->isVisible());
            EXPECT_TRUE(test::drawnIn(image, placeOf(bar->info())));
        }
    }
    // While results are picked the selection bar takes its place.
    model.setPicked({local->id(), web->id()});
    ASSERT_TRUE(test::waitFor([&] { return !slot->isVisible() && window().selectionSlot()->isVisible(); }));
}

// The filter row's places hold the orange menu of the waiting sites and the duplicates chip.
TEST_F(ResultPartsTest, TheFilterRowHoldsTheWaitingSitesAndTheDuplicatesMenu)
{
    showAll();
    FilterRow *row = window().filterRow();
    auto *needsYou = row->needsYouSlot()->findChild<NeedsYouButton *>();
    auto *duplicates = row->duplicatesSlot()->findChild<DuplicatesMenu *>();
    ASSERT_TRUE(needsYou);
    ASSERT_TRUE(duplicates);
    ASSERT_TRUE(test::waitFor([&] { return duplicates->isVisible(); }));
    EXPECT_FALSE(needsYou->isVisible());

    // An engine of the search meets a robot check, as the scheduler reports it.
    const QString key = model.order().value(1);
    ASSERT_FALSE(key.isEmpty());
    WebSearch::shared().onState(key, EngineState::robot());
    ASSERT_TRUE(test::waitFor([&] { return needsYou->isVisible(); }));
    EXPECT_EQ(needsYou->chip()->text(), NeedsYouButton::label(1));
    QTest::qWait(0);
    const QImage image = row->grab().toImage();
    EXPECT_TRUE(test::saveGrab(image, QStringLiteral("filter-row-needs-you.png")));
    const QRect chip(needsYou->chip()->mapTo(row, QPoint()), needsYou->chip()->size());
    EXPECT_GT(test::pixelsOf(image, Brand::Look::orange(), chip, 40), 20);
    const QRect dup(duplicates->chip()->mapTo(row, QPoint()), duplicates->chip()->size());
    EXPECT_TRUE(test::drawnIn(image, dup));
    WebSearch::shared().onState(key, EngineState::searching());
    ASSERT_TRUE(test::waitFor([&] { return !needsYou->isVisible(); }));
}
