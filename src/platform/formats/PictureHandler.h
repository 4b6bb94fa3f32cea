#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

#include <optional>

// What the picture readers of the formats Qt itself can't read have in common: the size comes
// from the header, a scaled read asks the decoder for the smallest picture that still covers
// the size asked for, and the orientation is reported, not applied, as Qt's JPEG reader does.
class PictureHandler : public QImageIOHandler
{
public:
    bool read(QImage *image) final;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;

protected:
    // The stored size (before the orientation), nothing when the header can't be read.
    virtual std::optional<QSize> header() = 0;
    // The picture as stored, at least `wanted` in both sides when it is valid and the format
    // can decode at a smaller scale; the whole picture otherwise.
    virtual QImage decode(QSize wanted) = 0;
    virtual Transformations orientation() { return TransformationNone; }
    // The header read once per handler.
    std::optional<QSize> stored();

    // The first bytes of the device, left unread.
    static QByteArray peek(QIODevice *device, qint64 count);
    // canRead()'s answer: whether the content was `recognised`, naming the format `name` when
    // nothing named it before.
    bool claim(bool recognised, const QByteArray &name) const;

private:
    bool m_looked = false;
    std::optional<QSize> m_stored;
    QSize m_scaled;
};

// A plugin's answer for a device and a format name: a format among its keys is read by its
// handler (the file's extension names it); otherwise the content must show the format.
QImageIOPlugin::Capabilities readCapabilities(QIODevice *device, const QByteArray &format, const QStringList &keys,
                                              bool (*recognises)(QIODevice *));

// A handler of type H reading `device`, for a plugin's create().
template <typename H>
QImageIOHandler *newHandler(QIODevice *device, const QByteArray &format)
{
    auto *handler = new H;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
