#pragma once

#include "platform/formats/PictureHandler.h"

// JPEG 2000 pictures (the JP2 file and the bare code stream) through OpenJPEG. The code
// stream holds the picture at halving resolutions, so a scaled read decodes only as many
// levels as the size asked for needs.
class Jp2Handler final : public PictureHandler
{
public:
    bool canRead() const override;
    static bool canRead(QIODevice *device);

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;

private:
    int m_levels = 1;
};

class Jp2Plugin final : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "jp2.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
