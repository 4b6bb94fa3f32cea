/*
 * Checks that symbols drawn ahead by several threads come out right when they are asked for
 * afterwards. Four threads draw the same list while the main thread asks for one symbol from it.
 * Once they have ended, each symbol's size, pixel ratio and colour are compared with what was
 * asked for, and an unknown name must give a null pixmap.
 */
#include "views/look/Brand.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// The colour of the most covered pixel, which for a symbol is its colour in full.
QColor fullestPixel(const QImage &picture)
{
    // Starting from alpha 0, a picture with nothing drawn returns transparent, which fails the
    // alpha check below.
    QColor fullest(Qt::transparent);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor here = picture.pixelColor(x, y);
            if (here.alpha() > fullest.alpha())
                fullest = here;
        }
    }
    return fullest;
}
} // namespace

TEST(Brand, SymbolsDrawnAheadOnOtherThreadsAreTheOnesShown)
{
    const QList<Brand::Symbol> symbols = {{QStringLiteral("house"), QColor(236, 237, 241), 16},
                                          {QStringLiteral("camera"), QColor(146, 150, 162), 15},
                                          {QStringLiteral("star"), QColor(255, 255, 255, 82), 16},
                                          {QStringLiteral("no-such-symbol"), Qt::white, 16}};
    // Several threads at once, and the main thread asking meanwhile, as at a start.
    std::vector<std::jthread> drawing;
    for (int i = 0; i < 4; ++i)
        drawing.emplace_back([&] { Brand::drawAhead(symbols, 2.0); });
    const QPixmap asked = Brand::symbol(QStringLiteral("house"), QColor(236, 237, 241), 16, 2.0);
    // Destroying a jthread joins it, so all drawing has ended before the checks start.
    drawing.clear();

    for (const Brand::Symbol &each : symbols) {
        const QPixmap shown = Brand::symbol(each.name, each.color, each.pixels, 2.0);
        if (each.name == u"no-such-symbol") {
            EXPECT_TRUE(shown.isNull());
            continue;
        }
        ASSERT_FALSE(shown.isNull()) << each.name.toStdString();
        // Sizes are in points: 16 at a ratio of 2 makes a pixmap of 32 by 32 pixels.
        EXPECT_EQ(shown.size(), QSize(each.pixels * 2, each.pixels * 2));
        EXPECT_EQ(shown.devicePixelRatio(), 2.0);
        const QColor full = fullestPixel(shown.toImage().convertToFormat(QImage::Format_ARGB32));
        EXPECT_NEAR(full.red(), each.color.red(), 2) << each.name.toStdString();
        EXPECT_NEAR(full.green(), each.color.green(), 2) << each.name.toStdString();
        EXPECT_NEAR(full.blue(), each.color.blue(), 2) << each.name.toStdString();
        // The star is asked for at alpha 82, so even its fullest pixel must stay translucent.
        EXPECT_NEAR(full.alpha(), each.color.alpha(), 1) << each.name.toStdString();
    }
    // What the main thread got while the others were still drawing must equal what is handed out
    // now.
    EXPECT_EQ(asked.toImage(), Brand::symbol(QStringLiteral("house"), QColor(236, 237, 241), 16, 2.0).toImage());
}
