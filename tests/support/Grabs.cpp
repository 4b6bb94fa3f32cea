#include "support/Grabs.h"

#include "platform/Paths.h"

#include <QDir>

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
    const QRect within = (area.isNull() ? image.rect() : area) & image.rect();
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
        if (title[i] == u'&' && i + 1 < title.size())
            ++i;
        out += title[i];
    }
    return out;
}

} // namespace test
