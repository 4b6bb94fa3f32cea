#include "platform/formats/PsdHandler.h"

#include "platform/PictureKinds.h"

#include <QIODevice>
#include <QImage>

#include <algorithm>
#include <vector>

namespace {
constexpr int kHeaderBytes = 26;
constexpr int kGreyscale = 1;
constexpr int kRgb = 3;
// Photoshop's own limits: 30,000 pixels a side for PSD, 300,000 for PSB.
constexpr quint32 kLargestSide[] = {30000, 300000};

quint64 bigEndian(const uchar *p, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// Reads a big-endian number of `bytes` bytes; nothing at the end of the device.
std::optional<quint64> number(QIODevice *device, int bytes)
{
    uchar buffer[8];
    if (device->read(reinterpret_cast<char *>(buffer), bytes) != bytes)
        return std::nullopt;
    return bigEndian(buffer, bytes);
}

bool skipSection(QIODevice *device, int lengthBytes)
{
    const std::optional<quint64> length = number(device, lengthBytes);
    return length && *length <= quint64(device->size()) && device->seek(device->pos() + qint64(*length));
}

// PackBits: a count byte n, then n + 1 literal bytes (n < 128) or one byte repeated 257 - n
// times (n > 128); 128 does nothing. False when the row doesn't come out at its length.
bool unpackBits(const uchar *in, size_t inSize, uchar *out, size_t outSize)
{
    size_t i = 0;
    size_t o = 0;
    while (o < outSize && i < inSize) {
        const int n = in[i++];
        if (n < 128) {
            const size_t count = size_t(n) + 1;
            if (i + count > inSize || o + count > outSize)
                return false;
            std::copy_n(in + i, count, out + o);
            i += count;
            o += count;
        } else if (n > 128) {
            const size_t count = 257 - size_t(n);
            if (i >= inSize || o + count > outSize)
                return false;
            std::fill_n(out + o, count, in[i++]);
            o += count;
        }
    }
    return o == outSize;
}
} // namespace

std::optional<QSize> PsdHandler::header()
{
    const QByteArray head = peek(device(), kHeaderBytes);
    if (head.size() < kHeaderBytes || !canRead())
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    m_version = int(bigEndian(p + 4, 2));
    m_channels = int(bigEndian(p + 12, 2));
    const quint32 height = quint32(bigEndian(p + 14, 4));
    const quint32 width = quint32(bigEndian(p + 18, 4));
    m_depth = int(bigEndian(p + 22, 2));
    m_mode = int(bigEndian(p + 24, 2));
    const quint32 largest = kLargestSide[m_version - 1];
    const int needed = m_mode == kRgb ? 3 : 1;
    if ((m_mode != kRgb && m_mode != kGreyscale) || (m_depth != 8 && m_depth != 16) || m_channels < needed
        || m_channels > 56 || width == 0 || height == 0 || width > largest || height > largest)
        return std::nullopt;
    return QSize(int(width), int(height));
}

QImage PsdHandler::decode(QSize)
{
    QIODevice *in = device();
    const QSize size = *stored();
    const int w = size.width();
    const int h = size.height();
    const bool deep = m_depth == 16;
    const bool grey = m_mode == kGreyscale;
    QImage out(w, h, grey ? (deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
                          : (deep ? QImage::Format_RGBX64 : QImage::Format_RGB32));
    if (out.isNull())
        return {}; // beyond Qt's limit on the memory of one picture
    // The colour table, the image resources and the layers come before the merged picture.
    const qint64 start = in->pos();
    if (!in->seek(start + kHeaderBytes) || !skipSection(in, 4) || !skipSection(in, 4)
        || !skipSection(in, m_version == 2 ? 8 : 4))
        return {};
    const std::optional<quint64> compression = number(in, 2);
    if (!compression || *compression > 1)
        return {};
    const int used = m_mode == kRgb ? 3 : 1;
    const size_t sampleBytes = size_t(m_depth / 8);
    const size_t rowBytes = size_t(w) * sampleBytes;
    // Only the colour channels are read; the planes are stored one after another, row by row.
    std::vector<quint64> packed;
    if (*compression == 1) {
        const int countBytes = m_version == 2 ? 4 : 2;
        const size_t rows = size_t(h) * size_t(m_channels);
        const QByteArray counts = in->read(qint64(rows) * countBytes);
        if (size_t(counts.size()) != rows * countBytes)
            return {};
        packed.resize(rows);
        for (size_t r = 0; r < rows; ++r)
            packed[r] = bigEndian(reinterpret_cast<const uchar *>(counts.constData()) + r * countBytes, countBytes);
    }
    std::vector<std::vector<uchar>> planes(size_t(used), std::vector<uchar>(rowBytes * size_t(h)));
    QByteArray row;
    for (int c = 0; c < used; ++c) {
        for (int y = 0; y < h; ++y) {
            uchar *target = planes[size_t(c)].data() + size_t(y) * rowBytes;
            if (*compression == 0) {
                if (in->read(reinterpret_cast<char *>(target), qint64(rowBytes)) != qint64(rowBytes))
                    return {};
                continue;
            }
            const quint64 length = packed[size_t(c) * size_t(h) + size_t(y)];
            if (length > rowBytes * 2 + 128)
                return {};
            row = in->read(qint64(length));
            if (quint64(row.size()) != length
                || !unpackBits(reinterpret_cast<const uchar *>(row.constData()), size_t(row.size()), target, rowBytes))
                return {};
        }
    }
    for (int y = 0; y < h; ++y) {
        const size_t offset = size_t(y) * rowBytes;
        uchar *line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const auto value = [&](int c) {
                const uchar *p = planes[size_t(c)].data() + offset + size_t(x) * sampleBytes;
                return deep ? quint16(p[0] << 8 | p[1]) : quint16(p[0]);
            };
            if (grey && deep)
                reinterpret_cast<quint16 *>(line)[x] = value(0);
            else if (grey)
                line[x] = uchar(value(0));
            else if (deep)
                reinterpret_cast<QRgba64 *>(line)[x] = QRgba64::fromRgba64(value(0), value(1), value(2), 0xFFFF);
            else
                reinterpret_cast<QRgb *>(line)[x] = qRgb(value(0), value(1), value(2));
        }
    }
    return out;
}
