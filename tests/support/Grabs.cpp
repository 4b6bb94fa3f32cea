/*
 * Saves pictures of widgets and reads pixels back to tell what was drawn in them. Colour checks
 * walk a rectangle clipped to the picture, one counting near matches and the other stopping at the
 * first pixel that differs from the ground. symbolShown goes further: it renders the bundled SVG
 * files one by one at the icon's width and compares coverage, so the colour of the icon doesn't
 * matter.
 */
#include "support/Grabs.h"

#include "platform/Paths.h"
#include "views/look/Brand.h"

#include <QAbstractButton>
#include <QDir>
#include <QIcon>

#include <algorithm>
#include <cstdlib>

namespace test {

QString grabsFolder()
{
    // The test runner always sets a home; the build tree is no place for pictures.
    return Paths::sub(Paths::home().value_or(QDir::tempPath()), QStringLiteral("grabs"));
}

bool saveGrab(const QImage &image, const QString &name)
{
    return image.save(QDir(grabsFolder()).filePath(name));
}

int pixelsOf(const QImage &image, const QColor &colour, QRect area, int tolerance)
{
    // Clipping keeps pixel() inside the picture; an area wholly outside it counts 0.
    const QRect within = (area.isNull() ? image.rect() : area) & image.rect();
    // ARGB32 isn't premultiplied, so translucent pixels are compared by their plain colour. Alpha
    // itself is not compared.
    const QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
                && std::abs(qBlue(pixel) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

bool drawnIn(const QImage &image, QRect area)
{
    const QRect within = area & image.rect();
    if (within.isEmpty())
        return false;
    // The top left pixel stands for the ground, so an area filled evenly with one colour reads as
    // not drawn in.
    const QRgb ground = image.pixel(within.topLeft());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (image.pixel(x, y) != ground)
                return true;
        }
    }
    return false;
}

QString menuShown(const QString &title)
{
    QString out;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Skips the marker and takes the character after it unread: "A && &B" gives "A & B". An
        // "&" at the very end marks nothing and stays.
        if (title[i] == u'&' && i + 1 < title.size())
            ++i;
        out += title[i];
    }
    return out;
}

namespace {

int fullestAlpha(const QImage &image)
{
    int fullest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            fullest = std::max(fullest, qAlpha(image.pixel(x, y)));
    }
    return fullest;
}

// Whether two pictures of a symbol cover the same pixels alike: `shown` may be in a colour
// that is not opaque, which scales its coverage. Their fullest pixels stand for each other:
// a thin symbol at a small size covers no pixel whole, even drawn opaque.
bool sameCoverage(const QImage &shown, const QImage &drawn)
{
    if (shown.size() != drawn.size())
        return false;
    const int fullest = fullestAlpha(shown);
    const int drawnFullest = fullestAlpha(drawn);
    // A wholly transparent picture matches nothing, which also keeps the division below from
    // dividing by zero.
    if (fullest == 0 || drawnFullest == 0)
        return false;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // With fullest 128 against 255, a drawn alpha of 100 scales to 50, so 48 to 52 pass;
            // the slack takes up rounding.
            if (std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(drawn.pixel(x, y)) * fullest / drawnFullest) > 2)
                return false;
        }
    }
    return true;
}

} // namespace

QString symbolShown(const QAbstractButton &button)
{
    const QIcon icon = button.icon();
    QSize largest;
    for (const QSize &size : icon.availableSizes())
        largest = size.width() > largest.width() ? size : largest;
    if (largest.isEmpty())
        return {};
    const QImage shown = icon.pixmap(largest, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    const QStringList files = QDir(QStringLiteral(":/brand/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString &file : files) {
        const QString name = file.chopped(4);
        // Any opaque colour would do here, since only alpha is compared.
        const QImage drawn = Brand::symbol(name, Qt::white, shown.width(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (sameCoverage(shown, drawn))
            return name;
    }
    return {};
}

} // namespace test
