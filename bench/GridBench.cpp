// How smoothly the results grid scrolls through a big search, beside Qt's own icon view.
//
//   mirvo-bench-grid [results]     (5000 when not given)
//
// Each result has a thumbnail of its own, a small made-up picture written into the thumbnail
// loader's disk cache under the result's thumbnail address, so the grid loads, keeps and lets
// go of thumbnails the way it does when scrolling back through a search, with no network. The grid is
// scrolled from top to bottom in steps of a wheel turn; each step (moving, then handling the
// paint it asked for and whatever else arrived meanwhile) is one frame. Then the same results
// with the same thumbnails go into a QListView in icon mode, tiles of the grid's size, and it
// is scrolled the same way. MVI_BENCH_FRAMES=1 prints every frame's time on standard error.
// Both are scrolled end to end once before the measured pass, so neither is timed while it
// lays out for the first time. The explicit-content check answers at once: the classifier is
// not what this measures.

#include "BenchSupport.h"
#include "platform/PictureFormats.h"
#include "model/SearchModel.h"
#include "fetch/Thumbs.h"
#include "model/SensitiveCheck.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"
#include "views/grid/ResultTile.h"
#include "views/grid/ResultsGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr QSize kWindow(1200, 800);
constexpr QSize kThumb(240, 160);
// About one notch of a mouse wheel.
constexpr int kStep = 120;

// A picture nobody else has: a gradient and a few shapes placed by its number.
QImage madePicture(int n)
{
    QImage image(kThumb, QImage::Format_RGB32);
    QLinearGradient gradient(0, 0, kThumb.width(), kThumb.height());
    gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 120, 230));
    gradient.setColorAt(1, QColor::fromHsv((n * 91 + 120) % 360, 200, 90));
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(QColor::fromHsv((n * 13 + i * 70) % 360, 180, 200));
        painter.setPen(Qt::NoPen);
        const int x = (n * 29 + i * 53) % kThumb.width();
        const int y = (n * 17 + i * 41) % kThumb.height();
        painter.drawEllipse(QPoint(x, y), 20 + i * 6, 14 + i * 4);
    }
    return image;
}

RawHit result(int n)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img%1.example/photos/picture-%2.jpg").arg(n % 7).arg(n);
    raw.thumb = raw.full + QStringLiteral("?w=300");
    raw.page = QStringLiteral("https://site%1.example/page/%2").arg(n % 20).arg(n);
    raw.title = QStringLiteral("Picture %1 of a red fox in the snow").arg(n);
    raw.site = QStringLiteral("site%1.example").arg(n % 20);
    raw.rank = n + 1;
    raw.width = 1600 + n % 1200;
    raw.height = 1200 + n % 900;
    // Sizes known, as most engines give them: nothing to ask the sites.
    raw.bytes = 200'000 + n;
    return raw;
}

// Scrolls `view` from top to bottom; the time of each step in milliseconds.
std::vector<double> scroll(QAbstractScrollArea &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    std::vector<double> frames;
    QElapsedTimer clock;
    for (int y = 0;; y = std::min(y + kStep, bar->maximum())) {
        clock.start();
        bar->setValue(y);
        // The paint the move asked for, and whatever else arrived meanwhile.
        QCoreApplication::processEvents();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (y >= bar->maximum())
            break;
    }
    if (qEnvironmentVariableIsSet("MVI_BENCH_FRAMES"))
        for (size_t i = 0; i < frames.size(); ++i)
            std::fprintf(stderr, "%s %zu %.2f\n", view.metaObject()->className(), i, frames[i]);
    return frames;
}

std::pair<double, double> medianAndP95(std::vector<double> frames)
{
    if (frames.empty())
        return {0, 0};
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double fraction) {
        return frames[std::min(frames.size() - 1, size_t(fraction * double(frames.size())))];
    };
    return {at(0.5), at(0.95)};
}

// Lets the thumbnails of the last screen arrive.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const auto home = bench::home();
    if (!home)
        return 3;
    QApplication app(argc, argv);
    const std::optional<int> asked = bench::count(argc, argv, "mirvo-bench-grid [results, at least 1]", 5000, 1);
    if (!asked)
        return 2;
    const int total = *asked;

    QList<RawHit> hits;
    QStringList files;
    for (int n = 0; n < total; ++n) {
        hits << result(n);
        const QString file = Thumbs::shared().file(hits.last().thumb);
        if (n == 0)
            QDir().mkpath(QFileInfo(file).path());
        if (!madePicture(n).save(file, "JPEG", 85)) {
            std::fprintf(stderr, "mirvo-bench-grid: can't write %s\n", qPrintable(file));
            return 3;
        }
        files << file;
    }

    SensitiveCheck::shared().setScorer([](QImage) -> QCoro::Task<std::optional<float>> { co_return 0.0f; });
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    SearchModel &model = SearchModel::shared();
    model.searchWords(QStringLiteral("red fox"));
    model.add(QStringLiteral("google"), hits);
    model.rebuild();

    ResultsGrid grid(model);
    grid.resize(kWindow);
    grid.show();
    QCoreApplication::processEvents();
    scroll(grid);
    settle();
    const auto [gridMedian, gridP95] = medianAndP95(scroll(grid));

    // The same tiles in Qt's icon view: the grid's column width and tile height.
    const GridLayout::Block &block = grid.grid().blocks().value(0);
    const int width = int(block.columns.width);
    const int height = ResultTile::height(1.0, false);
    grid.hide();

    QStandardItemModel items;
    for (int n = 0; n < total; ++n) {
        auto *item = new QStandardItem(QIcon(QPixmap(files.at(n))), hits.at(n).title);
        item->setEditable(false);
        items.appendRow(item);
    }
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setResizeMode(QListView::Adjust);
    list.setMovement(QListView::Static);
    list.setUniformItemSizes(true);
    list.setSpacing(int(GridLayout::kGap / 2));
    list.setIconSize(QSize(width, height - 40));
    list.setGridSize(QSize(width + int(GridLayout::kGap), height + int(GridLayout::kGap)));
    list.setModel(&items);
    list.resize(kWindow);
    list.show();
    list.doItemsLayout();
    QCoreApplication::processEvents();
    scroll(list);
    settle();
    const auto [listMedian, listP95] = medianAndP95(scroll(list));

    std::printf("grid: %d results, frame median %.2f ms, p95 %.2f ms; list view: median %.2f ms, p95 %.2f ms\n", total,
                gridMedian, gridP95, listMedian, listP95);
    return 0;
}
