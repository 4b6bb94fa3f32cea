/*
 * Answers Qt's questions about a picture and reads it, leaving the header and the pixels to the
 * subclass. Size, orientation and reading all go through stored(), which parses the header on
 * first use, so read() calls decode() only once a header has been accepted. A scaled size counts
 * only if set before read().
 */
#include "platform/formats/PictureHandler.h"

#include "platform/formats/PictureBudget.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

bool PictureHandler::canRead() const
{
    if (PictureKinds::ofContent(device()) != m_kind)
        return false;
    if (format().isEmpty())
        setFormat(m_name);
    return true;
}

bool PictureHandler::read(QImage *image)
{
    const std::optional<QSize> size = stored();
    if (!size || size->isEmpty())
        return false;
    // An invalid size asks decode() for the whole picture.
    QImage picture = decode(m_scaled.isValid() && !m_scaled.isEmpty() ? m_scaled : QSize());
    if (picture.isNull())
        return false;
    // Qt leaves the scaling to a handler that says it can scale: answer exactly the size asked.
    if (m_scaled.isValid() && !m_scaled.isEmpty() && picture.size() != m_scaled)
        picture = picture.scaled(m_scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    *image = std::move(picture);
    return true;
}

bool PictureHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == ImageTransformation;
}

QVariant PictureHandler::option(ImageOption option) const
{
    // Qt makes this method const, but the first stored() call fills the cache.
    auto *self = const_cast<PictureHandler *>(this);
    switch (option) {
    case Size:
        if (const std::optional<QSize> size = self->stored())
            return *size;
        return {};
    case ScaledSize:
        return m_scaled;
    case ImageTransformation:
        // stored() runs header() before orientation() is asked; a refused header reports no
        // transformation.
        return self->stored() ? int(self->orientation()) : int(TransformationNone);
    default:
        return {};
    }
}

void PictureHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option == ScaledSize)
        m_scaled = value.toSize();
}

std::optional<QSize> PictureHandler::stored()
{
    if (!m_looked) {
        // Set before the attempt, so a missing device or a failed header is remembered and not
        // tried again.
        m_looked = true;
        if (device() != nullptr)
            m_stored = header();
        if (m_stored && !PictureBudget::declares(*m_stored))
            m_stored.reset();
    }
    return m_stored;
}

QImage PictureHandler::makeImage(QSize size, QImage::Format format)
{
    QImage image;
    if (!allocateImage(size, format, &image))
        return {};
    return image;
}

QByteArray PictureHandler::peek(QIODevice *device, qint64 count)
{
    return device == nullptr ? QByteArray() : device->peek(count);
}

