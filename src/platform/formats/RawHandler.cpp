#include "platform/formats/RawHandler.h"

#include "platform/PictureKinds.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <libraw/libraw.h>

#include <cmath>
#include <cstring>

namespace {
using Processed = std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)>;

void release(libraw_processed_image_t *image)
{
    LibRaw::dcraw_clear_mem(image);
}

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
    if (qint64(w) * h * image.colors > qint64(image.data_size))
        return {};
    QImage picture(w, h, image.colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (picture.isNull())
        return {};
    const size_t rowBytes = size_t(w) * image.colors;
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.scanLine(y), image.data + size_t(y) * rowBytes, rowBytes);
    return picture;
}

bool sameShape(QSize a, QSize b)
{
    return std::abs(double(a.width()) / a.height() - double(b.width()) / b.height()) < 0.02;
}

} // namespace

RawHandler::RawHandler() : PictureHandler(PictureKind::raw, "dng") {}

RawHandler::~RawHandler() = default;

std::optional<QSize> RawHandler::header()
{
    if (!canRead())
        return std::nullopt;
    m_raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // A named file is read where it lies, only as far as LibRaw needs; other devices whole.
    int opened = LIBRAW_UNSPECIFIED_ERROR;
    auto *file = qobject_cast<QFile *>(device());
    if (file != nullptr && !file->fileName().isEmpty() && !file->fileName().startsWith(u':')) {
        opened = m_raw->open_file(QFile::encodeName(file->fileName()).constData());
    } else {
        auto *buffer = qobject_cast<QBuffer *>(device());
        m_bytes = buffer != nullptr ? buffer->data() : device()->readAll();
        opened = m_raw->open_buffer(m_bytes.data(), size_t(m_bytes.size()));
    }
    const libraw_image_sizes_t &sizes = m_raw->imgdata.sizes;
    if (opened != LIBRAW_SUCCESS || sizes.width == 0 || sizes.height == 0) {
        m_raw.reset();
        return std::nullopt;
    }
    m_flip = sizes.flip;
    return QSize(sizes.width, sizes.height);
}

QImageIOHandler::Transformations RawHandler::orientation()
{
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
    params.output_bps = 8;
    const QSize full = *stored();
    params.half_size = wanted.isValid() && wanted.width() * 2 <= full.width() && wanted.height() * 2 <= full.height();
    if (m_raw->unpack() != LIBRAW_SUCCESS || m_raw->dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    const Processed made(m_raw->dcraw_make_mem_image(&error), release);
    return made ? bitmapOf(*made) : QImage();
}
