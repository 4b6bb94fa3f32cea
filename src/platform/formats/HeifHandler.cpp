/*
 * Decodes HEIF pictures with libheif, which pulls its bytes from the QIODevice through a table of
 * callbacks. header() builds the context, reads the file's structure and reports the main
 * picture's size. decode() works on that same context, so header() must have succeeded first and
 * the device must stay open in between. It decodes a stored preview if one covers the size asked
 * for, otherwise the main picture, and copies the pixels into a QImage.
 */
#include "platform/formats/HeifHandler.h"

#include "platform/PictureKinds.h"
#include "platform/formats/PictureBudget.h"

#include <QIODevice>
#include <QImage>

#include <libheif/heif.h>

#include <cstring>
#include <vector>

namespace {
// libheif reads through the device, so learning the size reads the boxes at the start of the
// file and not the coded pictures.
int64_t position(void *device)
{
    return static_cast<QIODevice *>(device)->pos();
}

// Returns 0 for success, as libheif expects; a short read counts as a failure.
int readInto(void *data, size_t size, void *device)
{
    auto *io = static_cast<QIODevice *>(device);
    return io->read(static_cast<char *>(data), qint64(size)) == qint64(size) ? 0 : 1;
}

int seekTo(int64_t position, void *device)
{
    return static_cast<QIODevice *>(device)->seek(position) ? 0 : 1;
}

// The device's size is taken as final, so a target past it is reported as beyond the end of the
// file and not as data still to come.
heif_reader_grow_status grow(int64_t target, void *device)
{
    return static_cast<QIODevice *>(device)->size() >= target ? heif_reader_grow_status_size_reached
                                                                : heif_reader_grow_status_size_beyond_eof;
}

heif_reader &deviceReader()
{
    // The table holds nothing about a picture, since the device comes in as each callback's last
    // argument; one static table therefore serves every context.
    static heif_reader reader{1, position, readInto, seekTo, grow};
    return reader;
}

using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)>;
using Image = std::unique_ptr<heif_image, void (*)(const heif_image *)>;

// Gives an empty handle for a null context or a failed lookup, so callers need only test the
// handle.
Handle primary(heif_context *context)
{
    heif_image_handle *handle = nullptr;
    if (context == nullptr || heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok)
        handle = nullptr;
    return Handle(handle, heif_image_handle_release);
}

// The largest stored preview that covers `wanted`, so that a small picture of a large photo
// doesn't decode all its tiles; none when no preview is big enough.
Handle previewCovering(heif_image_handle *main, QSize wanted)
{
    // An invalid `wanted` means no size was asked for, so the main picture is used.
    const int count = heif_image_handle_get_number_of_thumbnails(main);
    if (!wanted.isValid() || count <= 0)
        return Handle(nullptr, heif_image_handle_release);
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(main, ids.data(), count);
    Handle best(nullptr, heif_image_handle_release);
    for (heif_item_id id : ids) {
        heif_image_handle *preview = nullptr;
        if (heif_image_handle_get_thumbnail(main, id, &preview).code != heif_error_Ok)
            continue;
        Handle candidate(preview, heif_image_handle_release);
        const int w = heif_image_handle_get_width(preview);
        const int h = heif_image_handle_get_height(preview);
        if (w < wanted.width() || h < wanted.height())
            continue;
        // Of the previews that cover `wanted`, the narrowest wins: for 200x200 and square previews
        // of 160, 320 and 640, the first is skipped and 320 is kept over 640.
        if (!best || w < heif_image_handle_get_width(best.get()))
            best = std::move(candidate);
    }
    return best;
}

QImage decoded(heif_image_handle *handle)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    // libheif holds a grid's whole picture in RGB planes besides the tile it decodes, then the
    // picture interleaved, which is copied here: three copies of the picture. The size a grid
    // declares is checked before any of it.
    const QSize size(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    // Three copies at 4 bytes a pixel make 12, at 3 bytes 9: a 4000x3000 picture counts as
    // 144,000,000 bytes with alpha and 108,000,000 without.
    if (!PictureBudget::affords(size, alpha ? 12 : 9))
        return {};
    heif_image *raw = nullptr;
    if (heif_decode_image(handle, &raw, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code
        != heif_error_Ok)
        return {};
    // Owns the decoded picture from here on, so each return below releases it.
    const Image image(raw, heif_image_release);
    const int w = heif_image_get_width(raw, heif_channel_interleaved);
    const int h = heif_image_get_height(raw, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
    if (pixels == nullptr || w <= 0 || h <= 0)
        return {};
    QImage out = PictureHandler::makeImage(QSize(w, h), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull())
        return {};
    // Rows are copied one by one because both sides may pad them differently: 5 RGB pixels take 15
    // bytes, but a QImage line is padded to 16, and libheif's stride is its own.
    const size_t rowBytes = size_t(w) * (alpha ? 4 : 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), pixels + size_t(y) * size_t(stride), rowBytes);
    return out;
}
} // namespace

HeifHandler::HeifHandler() : PictureHandler(PictureKind::heif, "heif"), m_context(nullptr, heif_context_free) {}

HeifHandler::~HeifHandler() = default;

std::optional<QSize> HeifHandler::header()
{
    m_context.reset(heif_context_alloc());
    if (!m_context)
        return std::nullopt;
    // Set before the file is read, so that the limit already holds while libheif parses it.
    heif_context_set_maximum_image_size_limit(m_context.get(), PictureBudget::kLongestSide);
    if (heif_context_read_from_reader(m_context.get(), &deviceReader(), device(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    const Handle handle = primary(m_context.get());
    if (!handle)
        return std::nullopt;
    return QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
}

QImage HeifHandler::decode(QSize wanted)
{
    const Handle main = primary(m_context.get());
    if (!main)
        return {};
    const Handle preview = previewCovering(main.get(), wanted);
    return decoded(preview ? preview.get() : main.get());
}
