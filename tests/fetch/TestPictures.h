#pragma once

// Pictures made on the spot for the fetching tests, in the file formats the tests need.

#include "fetch/Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <ostream>

inline void PrintTo(const Picture::Size &size, std::ostream *out)
{
    *out << '(' << size.width << ", " << size.height << ')';
}

namespace test {

inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

inline QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Grey from white at the left edge to black at the right edge, or the other way round.
inline QImage horizontalRamp(int width, int height, bool darkerToTheRight)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const int level = 255 * x / std::max(1, width - 1);
        const int grey = darkerToTheRight ? 255 - level : level;
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, qRgb(grey, grey, grey));
    }
    return image;
}

inline QImage verticalRamp(int width, int height)
{
    return horizontalRamp(height, width, true).transformed(QTransform().rotate(90));
}

// Shapes of several greys, so that its hash has bits both set and clear.
inline QImage textured(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 230, 230));
    painter.drawEllipse(QRectF(width * 0.1, height * 0.15, width * 0.35, height * 0.5));
    painter.setBrush(QColor(20, 20, 20));
    painter.drawRect(QRectF(width * 0.55, height * 0.05, width * 0.3, height * 0.4));
    painter.setBrush(QColor(170, 170, 170));
    painter.drawRect(QRectF(width * 0.5, height * 0.6, width * 0.45, height * 0.3));
    painter.end();
    return image;
}

inline QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value >> 8);
    bytes[1] = char(value & 0xFF);
    return bytes;
}

inline QByteArray littleEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value & 0xFF);
    bytes[1] = char(value >> 8);
    return bytes;
}

// The JPEG with an Exif segment holding only the Orientation tag, put right after the start
// marker (Qt writes no Exif of its own).
inline QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray tiff("MM\0*", 4);
    tiff += QByteArray("\0\0\0\x08", 4); // the first directory follows the header
    tiff += bigEndian16(1);
    tiff += bigEndian16(0x0112) + bigEndian16(3) + QByteArray("\0\0\0\x01", 4) + bigEndian16(orientation) + bigEndian16(0);
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    return jpeg.left(2) + "\xFF\xE1" + bigEndian16(quint16(payload.size() + 2)) + payload + jpeg.mid(2);
}

// A black-and-white GIF (Qt reads GIF but doesn't write it). Every pixel is sent after a
// clear code, so the codes stay 3 bits wide and the encoder needs no dictionary.
inline QByteArray gif(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    QByteArray out = "GIF89a" + littleEndian16(quint16(width)) + littleEndian16(quint16(height));
    out += QByteArray("\xF1\0\0", 3); // a global table of 4 colours
    out += QByteArray("\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\xFF", 12);
    out += ',' + littleEndian16(0) + littleEndian16(0) + littleEndian16(quint16(width)) + littleEndian16(quint16(height));
    out += QByteArray("\0\x02", 2); // no local table; minimum code size 2

    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](quint32 code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            put(4);
            put(qGray(image.pixel(x, y)) > 127 ? 1 : 0);
        }
    }
    put(5);
    if (count > 0)
        data += char(bits & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out += char(block.size()) + block;
    }
    out += QByteArray("\0;", 2);
    return out;
}

// The start of an ISO media file: a "ftyp" box with the given brands.
inline QByteArray ftyp(const QByteArray &major, const QList<QByteArray> &compatible)
{
    QByteArray box = "ftyp" + major + QByteArray(4, '\0');
    for (const QByteArray &brand : compatible)
        box += brand;
    const quint16 size = quint16(box.size() + 4);
    return QByteArray(2, '\0') + bigEndian16(size) + box + QByteArray(64, '\0');
}

} // namespace test
