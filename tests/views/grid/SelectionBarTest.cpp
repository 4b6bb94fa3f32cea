#include "views/grid/SelectionBar.h"

#include "fetch/FileOpsTesting.h"
#include "runtime/Settings.h"
#include "support/Grabs.h"
#include "support/Wheels.h"
#include "views/look/Brand.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

using test::FileOpsFixture;

namespace {

class SelectionBarTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        test::silenceEngines();
        model.pickNone();
        model.setGrouped(false);
    }

    void TearDown() override
    {
        // A search of this machine starts the shared index's first run; the process must not
        // end under it.
        EXPECT_TRUE(test::waitFor([] { return !LocalLibrary::shared().running(); }, kDeadlineMs));
        FileOpsFixture::TearDown();
    }

    RawHit fileRow(const QString &name, qint64 bytes)
    {
        RawHit raw;
        raw.full = QUrl::fromLocalFile(picture(name, quint32(qHash(name)))).toString(QUrl::FullyEncoded);
        raw.thumb = raw.full;
        raw.title = name;
        raw.bytes = bytes;
        raw.rank = 1;
        return raw;
    }

    // A finished search of the query showing the rows: the web ones as an engine's answer,
    // the files as this machine's.
    void showRows(const Query &query, const QList<RawHit> &rows, bool bookmarks = false)
    {
        QList<RawHit> web;
        QList<RawHit> files;
        for (const RawHit &raw : rows)
            (raw.full.startsWith(u"file://") ? files : web) << raw;
        if (bookmarks)
            test::showFixture(model, web);
        else
            test::showSearch(model, query, web);
        model.add(QStringLiteral("local"), files);
        model.rebuild();
    }

    // The hits of the rows, as shown.
    QList<Hit *> hitsOf(const QList<RawHit> &rows)
    {
        QList<Hit *> hits;
        for (const RawHit &raw : rows)
            hits << model.byKey(raw.key());
        return hits;
    }

    void pick(const QList<Hit *> &hits)
    {
        QSet<int> ids;
        for (const Hit *hit : hits)
            ids.insert(hit->id());
        model.setSelecting(true);
        model.setPicked(ids);
    }

    SearchModel &model = SearchModel::shared();
};

QString grabsFolder()
{
    const QString folder = qEnvironmentVariable("MVI_HOME") + QStringLiteral("/grabs");
    QDir().mkpath(folder);
    return folder;
}

// Pixels that stand out from the background (the colour at the top left corner): the text
// and symbols drawn on it.
int drawnPixels(const QImage &image)
{
    const int ground = image.pixelColor(0, 0).lightness();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(image.pixelColor(x, y).lightness() - ground) > 80)
                ++drawn;
        }
    }
    return drawn;
}

} // namespace

// What the bar offers for each kind of pick and search.
TEST_F(SelectionBarTest, TheRowOffersWhatFitsThePicks)
{
    const RawHit web1 = test::pictureHit(QStringLiteral("fox.jpg"), 800, 600, 1000);
    const RawHit web2 = test::pictureHit(QStringLiteral("owl.jpg"), 800, 600, 1000);
    const RawHit video = test::videoHit(QStringLiteral("clip"), 60);
    enum class Search { web, local, bookmarks };
    const struct Case {
        const char *name;
        Search search;
        bool grouped;
        QList<int> picks; // 0, 1: web pictures; 2: video; 3, 4, 5: files of this machine
        QStringList row;
        QStringList disabled;
    } cases[] = {
        {"nothing picked", Search::web, false, {},
         {"Click results to pick them", "All", "None", "|", "Bookmark", "Remove from Results"},
         {"None", "Bookmark", "Remove from Results"}},
        {"web pictures", Search::web, false, {0, 1},
         {"2 picked", "All", "None", "|", "Save To…", "Copy Links", "Bookmark", "Remove from Results"}, {}},
        {"a web video", Search::web, false, {2}, {"1 picked", "All", "None", "|", "Copy Links", "Bookmark", "Remove from Results"}, {}},
        {"files and a web picture", Search::web, false, {3, 0},
         {"2 picked", "All", "None", "|", "Move To…", "Copy To…", "Move to Trash", "Show in Folder", "Save To…", "Copy Links",
          "Bookmark", "Remove from Results"},
         {}},
        {"files in a search of this machine", Search::local, false, {3, 4, 5},
         {"3 picked (5.0 MB)", "All", "None", "|", "Move To…", "Copy To…", "Move to Trash", "Show in Folder", "Bookmark",
          "Remove from Results"},
         {}},
        {"grouped copies", Search::web, true, {0},
         {"1 picked", "All", "None", "Extra Copies", "|", "Save To…", "Copy Links", "Bookmark", "Remove from Results"}, {}},
        {"the bookmarks", Search::bookmarks, false, {0}, {"1 picked", "All", "None", "|", "Save To…", "Copy Links", "Remove Bookmarks"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        const QList<RawHit> rows{web1, web2, video, fileRow(QStringLiteral("a.jpg"), 2'000'000),
                                 fileRow(QStringLiteral("b.jpg"), 3'000'000), fileRow(QStringLiteral("c.jpg"), 0)};
        Query query = Query::initial();
        query.text = QStringLiteral("foxes");
        query.local = c.search == Search::local;
        showRows(query, rows, c.search == Search::bookmarks);
        model.setGrouped(c.grouped);
        QList<Hit *> picked;
        const QList<Hit *> hits = hitsOf(rows);
        for (int i : c.picks)
            picked << hits.at(i);
        pick(picked);

        SelectionBar bar(model);
        EXPECT_EQ(bar.texts(), c.row);
        for (const QString &text : c.row) {
            if (QPushButton *button = bar.button(text)) {
                EXPECT_EQ(button->isEnabled(), !c.disabled.contains(text)) << text.toStdString();
            }
        }
    }
}

TEST_F(SelectionBarTest, NoneEmptiesThePicksDoneEndsPickingAndTrashTakesOnlyTheFiles)
{
    const RawHit web = test::pictureHit(QStringLiteral("fox.jpg"), 800, 600, 1000);
    const RawHit a = fileRow(QStringLiteral("a.jpg"), 0);
    const RawHit b = fileRow(QStringLiteral("b.jpg"), 0);
    Query query = Query::initial();
    query.text = QStringLiteral("foxes");
    showRows(query, {web, a, b});
    const QList<Hit *> hits = hitsOf({web, a, b});
    pick(hits);
    SelectionBar bar(model);

    QTest::mouseClick(bar.button(QStringLiteral("None")), Qt::LeftButton);
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_TRUE(model.selecting());
    EXPECT_EQ(bar.texts().first(), QStringLiteral("Click results to pick them"));

    pick(hits);
    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    QTest::mouseClick(bar.button(QStringLiteral("Move to Trash")), Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(hits.at(1)->local().toLocalFile()));
    EXPECT_EQ(trashFiles(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 2 pictures to the Trash.")));
    // The web picture stays picked, so picking goes on.
    EXPECT_EQ(model.pickedHits(), QList<Hit *>{hits.at(0)});
    EXPECT_EQ(bar.texts().first(), QStringLiteral("1 picked"));

    QTest::mouseClick(bar.done(), Qt::LeftButton);
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.selecting());
}

// The bar as the window shows it, grabbed for looking at; each grab is checked for what a
// person sees on it.
TEST_F(SelectionBarTest, InTheWindowTheBarShowsWhilePickingAndDrawsItsRow)
{
    MainWindow window(model);
    window.selectionSlot()->box()->addWidget(new SelectionBar(model, window.selectionSlot()));
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const RawHit web = test::pictureHit(QStringLiteral("fox.jpg"), 800, 600, 1000);
    const RawHit a = fileRow(QStringLiteral("a.jpg"), 2'000'000);
    const RawHit b = fileRow(QStringLiteral("b.jpg"), 3'000'000);
    Query query = Query::initial();
    query.text = QStringLiteral("foxes");
    showRows(query, {web, a, b});
    EXPECT_FALSE(window.selectionSlot()->isVisible());

    const struct {
        const char *file;
        QList<int> picks;
        const char *summary;
        bool trash;
    } grabs[] = {
        {"selection-bar-files.png", {1, 2}, "2 picked (5.0 MB)", true},
        {"selection-bar-web.png", {0}, "1 picked", false},
    };
    const QList<Hit *> hits = hitsOf({web, a, b});
    for (const auto &g : grabs) {
        SCOPED_TRACE(g.file);
        QList<Hit *> picked;
        for (int i : g.picks)
            picked << hits.at(i);
        pick(picked);
        ASSERT_TRUE(test::waitFor([&] { return window.selectionSlot()->isVisible(); }));
        auto *bar = window.selectionSlot()->findChild<SelectionBar *>();
        ASSERT_TRUE(bar);
        QTest::qWait(0);
        const QImage image = window.selectionSlot()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(grabsFolder() + u'/' + QString::fromLatin1(g.file)));
        EXPECT_EQ(bar->texts().first(), QString::fromUtf8(g.summary));
        // The bar spans the window on the window's dark ground, and its text is drawn.
        EXPECT_GE(image.width(), 1000);
        EXPECT_EQ(image.pixelColor(2, 2), Brand::Look::ink());
        EXPECT_GT(drawnPixels(image), 200);
        QPushButton *trash = bar->button(QStringLiteral("Move to Trash"));
        EXPECT_EQ(trash != nullptr, g.trash);
        if (trash) {
            ASSERT_TRUE(trash->isVisible());
            // The button shows its symbol and its words.
            const QImage button = trash->grab().toImage();
            EXPECT_GT(drawnPixels(button), 40);
            EXPECT_FALSE(trash->icon().isNull());
        }
        EXPECT_TRUE(bar->done()->isVisible());
    }
    model.pickNone();
    EXPECT_FALSE(window.selectionSlot()->isVisible());
}

// The bar alone in a window of the application's look, at a width of the main window's.
class SelectionBarWidthTest : public SelectionBarTest
{
protected:
    void SetUp() override
    {
        SelectionBarTest::SetUp();
        root.setStyleSheet(Brand::styleSheet());
        root.setPalette(Brand::palette());
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new SelectionBar(model, &root);
        layout->addWidget(bar);
    }

    void TearDown() override
    {
        model.pickNone();
        SelectionBarTest::TearDown();
    }

    void showAt(int width)
    {
        root.resize(width, bar->sizeHint().height());
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        ASSERT_TRUE(test::waitFor([&] { return bar->width() == width; }));
        QCoreApplication::processEvents();
    }

    // Whether the whole of the control lies in the part of the row that shows.
    bool inView(const QWidget *control) const
    {
        QWidget *viewport = bar->strip()->viewport();
        const QRect place(control->mapTo(viewport, QPoint(0, 0)), control->size());
        return viewport->rect().contains(place);
    }

    QWidget root;
    SelectionBar *bar = nullptr;
};

// Beside the folders of This Computer's window at its first size, five picked files: every
// control of the row shows whole, its words inside it.
TEST_F(SelectionBarWidthTest, EveryControlReadsWholeBesideTheFoldersAtTheWindowsFirstSize)
{
    constexpr int kBesideTheFolders = 1240 - MainWindow::kSidebarWidth - 1;
    Query query = Query::initial();
    query.text = QStringLiteral("harbours");
    query.local = true;
    QList<RawHit> rows;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        rows << fileRow(QString::fromLatin1(name), 2'400'000);
    showRows(query, rows);
    pick(hitsOf(rows));
    showAt(kBesideTheFolders);
    ASSERT_EQ(bar->texts().last(), QStringLiteral("Remove from Results"));
    EXPECT_TRUE(test::saveGrab(bar->grab().toImage(), QStringLiteral("selection-bar-five-files-1240.png")));
    for (const QString &text : bar->texts()) {
        if (text == u"|")
            continue;
        SCOPED_TRACE(text.toStdString());
        auto *control = bar->strip()->widget()->findChild<QWidget *>(text == bar->texts().first() ? QStringLiteral("summary") : text);
        ASSERT_TRUE(control);
        EXPECT_TRUE(inView(control)) << "at " << control->x() << " wide " << control->width() << " in "
                                     << bar->strip()->viewport()->width();
        // The words fit inside the control's padding, beside its symbol if it has one.
        int room = control->contentsRect().width();
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            QStyleOptionButton option;
            option.initFrom(button);
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
            if (!button->icon().isNull())
                room -= button->iconSize().width() + 4;
        }
        EXPECT_LE(control->fontMetrics().horizontalAdvance(text), room);
    }
    EXPECT_TRUE(inView(bar->button(QStringLiteral("Remove from Results"))));
    EXPECT_TRUE(bar->done()->isVisible());
}

// In a window too narrow for the row, a turn of the mouse wheel over it, which turns only up
// and down, scrolls it sideways to its last button and back; "Done" stays in view.
TEST_F(SelectionBarWidthTest, TheWheelScrollsTheRowSidewaysToItsLastButton)
{
    const RawHit web = test::pictureHit(QStringLiteral("fox.jpg"), 800, 600, 1000);
    const RawHit a = fileRow(QStringLiteral("a.jpg"), 2'000'000);
    Query query = Query::initial();
    query.text = QStringLiteral("foxes");
    showRows(query, {web, a});
    pick(hitsOf({web, a}));
    showAt(MainWindow::kMinWidth);
    QPushButton *last = bar->button(QStringLiteral("Remove from Results"));
    ASSERT_TRUE(last);
    ASSERT_FALSE(inView(last)) << "the row fits: nothing to scroll";
    QScrollBar *sideways = bar->strip()->horizontalScrollBar();
    ASSERT_EQ(sideways->value(), 0);

    // Turns over the row, a notch at a time, each moving it on.
    QWidget *viewport = bar->strip()->viewport();
    const QPoint over = viewport->rect().center();
    for (int turns = 0; turns < 40 && !inView(last); ++turns) {
        const int before = sideways->value();
        test::turnWheel(viewport, over, QPoint(0, -120));
        ASSERT_GT(sideways->value(), before) << "turn " << turns;
    }
    EXPECT_TRUE(inView(last));
    EXPECT_TRUE(bar->done()->isVisible());
    EXPECT_TRUE(root.rect().contains(bar->done()->geometry()));
    EXPECT_TRUE(test::saveGrab(bar->grab().toImage(), QStringLiteral("selection-bar-scrolled-920.png")));

    // Turned the other way, it comes back to the head of the row.
    for (int back = 0; back < 40 && sideways->value() > 0; ++back)
        test::turnWheel(viewport, over, QPoint(0, 120));
    EXPECT_EQ(sideways->value(), 0);
    QWidget *summary = bar->strip()->widget()->findChild<QWidget *>(QStringLiteral("summary"));
    ASSERT_TRUE(summary);
    EXPECT_TRUE(inView(summary));
}
