#include "platform/formats/RawHandler.h"

#include "platform/PictureKinds.h"
#include "platform/formats/PictureBudget.h"
#include "platform/formats/PictureProblems.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <libraw/libraw.h>

#include <cmath>
#include <cstring>

namespace {
using Processed = std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)>;

void release(libraw_processed_image_t *image)
{
    LibRaw::dcraw_clear_mem(image);
}

// LibRaw's own handlers print to standard error; what it finds goes to the program's log.
void damagedData(void *, const char *file, const int offset)
{
    PictureProblems::report(offset < 0 ? QStringLiteral("Camera raw file %1 ends early").arg(QString::fromLocal8Bit(file))
                                       : QStringLiteral("Camera raw file %1 has damaged data at byte %2")
                                             .arg(QString::fromLocal8Bit(file))
                                             .arg(offset));
}

void noMemory(void *, const char *file, const char *where)
{
    PictureProblems::report(QStringLiteral("Camera raw file %1 asked for too much memory in %2")
                                .arg(QString::fromLocal8Bit(file != nullptr ? file : ""), QString::fromLatin1(where)));
}

// The camera's preview, no smaller than `wanted` when it is valid: a JPEG preview is decoded
// at the scale asked for, as any JPEG is.
QImage bitmapOf(const libraw_processed_image_t &image, QSize wanted)
{
    if (image.type == LIBRAW_IMAGE_JPEG) {
        // The camera's preview is stored as the sensor lies; its turn is the raw file's.
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(image.data), qsizetype(image.data_size));
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(false);
        const QSize stored = reader.size();
        if (wanted.isValid() && stored.isValid() && stored.width() > 2 * wanted.width() && stored.height() > 2 * wanted.height())
            reader.setScaledSize(stored.scaled(wanted, Qt::KeepAspectRatioByExpanding));
        return reader.read();
    }
    if (image.type != LIBRAW_IMAGE_BITMAP || image.bits != 8 || (image.colors != 3 && image.colors != 1))
        return {};
    const int w = image.width;
    const int h = image.height;
    if (qint64(w) * h * image.colors > qint64(image.data_size))
        return {};
    QImage picture = PictureHandler::makeImage(QSize(w, h), image.colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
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
    m_raw->set_dataerror_handler(damagedData, nullptr);
    m_raw->set_memerror_handler(noMemory, nullptr);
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
    // A preview stored as pixels is copied twice here; a JPEG one is decoded at the scale asked.
    const libraw_thumbnail_t &thumb = m_raw->imgdata.thumbnail;
    if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG && !PictureBudget::affords(QSize(thumb.twidth, thumb.theight), 6))
        return {};
    if (m_raw->unpack_thumb() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    const Processed made(m_raw->dcraw_make_mem_thumb(&error), release);
    if (!made)
        return {};
    const QImage picture = bitmapOf(*made, wanted);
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
    // LibRaw holds the sensor data (one 16-bit sample a pixel from a colour filter array, four
    // otherwise), the developed picture (four 16-bit samples a pixel, a quarter of the pixels
    // at half size) and the 8-bit picture handed back, for every pixel of the sensor.
    const libraw_image_sizes_t &sizes = m_raw->imgdata.sizes;
    const int sensorBytes = m_raw->imgdata.idata.filters != 0 ? 2 : 8;
    if (!PictureBudget::affords(QSize(sizes.raw_width, sizes.raw_height), sensorBytes + (params.half_size ? 3 : 11)))
        return {};
    if (m_raw->unpack() != LIBRAW_SUCCESS || m_raw->dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    const Processed made(m_raw->dcraw_make_mem_image(&error), release);
    return made ? bitmapOf(*made, QSize()) : QImage();
}
