#pragma once

#include "platform/formats/PictureHandler.h"

// Photoshop documents (PSD, and PSB for large ones): the merged picture stored after the
// layers, in 8 or 16 bits per channel, RGB or greyscale, raw or PackBits-compressed. The
// layers themselves are never read. No Debian library reads this composite without a whole
// image toolkit, and the composite is a simple format.
class PsdHandler final : public PictureHandler
{
public:
    bool canRead() const override;
    static bool canRead(QIODevice *device);

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;

private:
    int m_version = 1;
    int m_channels = 0;
    int m_depth = 8;
    int m_mode = 0;
};

class PsdPlugin final : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "psd.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
