/*
 * Recognises camera raw files by their first bytes and turns them into a QImage through LibRaw,
 * either from the preview stored in the file or by developing the sensor data. header() has to
 * succeed first: it opens the file in m_raw and notes the turn in m_flip, which decode() and
 * orientation() then rely on. The plugin at the end hands the same signature test to its
 * capability check and makes the handlers.
 */
#include "platform/formats/RawPlugin.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSet>

#include <libraw/libraw.h>

#include <cmath>
#include <cstring>

namespace {
using Processed = std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)>;

// Deleter for Processed: LibRaw allocated the image, so LibRaw frees it, on whichever path the
// caller returns.
void release(libraw_processed_image_t *image)
{
    LibRaw::dcraw_clear_mem(image);
}

// The pixels are copied or decoded into the result, so it outlives the LibRaw image its callers
// free on return. A null picture means a layout not handled here, such as 16-bit samples or four
// colours.
QImage bitmapOf(const libraw_processed_image_t &image)
{
    if (image.type == LIBRAW_IMAGE_JPEG) {
        // The camera's preview is stored as the sensor lies; its turn is the raw file's.
        QImage picture;
        picture.loadFromData(image.data, int(image.data_size), "jpeg");
        return picture;
    }
    if (image.type != LIBRAW_IMAGE_BITMAP || image.bits != 8 || (image.colors != 3 && image.colors != 1))
        return {};
    const int w = image.width;
    const int h = image.height;
    // Counted in 64 bits, as 65535 × 65535 × 3 overflows an int. A 6000 × 4000 RGB picture needs
    // 72,000,000 bytes; with fewer, the copy below would read past the end.
    if (qint64(w) * h * image.colors > qint64(image.data_size))
        return {};
    QImage picture(w, h, image.colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (picture.isNull())
        return {};
    // LibRaw's rows are packed while QImage pads each to a multiple of four bytes: five RGB pixels
    // take 15 bytes here and 16 there, so rows are copied one by one.
    const size_t rowBytes = size_t(w) * image.colors;
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.scanLine(y), image.data + size_t(y) * rowBytes, rowBytes);
    return picture;
}

// Compares width to height: 1616 × 1080 (1.496) matches 6000 × 4000 (1.5), but 640 × 480 (1.333)
// doesn't.
bool sameShape(QSize a, QSize b)
{
    return std::abs(double(a.width()) / a.height() - double(b.width()) / b.height()) < 0.02;
}

constexpr qint64 kTiffLook = 65536;
constexpr int kMostEntries = 512;

// Reads up to four bytes in the file's byte order: 01 02 gives 513 when little-endian and 258
// otherwise. Out of range gives 0, which the walk below takes for no directory.
quint32 tiffNumber(const QByteArray &data, qint64 at, int bytes, bool little)
{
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
    QList<quint32> directories{tiffNumber(head, 4, 4, little)};
    QSet<quint32> seen;
    while (!directories.isEmpty() && seen.size() < 16) {
        const quint32 at = directories.takeFirst();
        // Offsets under 8 lie in the file header, and 0 ends the chain. Skipping those already
        // seen stops directories that point back at each other from looping.
        if (at < 8 || seen.contains(at) || qint64(at) + 2 > head.size())
            continue;
        seen.insert(at);
        const int count = int(tiffNumber(head, at, 2, little));
        for (int i = 0; i < std::min(count, kMostEntries); ++i) {
            // Entries are 12 bytes each after a two-byte count: for a directory at 8, they start
            // at 10, 22, 34.
            const qint64 entry = qint64(at) + 2 + 12 * i;
            const quint32 tag = tiffNumber(head, entry, 2, little);
            const quint32 type = tiffNumber(head, entry + 2, 2, little);
            const quint32 values = tiffNumber(head, entry + 4, 4, little);
            if (tag == 50706)
                return true; // DNGVersion
            if (tag == 262) { // PhotometricInterpretation: colour filter array, linear raw
                const quint32 kind = tiffNumber(head, entry + 8, 2, little);
                if (kind == 32803 || kind == 34892)
                    return true;
            }
            if (tag == 330 && (type == 4 || type == 13)) { // SubIFDs
                // A single offset sits in the entry itself; several sit in a table the entry
                // points to. With three values and a table at 200, the offsets are read at 200,
                // 204 and 208.
                if (values == 1)
                    directories << tiffNumber(head, entry + 8, 4, little);
                else
                    for (quint32 k = 0; k < std::min<quint32>(values, 8); ++k)
                        directories << tiffNumber(head, tiffNumber(head, entry + 8, 4, little) + 4 * k, 4, little);
            }
        }
        // The next directory's offset follows the last entry: at 8 with 10 entries, it is read at
        // 130.
        directories << tiffNumber(head, qint64(at) + 2 + 12 * count, 4, little);
    }
    return false;
}

// The raw formats read here: TIFF-based files holding sensor data (DNG and most cameras'),
// Canon's CR2 mark, Fujifilm's RAF, Canon's CR3 (an ISO media file of brand "crx"), and
// Olympus's and Panasonic's own TIFF marks.
bool rawSignature(QIODevice *device)
{
    // Peeking leaves the device's position alone for whoever reads next. A null device gives empty
    // bytes, which match no mark, so the second peek below isn't reached.
    const QByteArray head = device == nullptr ? QByteArray() : device->peek(16);
    if (head.startsWith("FUJIFILMCCD-RAW") || head.mid(4, 8) == "ftypcrx " || head.startsWith("IIRO")
        || head.startsWith("IIRS") || head.startsWith("MMOR") || head.startsWith(QByteArray("IIU\0", 4)))
        return true;
    // Lengths are given because the marks contain a zero byte, where a plain literal would end:
    // "MM\0*" would shrink to "MM".
    if (!head.startsWith(QByteArray("II*\0", 4)) && !head.startsWith(QByteArray("MM\0*", 4)))
        return false;
    return head.mid(8, 3) == QByteArray("CR\x02", 3) || tiffHoldsRaw(device->peek(kTiffLook));
}
} // namespace

RawHandler::RawHandler() = default;

RawHandler::~RawHandler() = default;

bool RawHandler::canRead() const
{
    return claim(canRead(device()), "dng");
}

bool RawHandler::canRead(QIODevice *device)
{
    return rawSignature(device);
}

std::optional<QSize> RawHandler::header()
{
    if (!canRead(device()))
        return std::nullopt;
    m_raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // A named file is read where it lies, only as far as LibRaw needs; other devices whole.
    int opened = LIBRAW_UNSPECIFIED_ERROR;
    auto *file = qobject_cast<QFile *>(device());
    // A name starting with a colon is a Qt resource, which LibRaw can't open from disk.
    if (file != nullptr && !file->fileName().isEmpty() && !file->fileName().startsWith(u':')) {
        opened = m_raw->open_file(QFile::encodeName(file->fileName()).constData());
    } else {
        auto *buffer = qobject_cast<QBuffer *>(device());
        // LibRaw reads from this memory without copying it, so m_bytes has to stay unchanged while
        // m_raw is in use.
        m_bytes = buffer != nullptr ? buffer->data() : device()->readAll();
        opened = m_raw->open_buffer(m_bytes.data(), size_t(m_bytes.size()));
    }
    const libraw_image_sizes_t &sizes = m_raw->imgdata.sizes;
    if (opened != LIBRAW_SUCCESS || sizes.width == 0 || sizes.height == 0) {
        // decode() takes an empty m_raw to mean that nothing was opened.
        m_raw.reset();
        return std::nullopt;
    }
    m_flip = sizes.flip;
    return QSize(sizes.width, sizes.height);
}

QImageIOHandler::Transformations RawHandler::orientation()
{
    // LibRaw's code 5 is a quarter turn anticlockwise, which Qt expresses as 270 degrees
    // clockwise.
    switch (m_flip) {
    case 3:
        return TransformationRotate180;
    case 5:
        return TransformationRotate270;
    case 6:
        return TransformationRotate90;
    default:
        return TransformationNone;
    }
}

QImage RawHandler::decode(QSize wanted)
{
    if (!m_raw)
        return {};
    if (wanted.isValid()) {
        if (QImage small = preview(wanted); !small.isNull())
            return small;
    }
    return developed(wanted);
}

QImage RawHandler::preview(QSize wanted)
{
    if (m_raw->unpack_thumb() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    const Processed made(m_raw->dcraw_make_mem_thumb(&error), release);
    if (!made)
        return {};
    const QImage picture = bitmapOf(*made);
    // A preview smaller than asked, or cut to another shape, would show less than the picture.
    if (picture.isNull() || picture.width() < wanted.width() || picture.height() < wanted.height()
        || !sameShape(picture.size(), *stored()))
        return {};
    return picture;
}

QImage RawHandler::developed(QSize wanted)
{
    libraw_output_params_t &params = m_raw->imgdata.params;
    params.user_flip = 0; // the turn is reported, as for the other readers
    params.use_camera_wb = 1;
    // bitmapOf() refuses anything but 8-bit samples.
    params.output_bps = 8;
    const QSize full = *stored();
    // Half size makes one pixel from each 2 × 2 block. From 6000 × 4000, a request for 3000 × 2000
    // is developed at half size, one for 3001 × 2000 at full size.
    params.half_size = wanted.isValid() && wanted.width() * 2 <= full.width() && wanted.height() * 2 <= full.height();
    if (m_raw->unpack() != LIBRAW_SUCCESS || m_raw->dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    const Processed made(m_raw->dcraw_make_mem_image(&error), release);
    return made ? bitmapOf(*made) : QImage();
}

QImageIOPlugin::Capabilities RawPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    static const QStringList keys{QStringLiteral("dng"), QStringLiteral("cr2"), QStringLiteral("cr3"),
                                  QStringLiteral("nef"), QStringLiteral("arw"), QStringLiteral("raf"),
                                  QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("srw"),
                                  QStringLiteral("pef")};
    // canRead() is passed as a function, so content can be tested before a handler exists.
    return readCapabilities(device, format, keys, &RawHandler::canRead);
}

QImageIOHandler *RawPlugin::create(QIODevice *device, const QByteArray &format) const
{
    return newHandler<RawHandler>(device, format);
}
