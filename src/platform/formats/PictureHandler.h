#pragma once

#include "platform/PictureKinds.h"

#include <QImageIOHandler>

#include <optional>

// What the picture readers of the formats Qt itself can't read have in common: the size comes
// from the header, a scaled read asks the decoder for the smallest picture that still covers
// the size asked for, and the orientation is reported, not applied, as Qt's JPEG reader does.
// A header that declares more than PictureBudget allows reads as nothing, and the pictures are
// made through QImageIOHandler::allocateImage, so QImageReader's allocation limit holds here.
class PictureHandler : public QImageIOHandler
{
public:
    // A reader of `kind`, reporting the format name `name` when nothing named it before.
    PictureHandler(PictureKind kind, const QByteArray &name) : m_kind(kind), m_name(name) {}
    bool canRead() const final;
    bool read(QImage *image) final;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;

    // A picture of `size` in `format`, null when Qt's allocation limit refuses it.
    static QImage makeImage(QSize size, QImage::Format format);

protected:
    // The stored size (before the orientation), nothing when the header can't be read.
    virtual std::optional<QSize> header() = 0;
    // The picture as stored, at least `wanted` in both sides when it is valid and the format
    // can decode at a smaller scale; the whole picture otherwise.
    virtual QImage decode(QSize wanted) = 0;
    virtual Transformations orientation() { return TransformationNone; }
    // The header read once per handler; nothing when it declares more than the budget allows.
    std::optional<QSize> stored();

    // The first bytes of the device, left unread.
    static QByteArray peek(QIODevice *device, qint64 count);

private:
    PictureKind m_kind;
    QByteArray m_name;
    bool m_looked = false;
    std::optional<QSize> m_stored;
    QSize m_scaled;
};
