/*
 * Tells a picture's kind by two separate routes, a lower-cased format name or the first bytes of
 * an open device. The content route peeks 64 bytes and tries the signatures in turn, the first
 * match deciding. Only a plain TIFF header leads to a second, larger peek, whose directories are
 * walked for signs of sensor data. Peeking leaves the device's position alone, so a reader can
 * still start from the same byte.
 */
#include "platform/PictureKinds.h"

#include <QIODevice>
#include <QSet>

#include <algorithm>

namespace {
constexpr qint64 kTiffLook = 65536;
constexpr int kMostEntries = 512;

// Reads an unsigned number of up to 4 bytes in either byte order: 2A 00 read little-endian and 00
// 2A read big-endian both give 42.
quint32 number(const QByteArray &data, qint64 at, int bytes, bool little)
{
    // Out-of-range reads give 0, which the directory walk drops as an offset below 8, so a cut-off
    // file needs no error path.
    if (at < 0 || at + bytes > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint32(p[i]) << (little ? 8 * i : 8 * (bytes - 1 - i));
    return value;
}

// A TIFF file that holds sensor data rather than a picture: a DNG version tag, or a directory
// (in the main chain or among the sub-directories) of colour-filter or linear raw samples.
bool tiffHoldsRaw(const QByteArray &head)
{
    const bool little = head.startsWith("II");
    QList<quint32> directories{number(head, 4, 4, little)};
    QSet<quint32> seen;
    // Offsets come from the file and may form a loop: visited ones are skipped, and 16 directories
    // end the search.
    while (!directories.isEmpty() && seen.size() < 16) {
        const quint32 at = directories.takeFirst();
        if (at < 8 || seen.contains(at) || qint64(at) + 2 > head.size())
            continue;
        seen.insert(at);
        const int count = int(number(head, at, 2, little));
        for (int i = 0; i < std::min(count, kMostEntries); ++i) {
            const qint64 entry = qint64(at) + 2 + 12 * i;
            const quint32 tag = number(head, entry, 2, little);
            const quint32 type = number(head, entry + 2, 2, little);
            const quint32 values = number(head, entry + 4, 4, little);
            if (tag == 50706)
                return true; // DNGVersion
            if (tag == 262) { // PhotometricInterpretation: colour filter array, linear raw
                const quint32 kind = number(head, entry + 8, 2, little);
                if (kind == 32803 || kind == 34892)
                    return true;
            }
            if (tag == 330 && (type == 4 || type == 13)) { // SubIFDs
                // A single offset sits in the entry's value field itself; with several, the field
                // holds the position of their list, of which at most 8 are followed.
                if (values == 1)
                    directories << number(head, entry + 8, 4, little);
                else
                    for (quint32 k = 0; k < std::min<quint32>(values, 8); ++k)
                        directories << number(head, number(head, entry + 8, 4, little) + 4 * k, 4, little);
            }
        }
        // The next directory's offset follows all the entries, so the full count is used here, not
        // the capped one: for a directory at 8 with 10 entries it lies at 8 + 2 + 120 = 130.
        directories << number(head, qint64(at) + 2 + 12 * count, 4, little);
    }
    return false;
}

// Camera raw files: TIFF files holding sensor data (DNG and most cameras'), Canon's CR2 mark,
// Fujifilm's RAF, Canon's CR3 (an ISO media file of brand "crx"), and Olympus's and
// Panasonic's own TIFF marks.
bool isRaw(QIODevice *device, const QByteArray &head)
{
    if (head.startsWith("FUJIFILMCCD-RAW") || head.mid(4, 8) == "ftypcrx " || head.startsWith("IIRO")
        || head.startsWith("IIRS") || head.startsWith("MMOR") || head.startsWith(QByteArray("IIU\0", 4)))
        return true;
    // The lengths are given because a plain literal would end at its zero byte, and "MM" alone
    // would then match.
    if (!head.startsWith(QByteArray("II*\0", 4)) && !head.startsWith(QByteArray("MM\0*", 4)))
        return false;
    return head.mid(8, 3) == QByteArray("CR\x02", 3) || tiffHoldsRaw(device->peek(kTiffLook));
}

// HEIF and AVIF pictures: an ISO media file whose brands name a picture, not a video.
bool isHeif(const QByteArray &head)
{
    if (head.mid(4, 4) != "ftyp")
        return false;
    static const QList<QByteArray> brands{"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm",
                                          "hevs", "mif1", "msf1", "avif", "avis"};
    // The box's stated size is capped at the bytes peeked, so with 64 of them at most 12 further
    // brands are compared from byte 16 on.
    const qsizetype end = std::min<qsizetype>(number(head, 0, 4, false), head.size());
    if (brands.contains(head.mid(8, 4)))
        return true;
    for (qsizetype at = 16; at + 4 <= end; at += 4) {
        if (brands.contains(head.mid(at, 4)))
            return true;
    }
    return false;
}
} // namespace

const QList<QByteArray> &PictureKinds::keys()
{
    static const QList<QByteArray> all{"heif", "heic", "avif", "jp2", "j2k", "psd", "psb", "pdf", "dng", "cr2",
                                       "cr3",  "nef",  "arw",  "raf", "orf", "rw2", "srw", "pef"};
    return all;
}

PictureKind PictureKinds::ofFormat(const QByteArray &format)
{
    const QByteArray key = format.toLower();
    if (key == "heif" || key == "heic" || key == "avif")
        return PictureKind::heif;
    if (key == "jp2" || key == "j2k")
        return PictureKind::jp2;
    if (key == "psd" || key == "psb")
        return PictureKind::psd;
    if (key == "pdf")
        return PictureKind::pdf;
    // What is left of keys() is camera raw, so a name added there without a branch above counts as
    // raw.
    return keys().contains(key) ? PictureKind::raw : PictureKind::none;
}

PictureKind PictureKinds::ofContent(QIODevice *device)
{
    if (device == nullptr || !device->isOpen() || !device->isReadable())
        return PictureKind::none;
    const QByteArray head = device->peek(64);
    if (isHeif(head))
        return PictureKind::heif;
    if (head.startsWith(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)) || head.startsWith("\xFF\x4F\xFF\x51"))
        return PictureKind::jp2;
    if (head.size() >= 6 && head.startsWith("8BPS") && head[4] == 0 && (head[5] == 1 || head[5] == 2))
        return PictureKind::psd;
    if (head.startsWith("%PDF-"))
        return PictureKind::pdf;
    if (isRaw(device, head))
        return PictureKind::raw;
    return PictureKind::none;
}

QByteArray PictureKinds::name(PictureKind kind)
{
    switch (kind) {
    case PictureKind::heif:
        return "heif";
    case PictureKind::jp2:
        return "jp2";
    case PictureKind::psd:
        return "psd";
    case PictureKind::raw:
        // One name stands for every raw format, and ofFormat() turns it back into raw.
        return "dng";
    case PictureKind::pdf:
        return "pdf";
    case PictureKind::none:
        break;
    }
    return {};
}
