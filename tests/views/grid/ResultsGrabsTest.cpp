// Pictures of the results views for a person to look at: the grid in its states, the viewer
// and the preview window, written under the test home's "grabs". Each picture is checked for
// something a person would see in it.

#include "engines/Engines.h"
#include "model/SearchModel.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "saved/Bookmarks.h"
#include "support/FixtureWeb.h"
#include "views/look/Brand.h"
#include "support/Grabs.h"
#include "views/viewers/PictureViewer.h"
#include "views/look/QuickLookGallery.h"
#include "views/look/QuickLookWindow.h"
#include "views/grid/ResultsGrid.h"
#include "views/grid/ResultTile.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/TileUI.h"

#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using test::eventually;

namespace {

const QSize kWindow(1240, 840);

// The grid inside a window dressed as the main window dresses its content.
struct Window {
    Window()
        : grid(new ResultsGrid(SearchModel::shared(), &root))
        , viewer(new PictureViewer(SearchModel::shared(), &root))
    {
        root.setStyleSheet(Brand::styleSheet());
        root.setPalette(Brand::palette());
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid);
        root.resize(kWindow);
        root.show();
        viewer->raise();
    }
    bool settled()
    {
        return eventually([this] {
            for (int id : grid->builtTiles()) {
                if (grid->tile(id)->loading())
                    return false;
            }
            return true;
        });
    }
    QImage save(const QString &name)
    {
        const QImage image = root.grab().toImage();
        EXPECT_EQ(image.size(), kWindow);
        EXPECT_TRUE(test::saveGrab(image, name)) << name.toStdString();
        return image;
    }
    // Where a result's tile lies in the picture.
    QRect tileOf(const Hit *hit) const
    {
        const QRect inView = grid->tileRect(hit->id());
        return {grid->viewport()->mapTo(&root, inView.topLeft()), inView.size()};
    }
    // A band across the top of the grid, where its state message stands.
    QRect messageBand() const { return {grid->mapTo(&root, QPoint(0, 40)), QSize(grid->width(), 120)}; }
    QWidget root;
    ResultsGrid *grid;
    PictureViewer *viewer;
};

const QStringList kTitles = {
    QStringLiteral("Lighthouse at dusk on the northern cliffs"),
    QStringLiteral("Autumn forest"),
    QStringLiteral("Desert road"),
    QStringLiteral("Snowy peaks above the valley, early morning light"),
    QStringLiteral("Harbour"),
    QStringLiteral("Lavender field"),
    QStringLiteral("City skyline at night"),
    QStringLiteral("Waterfall"),
};
const QStringList kSites = {QStringLiteral("unsplash.com"), QStringLiteral("flickr.com"), QStringLiteral("wikimedia.org"),
                            QStringLiteral("pexels.com"), QStringLiteral("500px.com")};

QList<RawHit> varied(int count)
{
    QList<RawHit> raws;
    for (int n = 1; n <= count; ++n) {
        const QSize size = n % 3 == 0 ? QSize(1080, 1350) : n % 3 == 1 ? QSize(2400, 1600) : QSize(1920, 1080);
        RawHit raw = test::picture(n, size.width(), size.height());
        raw.title = kTitles[n % kTitles.size()];
        raw.site = kSites[n % kSites.size()];
        raws << raw;
    }
    return raws;
}

} // namespace

// Each picture starts from a shared model that looks new, and leaves it so: the groups of
// copies and their picks of one picture would otherwise stay in the next.
class ResultsGrabs : public test::SharedModelTest
{
};

TEST_F(ResultsGrabs, GridWithResults)
{
    QList<RawHit> raws = varied(26);
    // A logo: the stronger backdrop and its format in the badge.
    raws[4].format = QStringLiteral("svg");
    raws[4].thumb = test::dataAddress(test::scenery(120, 120, 99));
    raws[4].title = QStringLiteral("Company logo");
    // One explicit result, veiled in blur mode.
    raws[6].nsfw = true;
    // A thumbnail that can't be had.
    raws[9].thumb = QStringLiteral("data:image/jpeg;base64,AAAA");
    raws[9].full.clear();
    SearchModel &model = SearchModel::shared();
    model.setSensitiveMode(QStringLiteral("blur"));
    test::showing(raws);
    // A second engine found some of them too.
    model.add(QStringLiteral("bing"), raws.mid(0, 3));
    model.rebuild();
    Window window;
    const QList<Hit *> hits = model.flat();
    Bookmarks::shared().toggle(*hits[2]);
    model.click(hits[1], Qt::NoModifier);
    ASSERT_TRUE(window.settled());
    const QImage image = window.save(QStringLiteral("grid.png"));
    // The selected tile wears the accent (its outline and tick); a tile neither selected nor
    // picked shows none.
    EXPECT_GT(test::pixelsOf(image, ResultTile::accent(), window.tileOf(hits[1])), 100);
    EXPECT_EQ(test::pixelsOf(image, ResultTile::accent(), window.tileOf(hits[3])), 0);
    // The bookmark is this test's own: later tests of the process start without it.
    Bookmarks::shared().toggle(*hits[2]);
}

TEST_F(ResultsGrabs, GridWithVideosAndAPlayingTile)
{
    QList<RawHit> raws;
    for (int n = 1; n <= 14; ++n) {
        RawHit raw = test::video(n);
        raw.title = n % 2 ? kTitles[n % kTitles.size()] + QStringLiteral(" — a walk through it in 4K with sound")
                          : kTitles[n % kTitles.size()];
        raw.views = 1234 * n * n * n;
        raw.by = QStringLiteral("Channel %1").arg(n);
        raws << raw;
    }
    SearchModel &model = test::showing(raws, QStringLiteral("youtube"));
    model.setInlinePlaying(model.flat()[1]->id());
    Window window;
    ASSERT_TRUE(window.settled());
    const QImage image = window.save(QStringLiteral("grid-videos.png"));
    // A tile that isn't playing shows its picture; the playing one, the player's black.
    const QRect still = window.tileOf(model.flat()[0]);
    EXPECT_TRUE(test::drawnIn(image, still));
    const QRect playing = window.tileOf(model.flat()[1]);
    EXPECT_GT(test::pixelsOf(image, Qt::black, playing), playing.width() * playing.height() / 4);
    EXPECT_LT(test::pixelsOf(image, Qt::black, still), still.width() * still.height() / 4);
}

TEST_F(ResultsGrabs, GroupsOfCopiesWhilePicking)
{
    SearchModel &model = test::showing(varied(40));
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 40);
    for (int i = 0; i < 40; ++i) {
        hits[i]->group = i < 14 ? 1 : i < 30 ? 2 : 3;
        hits[i]->keep = i == 0 || i == 14 || i == 30;
    }
    model.setGrouped(true);
    model.rebuild();
    model.pickExtraCopies(&model.sections()[1]);
    Window window;
    // Scrolled into the first group: its header stays pinned at the top.
    window.grid->verticalScrollBar()->setValue(300);
    ASSERT_TRUE(window.settled());
    const QImage image = window.save(QStringLiteral("grid-copies.png"));
    // The picked extra copies of the second group wear the accent; the copy it keeps doesn't.
    EXPECT_GT(test::pixelsOf(image, ResultTile::accent(), window.tileOf(hits[15])), 100);
    EXPECT_EQ(test::pixelsOf(image, ResultTile::accent(), window.tileOf(hits[14])), 0);
}

TEST_F(ResultsGrabs, SearchingAndNothingFound)
{
    SearchModel &model = SearchModel::shared();
    model.browseLocal();
    Window window;
    EXPECT_EQ(window.grid->stateMessage(), QStringLiteral("Searching…"));
    EXPECT_TRUE(test::drawnIn(window.save(QStringLiteral("grid-searching.png")), window.messageBand()));
    test::showing({});
    EXPECT_EQ(window.grid->stateMessage(), QStringLiteral("Nothing found."));
    EXPECT_TRUE(test::drawnIn(window.save(QStringLiteral("grid-nothing.png")), window.messageBand()));
}

TEST_F(ResultsGrabs, ViewerOverTheGrid)
{
    // The third result's own picture at its full size (see test::picture).
    QImage big = test::scenery(1080, 1350, 3);
    const QByteArray bytes = test::jpeg(big);
    test::FixtureWeb::shared().handle(QStringLiteral("img.example"), QStringLiteral("/3.jpg"), [bytes](const auto &) {
        return test::FixtureWeb::Answer{200, bytes, "image/jpeg", {}};
    });
    SearchModel &model = test::showing(varied(20));
    model.add(QStringLiteral("bing"), varied(20).mid(2, 1));
    Window window;
    ASSERT_TRUE(window.settled());
    Hit *hit = model.byKey(varied(20)[2].key());
    ASSERT_NE(hit, nullptr);
    QSignalSpy loaded(window.viewer, &PictureViewer::loaded);
    model.view(hit);
    // The middle of the window holds the small copy and its "getting" line, not bare ground.
    const QRect middle(QPoint(kWindow.width() / 2 - 100, kWindow.height() / 2 - 100), QSize(200, 200));
    EXPECT_TRUE(test::drawnIn(window.save(QStringLiteral("viewer-loading.png")), middle));
    ASSERT_TRUE(loaded.wait(30000));
    const QImage shown = window.viewer->image();
    ASSERT_FALSE(shown.isNull());
    // The picture's sky, its top rows, fills a good stretch of the window.
    const QImage image = window.save(QStringLiteral("viewer.png"));
    EXPECT_GT(test::pixelsOf(image, shown.pixelColor(shown.width() / 2, 2), {}, 8), 1000);
}

TEST_F(ResultsGrabs, QuickLookWindow)
{
    QTemporaryDir folder;
    QList<QUrl> files;
    for (int n = 1; n <= 3; ++n) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("Holiday %1.jpg").arg(n));
        test::scenery(1600, 1000, n + 20).save(path, "JPEG");
        files << QUrl::fromLocalFile(path);
    }
    QuickLookGallery::shared().toggle(files, 1);
    QuickLookWindow *panel = QuickLookGallery::shared().panel();
    ASSERT_TRUE(eventually([panel] { return !panel->picture().isNull(); }));
    const QImage image = panel->grab().toImage();
    EXPECT_TRUE(test::saveGrab(image, QStringLiteral("quicklook.png")));
    // The picture's sky, its top rows, fills a good stretch of the panel.
    const QImage picture = panel->picture();
    EXPECT_GT(test::pixelsOf(image, picture.pixelColor(picture.width() / 2, 2), {}, 8), 1000);
}
