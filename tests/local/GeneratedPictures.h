#pragma once

// Pictures and videos made by the tests themselves.

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace test {

// A picture of one grey everywhere (or nothing at all when transparent).
inline QImage uniform(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Grey running from `from` to `to` across the picture, left to right or top to bottom.
inline QImage ramp(QSize size, int from, int to, Qt::Orientation direction)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const QPointF end = direction == Qt::Horizontal ? QPointF(size.width(), 0) : QPointF(0, size.height());
    QLinearGradient gradient(QPointF(0, 0), end);
    gradient.setColorAt(0, QColor(from, from, from));
    gradient.setColorAt(1, QColor(to, to, to));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// A made-up scene, different for every seed, shaded the way photographs are: a background of
// slow waves of light and a few shapes, each lit from one side. (Flat colour fills are graphics
// rather than photographs: their re-encodes flip many gradient-hash bits between equal neighbours.)
inline QImage scene(quint32 seed, QSize size = QSize(640, 480))
{
    QRandomGenerator random(seed);
    auto colour = [&random] { return QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)); };
    auto unit = [&random] { return random.generateDouble(); };

    struct Wave {
        double fx, fy, phase, amplitude[3];
    };
    Wave waves[4];
    for (Wave &w : waves) {
        w.fx = (1 + 7 * unit()) * 2 * M_PI / size.width();
        w.fy = (1 + 7 * unit()) * 2 * M_PI / size.height();
        w.phase = 2 * M_PI * unit();
        for (double &a : w.amplitude)
            a = 25 + 25 * unit();
    }
    const QColor base = colour();
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            double rgb[3] = {double(base.red()), double(base.green()), double(base.blue())};
            for (const Wave &w : waves) {
                const double s = std::sin(w.fx * x + w.fy * y + w.phase);
                for (int c = 0; c < 3; ++c)
                    rgb[c] += w.amplitude[c] * s;
            }
            line[x] = qRgb(std::clamp(int(rgb[0]), 0, 255), std::clamp(int(rgb[1]), 0, 255), std::clamp(int(rgb[2]), 0, 255));
        }
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        const QRectF box(random.bounded(size.width()) - size.width() / 10.0, random.bounded(size.height()) - size.height() / 10.0,
                         size.width() / 10.0 + random.bounded(size.width() / 5), size.height() / 10.0 + random.bounded(size.height() / 5));
        QLinearGradient light(box.topLeft(), unit() < 0.5 ? box.bottomRight() : box.bottomLeft());
        light.setColorAt(0, colour());
        light.setColorAt(1, colour());
        painter.setBrush(light);
        if (i % 2)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    return image;
}

// The picture encoded as `format` ("jpg", "png", …) at the given quality (-1: the default).
inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A JPEG whose EXIF block states the orientation (1 to 8).
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1 value
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    // Right after the start of image marker.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

inline QString ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// A silent MPEG-4 video whose grey brightness is 100 × the time in seconds (capped at 255),
// every frame a key frame, so the frame a reader picks tells the time it was taken at.
inline bool makeVideo(const QString &path, double seconds, QSize size = QSize(160, 120), const QStringList &extra = {})
{
    QStringList args = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=black:s=%1x%2:r=10:d=%3").arg(size.width()).arg(size.height()).arg(seconds),
                        QStringLiteral("-vf"), QStringLiteral("geq=lum='min(255,T*100)':cb=128:cr=128"),
                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2"),
                        QStringLiteral("-g"), QStringLiteral("1"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                        QStringLiteral("-f"), QStringLiteral("mp4")};
    args += extra;
    args << path;
    QProcess process;
    process.start(ffmpeg(), args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace test
