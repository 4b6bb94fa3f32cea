/*
 * Decodes JPEG 2000 pictures, bare code streams or JP2 files, with OpenJPEG. header() first reads
 * the declared size, tiles and components itself and checks them against the budget, and only then
 * lets OpenJPEG read the header. It leaves the component count and the number of resolution levels
 * for decode(), which must therefore run after it. decode() picks a reduction from them, opens a
 * new decoder on the device and turns the samples into 32-bit pixels.
 */
#include "platform/formats/Jp2Handler.h"

#include "platform/PictureKinds.h"
#include "platform/formats/PictureBudget.h"

#include <QIODevice>
#include <QImage>

#include <openjpeg.h>

#include <algorithm>
#include <memory>

namespace {
// The length is given because the bytes start with zeros, where a plain C string would end.
const QByteArray kJp2Signature("\x00\x00\x00\x0CjP  \r\n\x87\n", 12);

struct Source {
    QIODevice *device;
    // Where the picture starts in the device; OpenJPEG's absolute offsets count from here, not
    // from the device's own beginning.
    qint64 start;
};

OPJ_SIZE_T readInto(void *buffer, OPJ_SIZE_T count, void *data)
{
    const qint64 got = static_cast<Source *>(data)->device->read(static_cast<char *>(buffer), qint64(count));
    // OpenJPEG takes -1 as the end of the stream, so an empty read must not be passed on as 0; a
    // short read is passed on as its count.
    return got <= 0 ? OPJ_SIZE_T(-1) : OPJ_SIZE_T(got);
}

OPJ_OFF_T skipBy(OPJ_OFF_T count, void *data)
{
    QIODevice *device = static_cast<Source *>(data)->device;
    return device->seek(device->pos() + count) ? count : -1;
}

OPJ_BOOL seekTo(OPJ_OFF_T at, void *data)
{
    auto *source = static_cast<Source *>(data);
    return source->device->seek(source->start + at) ? OPJ_TRUE : OPJ_FALSE;
}

// Swallows OpenJPEG's messages; failures are learnt from return values instead.
void quiet(const char *, void *) {}

// Reads `count` bytes, at most 8, most significant first: 00 00 01 2C gives 300. The caller makes
// sure they exist, and the uchar cast keeps bytes of 0x80 and up from turning negative.
quint64 bigEndian(const QByteArray &bytes, int at, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | uchar(bytes[at + i]);
    return value;
}

// What the code stream's SIZ marker declares, read here because OpenJPEG sets up every tile
// it declares while it reads the main header.
struct Declared {
    QSize size;
    quint64 tiles = 0;
    int components = 0;
};

// Where the code stream starts: at once for a bare one, in the "jp2c" box of a JP2 file.
std::optional<qint64> codeStream(QIODevice *device, qint64 start)
{
    if (device->peek(kJp2Signature.size()) != kJp2Signature)
        return start;
    qint64 at = start;
    // The boxes before the code stream are few: the signature, the file type, the header and
    // perhaps some metadata.
    for (int box = 0; box < 64; ++box) {
        if (!device->seek(at))
            return std::nullopt;
        // Sixteen bytes cover a box header with the long length; a last, short box may have fewer,
        // but never under 8.
        const QByteArray head = device->read(16);
        if (head.size() < 8)
            return std::nullopt;
        quint64 length = bigEndian(head, 0, 4);
        qint64 headBytes = 8;
        // A length of 1 means the real one follows the type as a 64-bit number, making the header
        // 16 bytes.
        if (length == 1) {
            if (head.size() < 16)
                return std::nullopt;
            length = bigEndian(head, 8, 8);
            headBytes = 16;
        }
        // Tested before the length is checked, so a code stream box with length 0, which runs to
        // the end of the file, is accepted.
        if (head.mid(4, 4) == "jp2c")
            return at + headBytes;
        // A box must at least hold its own header, or the walk would not move forward, and must
        // end within the device. Boxes of 12, 20 and 45 bytes put the next one at 77.
        if (length < quint64(headBytes) || length > quint64(device->size() - at))
            return std::nullopt;
        at += qint64(length);
    }
    return std::nullopt;
}

std::optional<Declared> declared(QIODevice *device)
{
    const qint64 start = device->pos();
    const std::optional<qint64> stream = codeStream(device, start);
    QByteArray siz;
    if (stream && device->seek(*stream))
        siz = device->read(42);
    // Put back whether or not the stream was found, because open() reads from where the device
    // stands.
    device->seek(start);
    // SOC, then SIZ: its length, capabilities, the reference grid's size and offset, the
    // tiles' size and offset, and the number of components.
    if (siz.size() < 42 || !siz.startsWith("\xFF\x4F\xFF\x51"))
        return std::nullopt;
    const quint64 width = bigEndian(siz, 8, 4);
    const quint64 height = bigEndian(siz, 12, 4);
    const quint64 left = bigEndian(siz, 16, 4);
    const quint64 top = bigEndian(siz, 20, 4);
    const quint64 tileWidth = bigEndian(siz, 24, 4);
    const quint64 tileHeight = bigEndian(siz, 28, 4);
    const quint64 tileLeft = bigEndian(siz, 32, 4);
    const quint64 tileTop = bigEndian(siz, 36, 4);
    const int components = int(bigEndian(siz, 40, 2));
    // The offsets are checked first so that the unsigned subtractions here can't wrap, and the
    // tile sizes so that the divisions below never divide by zero.
    if (left >= width || top >= height || tileWidth == 0 || tileHeight == 0 || tileLeft > left || tileTop > top
        || width - left > quint64(PictureBudget::kLongestSide) || height - top > quint64(PictureBudget::kLongestSide))
        return std::nullopt;
    // Rounded up, so a partly filled last tile counts: 1000 wide with tiles of 256 from 0 gives
    // 1255 / 256 = 4 columns.
    const quint64 columns = (width - tileLeft + tileWidth - 1) / tileWidth;
    const quint64 rows = (height - tileTop + tileHeight - 1) / tileHeight;
    return Declared{QSize(int(width - left), int(height - top)), columns * rows, components};
}

using Codec = std::unique_ptr<opj_codec_t, void (*)(opj_codec_t *)>;
using Stream = std::unique_ptr<opj_stream_t, void (*)(opj_stream_t *)>;
using Image = std::unique_ptr<opj_image_t, void (*)(opj_image_t *)>;

// A decoder positioned after the main header; the device is read from where it stands.
struct Opened {
    // The stream keeps a pointer to this member, so an Opened must stay where it is while its
    // stream is in use; open() fills the caller's object for that reason.
    Source source;
    Codec codec{nullptr, opj_destroy_codec};
    Stream stream{nullptr, opj_stream_destroy};
    Image image{nullptr, opj_image_destroy};
};

bool open(QIODevice *device, Opened &opened, int reduce)
{
    const bool jp2 = device->peek(kJp2Signature.size()) == kJp2Signature;
    opened.source = {device, device->pos()};
    opened.codec.reset(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    opened.stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!opened.codec || !opened.stream)
        return false;
    opj_set_error_handler(opened.codec.get(), quiet, nullptr);
    opj_set_warning_handler(opened.codec.get(), quiet, nullptr);
    opj_set_info_handler(opened.codec.get(), quiet, nullptr);
    opj_stream_set_user_data(opened.stream.get(), &opened.source, nullptr);
    // Counted from the picture's start, to agree with the offsets seekTo() gets.
    opj_stream_set_user_data_length(opened.stream.get(), OPJ_UINT64(std::max<qint64>(0, device->size() - opened.source.start)));
    opj_stream_set_read_function(opened.stream.get(), readInto);
    opj_stream_set_skip_function(opened.stream.get(), skipBy);
    opj_stream_set_seek_function(opened.stream.get(), seekTo);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // The number of halvings to leave out of the decoding, 0 for full size; it has to be set
    // before the header is read.
    parameters.cp_reduce = OPJ_UINT32(reduce);
    if (!opj_setup_decoder(opened.codec.get(), &parameters))
        return false;
    opj_image_t *image = nullptr;
    const bool read = opj_read_header(opened.stream.get(), opened.codec.get(), &image);
    // Taken over before the result is checked, so the image is freed on failure too.
    opened.image.reset(image);
    return read && image != nullptr && image->numcomps > 0;
}

// A component's sample as 8 bits, whatever its precision and sign.
int sample(const opj_image_comp_t &comp, int x, int y)
{
    // Positions past the component's edge repeat its last column or row.
    const int cx = std::min<int>(int(comp.w) - 1, x);
    const int cy = std::min<int>(int(comp.h) - 1, y);
    int value = comp.data[size_t(cy) * comp.w + size_t(cx)];
    // Moves signed samples up to start at 0: at 8 bits, -128 becomes 0 and 127 becomes 255. The
    // precision must be 1 to 31 for the shift, which decode() checks beforehand.
    if (comp.sgnd)
        value += 1 << (comp.prec - 1);
    // Deeper samples lose their low bits, so 4095 at 12 bits gives 255; shallower ones are
    // stretched over the whole range, so 9 at 4 bits gives 9 * 255 / 15 = 153.
    if (comp.prec > 8)
        value >>= comp.prec - 8;
    else if (comp.prec < 8)
        value = value * 255 / ((1 << comp.prec) - 1);
    return std::clamp(value, 0, 255);
}
} // namespace

std::optional<QSize> Jp2Handler::header()
{
    const std::optional<Declared> siz = declared(device());
    if (!siz || !PictureBudget::declares(siz->size) || siz->components < 1
        || siz->tiles * quint64(siz->components) > quint64(PictureBudget::kMostTileComponents))
        return std::nullopt;
    m_components = siz->components;
    const qint64 start = device()->pos();
    Opened opened;
    const bool read = open(device(), opened, 0);
    // open() has moved the device through the header; a later open() must find the picture's first
    // byte again.
    device()->seek(start);
    if (!read)
        return std::nullopt;
    const opj_image_t &image = *opened.image;
    if (opj_codestream_info_v2_t *info = opj_get_cstr_info(opened.codec.get())) {
        // Taken from the first component, and at least 1, which leaves decode() no reduction to
        // choose.
        m_levels = std::max<int>(1, int(info->m_default_tile_info.tccp_info ? info->m_default_tile_info.tccp_info[0].numresolutions : 1));
        opj_destroy_cstr_info(&info);
    }
    return QSize(int(image.x1 - image.x0), int(image.y1 - image.y0));
}

QImage Jp2Handler::decode(QSize wanted)
{
    // Each level halves the picture; stop while the picture still covers the size asked for.
    const QSize full = *stored();
    // For 4000x3000, 900x600 wanted and 6 levels, 1 gives 2000x1500 and 2 gives 1000x750, while 3
    // would give a width of 500, so it ends at 2. An invalid `wanted` keeps the full size.
    int reduce = 0;
    while (wanted.isValid() && reduce + 1 < m_levels && (full.width() >> (reduce + 1)) >= wanted.width()
           && (full.height() >> (reduce + 1)) >= wanted.height())
        ++reduce;
    // OpenJPEG holds each component's samples as 32-bit numbers, in its tile and in the
    // picture it hands back, beside the picture made of them here.
    const QSize reduced((full.width() + (1 << reduce) - 1) >> reduce, (full.height() + (1 << reduce) - 1) >> reduce);
    // With three components that is 28 bytes a pixel, so a picture reduced to 1000x750 counts as
    // 21,000,000 bytes.
    if (!PictureBudget::affords(reduced, 8 * m_components + 4))
        return {};
    Opened opened;
    if (!open(device(), opened, reduce))
        return {};
    if (!opj_decode(opened.codec.get(), opened.stream.get(), opened.image.get())
        || !opj_end_decompress(opened.codec.get(), opened.stream.get()))
        return {};
    const opj_image_t &image = *opened.image;
    const opj_image_comp_t &first = image.comps[0];
    if (first.data == nullptr || first.w == 0 || first.h == 0)
        return {};
    // Every component is checked before any sample is read, because sample() indexes the data and
    // shifts by the precision without checks of its own.
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        if (image.comps[c].data == nullptr || image.comps[c].w == 0 || image.comps[c].h == 0 || image.comps[c].prec == 0
            || image.comps[c].prec > 31)
            return {};
    }
    // One component is grey, two are grey with alpha, three are colour and four or more colour
    // with alpha; those past the fourth are not shown.
    const bool colour = image.numcomps >= 3;
    const bool alpha = image.numcomps == 2 || image.numcomps >= 4;
    const int w = int(first.w);
    const int h = int(first.h);
    QImage out = makeImage(QSize(w, h), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    // Sub-sampled components (chroma at half size) are read at the matching position.
    const auto at = [&](OPJ_UINT32 c, int x, int y) {
        const opj_image_comp_t &comp = image.comps[c];
        // With 1000 columns in the first component and 500 in this one, x = 601 reads column 300.
        // The 64-bit product keeps large pictures from overflowing.
        return sample(comp, int(qint64(x) * comp.w / first.w), int(qint64(y) * comp.h / first.h));
    };
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = at(0, x, y);
            const int g = colour ? at(1, x, y) : r;
            const int b = colour ? at(2, x, y) : r;
            // Alpha follows the colour components, so it is the fourth of a colour picture and the
            // second of a grey one.
            const int a = alpha ? at(colour ? 3 : 1, x, y) : 255;
            line[x] = qRgba(r, g, b, a);
        }
    }
    return out;
}
