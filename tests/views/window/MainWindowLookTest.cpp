#include "views/window/MainWindow.h"

#include "MainWindowTesting.h"
#include "model/SearchModel.h"
#include "support/FixtureWeb.h"
#include "views/look/Brand.h"
#include "support/Grabs.h"
#include "views/look/Chip.h"
#include "views/bars/FilterRow.h"
#include "views/bars/NoticeBar.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/TileUI.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

// Pictures of the main window for looking at, written under the test home's "grabs"; each
// is checked for something a person would see in it.

namespace {

const QSize kWindow(1240, 840);

// A made-up photograph: a sky gradient, a sun and two rows of hills, in colours drawn from
// the name so each result looks different.
QByteArray scenery(const QString &name, int width, int height)
{
    QRandomGenerator random(qHash(name));
    const auto hue = [&random] { return int(random.bounded(360)); };
    const int sky = hue();
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient air(0, 0, 0, height);
    air.setColorAt(0, QColor::fromHsv(sky, 120, 235));
    air.setColorAt(1, QColor::fromHsv((sky + 40) % 360, 90, 250));
    painter.fillRect(image.rect(), air);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((sky + 180) % 360, 80, 255));
    const int sun = std::min(width, height) / 6;
    painter.drawEllipse(QPoint(int(random.bounded(width)), height / 3), sun, sun);
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        const double base = height * (0.55 + 0.2 * layer);
        hills.moveTo(0, height);
        hills.lineTo(0, base);
        for (int x = 0; x <= width; x += width / 6)
            hills.lineTo(x, base - random.bounded(height / 5));
        hills.lineTo(width, height);
        painter.setBrush(QColor::fromHsv((sky + 90 + 30 * layer) % 360, 140, 150 - 50 * layer));
        painter.drawPath(hills);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

void serveThumbnails(const QList<RawHit> &hits)
{
    for (const RawHit &hit : hits) {
        const QUrl url(hit.thumb);
        const int width = 480;
        const int height = hit.width > 0 ? int(480.0 * hit.height / hit.width) : 480;
        const QByteArray body = scenery(hit.thumb, width, height);
        test::FixtureWeb::shared().handle(url.host(), url.path(), [body](const test::FixtureWeb::Request &) {
            return test::FixtureWeb::Answer{200, body, "image/jpeg", {}};
        });
    }
}

bool thumbnailsSettled(const ResultsGrid &grid)
{
    const QList<int> built = grid.builtTiles();
    return !built.isEmpty() && std::all_of(built.begin(), built.end(), [&grid](int id) {
        const TileUI *tile = grid.tile(id);
        return tile && !tile->loading() && (!tile->image().isNull() || tile->failed());
    });
}

// The window with an open menu painted below its chip, and its open submenu beside it. The
// off-screen display is smaller than the window, so the menus' own places may be pushed in.
QImage withMenu(MainWindow &window, Chip *chip)
{
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    QMenu *menu = chip->menu();
    const QPoint at = chip->mapTo(&window, QPoint(0, chip->height() + 4));
    painter.drawPixmap(at, menu->grab());
    for (QAction *action : menu->actions()) {
        if (action->menu() && action->menu()->isVisible())
            painter.drawPixmap(at + (action->menu()->pos() - menu->pos()), action->menu()->grab());
    }
    return shot;
}

class MainWindowLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        window.resize(kWindow);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void save(const QImage &image, const QString &name)
    {
        EXPECT_TRUE(test::saveGrab(image, name)) << name.toStdString();
        EXPECT_EQ(image.size(), kWindow * window.devicePixelRatioF());
    }

    // Where a widget of the window lies in its picture.
    QRect placeOf(const QWidget *widget) const { return {widget->mapTo(&window, QPoint(0, 0)), widget->size()}; }

    // The notice bar's ground: a tint of the accent over the dark ink. Taken at its right end,
    // clear of its text and its close button.
    void expectNoticeGround(const QImage &shot) const
    {
        const QRect bar = placeOf(window.noticeBar());
        QColor tint = Brand::red();
        tint.setAlphaF(0.12);
        QImage expected(1, 1, QImage::Format_RGB32);
        expected.fill(Brand::Look::ink());
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), tint);
        painter.end();
        const QPoint at(bar.right() - 60, bar.center().y());
        EXPECT_EQ(shot.pixelColor(at), expected.pixelColor(0, 0)) << "at " << at.x() << ", " << at.y();
    }

    SearchModel &model = SearchModel::shared();
    MainWindow window{model};
};

} // namespace

TEST_F(MainWindowLookTest, GrabsTheEmptyStart)
{
    const QImage shot = window.grab().toImage();
    save(shot, QStringLiteral("main-start.png"));
    // The dark ground, not the platform's grey.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 20), Brand::Look::ink());
}

TEST_F(MainWindowLookTest, GrabsResultsWithANoticeAndTheFilterMenusOpen)
{
    const QList<RawHit> hits = test::fixturePictures();
    serveThumbnails(hits);
    model.setText(QStringLiteral("harbour"));
    test::showFixture(model, hits);
    model.setSize(QStringLiteral("medium"));
    model.setSize(QString());
    model.setNotice(QStringLiteral("Bookmarked. The star button shows your bookmarks."));
    ASSERT_TRUE(test::waitFor([this] { return thumbnailsSettled(*window.results()); }, 30000));
    const QImage results = window.grab().toImage();
    save(results, QStringLiteral("main-results.png"));
    // The reels button is filled with the accent; the notice lies on the accent's tint.
    FilterRow *row = window.filterRow();
    const QRect reels = placeOf(row->reelsButton());
    EXPECT_GT(test::pixelsOf(results, Brand::red(), reels), reels.width() * reels.height() / 3);
    expectNoticeGround(results);
    // The thumbnails came: the first tile shows its picture.
    const QRect firstTile(window.results()->viewport()->mapTo(&window, QPoint(0, 0))
                              + window.results()->tileRect(model.flat().first()->id()).topLeft(),
                          window.results()->tileRect(model.flat().first()->id()).size());
    EXPECT_TRUE(test::drawnIn(results, firstTile));

    // The bars up close, for their details.
    const QRect bars(0, 0, window.width(), row->mapTo(&window, QPoint(0, row->height())).y() + 50);
    const QImage close = window.grab(bars).toImage();
    const QImage zoomed = close.scaled(close.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_TRUE(test::saveGrab(zoomed, QStringLiteral("main-bars-zoomed.png")));
    EXPECT_GT(test::pixelsOf(zoomed, Brand::red(), QRect(reels.topLeft() * 2, reels.size() * 2)),
              reels.width() * reels.height());

    QMenu *size = row->sizeChip()->menu();
    size->popup(row->sizeChip()->mapToGlobal(QPoint(0, row->sizeChip()->height() + 4)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(size));
    for (QAction *action : size->actions()) {
        if (action->text() == u"Larger than (MB)") {
            size->setActiveAction(action);
            action->menu()->popup(size->pos() + QPoint(size->width() - 6, size->actionGeometry(action).top() - 5));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(action->menu()));
        }
    }
    const QImage sizeMenu = withMenu(window, row->sizeChip());
    save(sizeMenu, QStringLiteral("main-size-menu.png"));
    // The menu lies over the results below its chip: its items are drawn where the window
    // showed a thumbnail.
    const QRect menuPlace(row->sizeChip()->mapTo(&window, QPoint(0, row->sizeChip()->height() + 4)), size->size());
    EXPECT_TRUE(test::drawnIn(sizeMenu, menuPlace));
    EXPECT_NE(sizeMenu.copy(menuPlace), results.copy(menuPlace));
    size->close();

    QMenu *sensitive = row->sensitiveChip()->menu();
    const QPoint below = row->sensitiveChip()->mapToGlobal(QPoint(0, row->sensitiveChip()->height() + 4));
    sensitive->popup(below);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sensitive));
    const QImage sensitiveMenu = withMenu(window, row->sensitiveChip());
    save(sensitiveMenu, QStringLiteral("main-sensitive-menu.png"));
    const QRect sensitivePlace(row->sensitiveChip()->mapTo(&window, QPoint(0, row->sensitiveChip()->height() + 4)),
                               sensitive->size());
    EXPECT_NE(sensitiveMenu.copy(sensitivePlace), results.copy(sensitivePlace));
    sensitive->close();
}

TEST_F(MainWindowLookTest, GrabsAVideoSearchWhileItWaits)
{
    Query query = test::wordsQuery(QStringLiteral("harbour tour"));
    query.videos = true;
    model.setModeQuietly(QStringLiteral("videos"));
    model.setPreparing(QStringLiteral("Getting the picture at that link…"));
    // No fetch ends the line: it goes with the test.
    const auto clearing = qScopeGuard([this] { model.setPreparing(std::nullopt); });
    model.begin(query, true);
    const QImage shot = window.grab().toImage();
    save(shot, QStringLiteral("main-waiting.png"));
    // The "getting" line on the accent's tint, and the grid's own "Searching…" line.
    expectNoticeGround(shot);
    EXPECT_EQ(window.results()->stateMessage(), QStringLiteral("Searching…"));
    const QRect message(window.results()->mapTo(&window, QPoint(0, 40)), QSize(window.results()->width(), 120));
    EXPECT_TRUE(test::drawnIn(shot, message));
}
