#pragma once

// A picture whose four quarters tell where its corners went, for the picture readers' tests.

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <array>

namespace test {

// Red, green, blue and white quarters: where each ends up shows the scale and the turn.
QImage quarters(QSize size, bool swapped = false);
inline const std::array<QColor, 4> kQuarters{QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::white)};

// Whether the middles of `image`'s quarters (top left, top right, bottom left, bottom right)
// have the colours `wanted`: lossy coders and the raw development move colours a little,
// never to another quarter's.
::testing::AssertionResult sameQuarters(const QImage &image, const std::array<QColor, 4> &wanted);

} // namespace test
