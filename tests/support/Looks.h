#pragma once

#include "views/look/Brand.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

// Drawing in either of the application's two looks, and how well a mark stands out.
namespace test {

// The look is chosen once per run; a test that draws both puts the dark one back.
class SchemeFor final
{
public:
    explicit SchemeFor(Brand::Scheme scheme) { Brand::setScheme(scheme); }
    ~SchemeFor() { Brand::setScheme(Brand::Scheme::dark); }
    SchemeFor(const SchemeFor &) = delete;
    SchemeFor &operator=(const SchemeFor &) = delete;
};

inline double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
inline double contrast(const QColor &a, const QColor &b)
{
    const double one = luminance(a);
    const double other = luminance(b);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// The strongest contrast a pixel of `area` makes with the ground.
inline double strongest(const QImage &shot, const QRect &area, const QColor &ground)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast(shot.pixelColor(x, y), ground));
    }
    return best;
}

} // namespace test
