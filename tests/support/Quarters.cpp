/*
 * Paints a test picture with a different colour in each quarter, and judges a picture by one pixel
 * from the middle of each, so the two need not share a size.
 */
#include "support/Quarters.h"

#include <QPainter>

#include <cstdlib>

namespace test {

// `swapped` trades colours across the diagonals (red with white, green with blue), which equals a
// half turn.
QImage quarters(QSize size, bool swapped)
{
    QImage image(size, QImage::Format_RGB32);
    // The right and bottom quarters take the odd pixel: a width of 5 splits into 2 and 3, so no
    // pixel of the uninitialised image stays unpainted.
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, swapped ? Qt::white : Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, swapped ? Qt::blue : Qt::green);
    painter.fillRect(0, h, w, size.height() - h, swapped ? Qt::green : Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, swapped ? Qt::red : Qt::white);
    return image;
}

::testing::AssertionResult sameQuarters(const QImage &image, const std::array<QColor, 4> &wanted)
{
    const int w = image.width();
    const int h = image.height();
    const std::array<QColor, 4> seen{image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4),
                                     image.pixelColor(w / 4, 3 * h / 4), image.pixelColor(3 * w / 4, 3 * h / 4)};
    for (size_t i = 0; i < 4; ++i) {
        const int off = std::abs(seen[i].red() - wanted[i].red()) + std::abs(seen[i].green() - wanted[i].green())
                        + std::abs(seen[i].blue() - wanted[i].blue());
        // Any two of the four colours differ by at least 510 in this sum.
        if (off > 90)
            return ::testing::AssertionFailure() << "quarter " << i << " is " << seen[i].name().toStdString() << ", wanted "
                                                 << wanted[i].name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace test
