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

QImage PsdHandler::decode(QSize wanted)
{
    QIODevice *in = device();
    const QSize size = *stored();
    const int w = size.width();
    const int h = size.height();
    // The colour table, the image resources and the layers come before the merged picture.
    const qint64 start = in->pos();
    if (!in->seek(start + kHeaderBytes) || !skipSection(in, 4) || !skipSection(in, 4)
        || !skipSection(in, m_version == 2 ? 8 : 4))
        return {};
    const std::optional<quint64> compression = number(in, 2);
    if (!compression || *compression > 1)
        return {};
    const int used = m_mode == kRgb ? 3 : 1;
    const quint64 sampleBytes = quint64(m_depth / 8);
    const quint64 rowBytes = quint64(w) * sampleBytes;
    const quint64 left = quint64(std::max<qint64>(0, in->size() - in->pos()));
    // The planes are stored one after another, row by row; only the colour channels are read.
    // Where each of their rows starts is worked out first, and the file must hold them all
    // before anything the size of the picture is made.
    std::vector<quint64> at(size_t(used) * size_t(h));
    std::vector<quint64> length(at.size(), rowBytes);
    if (*compression == 0) {
        if (quint64(used) * quint64(h) * rowBytes > left)
            return {};
        for (size_t r = 0; r < at.size(); ++r)
            at[r] = quint64(in->pos()) + r * rowBytes;
    } else {
        const int countBytes = m_version == 2 ? 4 : 2;
        const quint64 rows = quint64(h) * quint64(m_channels);
        if (rows * quint64(countBytes) > left)
            return {};
        const QByteArray counts = in->read(qint64(rows) * countBytes);
        if (quint64(counts.size()) != rows * quint64(countBytes))
            return {};
        // PackBits writes at least two bytes for each 128 it repeats, and at most two for
        // each byte (runs of one), with a little slack for the count bytes that do nothing.
        const quint64 fewest = 2 * ((rowBytes + 127) / 128);
        const quint64 most = rowBytes * 2 + 128;
        quint64 next = quint64(in->pos());
        const quint64 end = quint64(in->size());
        for (size_t r = 0; r < at.size(); ++r) {
            length[r] = bigEndian(reinterpret_cast<const uchar *>(counts.constData()) + r * size_t(countBytes), countBytes);
            if (length[r] < fewest || length[r] > most || next + length[r] > end)
                return {};
            at[r] = next;
            next += length[r];
        }
    }
    // A scaled read takes every step-th row and column: no more than twice the size asked for
    // is made, and the caller's smooth scaling does the rest.
    int step = 1;
    if (wanted.isValid() && !wanted.isEmpty())
        step = std::max(1, std::min(w / wanted.width(), h / wanted.height()) / 2);
    const bool deep = m_depth == 16;
    const bool grey = m_mode == kGreyscale;
    QImage out = makeImage(QSize((w + step - 1) / step, (h + step - 1) / step),
                           grey ? (deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
                                : (deep ? QImage::Format_RGBX64 : QImage::Format_RGB32));
    if (out.isNull())
        return {};
    std::vector<std::vector<uchar>> rows(static_cast<size_t>(used), std::vector<uchar>(static_cast<size_t>(rowBytes)));
    QByteArray packed;
    for (int oy = 0; oy < out.height(); ++oy) {
        const size_t y = size_t(oy) * size_t(step);
        for (int c = 0; c < used; ++c) {
            const size_t r = size_t(c) * size_t(h) + y;
            uchar *target = rows[size_t(c)].data();
            if (!in->seek(qint64(at[r])))
                return {};
            if (*compression == 0) {
                if (in->read(reinterpret_cast<char *>(target), qint64(rowBytes)) != qint64(rowBytes))
                    return {};
                continue;
            }
            packed = in->read(qint64(length[r]));
            if (quint64(packed.size()) != length[r]
                || !unpackBits(reinterpret_cast<const uchar *>(packed.constData()), size_t(packed.size()), target, rowBytes))
                return {};
        }
        uchar *line = out.scanLine(oy);
        for (int ox = 0; ox < out.width(); ++ox) {
            const size_t offset = size_t(ox) * size_t(step) * sampleBytes;
            const auto value = [&](int c) {
                const uchar *p = rows[size_t(c)].data() + offset;
                return deep ? quint16(p[0] << 8 | p[1]) : quint16(p[0]);
            };
            if (grey && deep)
                reinterpret_cast<quint16 *>(line)[ox] = value(0);
            else if (grey)
                line[ox] = uchar(value(0));
            else if (deep)
                reinterpret_cast<QRgba64 *>(line)[ox] = QRgba64::fromRgba64(value(0), value(1), value(2), 0xFFFF);
            else
                reinterpret_cast<QRgb *>(line)[ox] = qRgb(value(0), value(1), value(2));
        }
    }
    return out;
}
