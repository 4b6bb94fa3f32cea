#pragma once

#include "platform/formats/PictureHandler.h"

// JPEG 2000 pictures (the JP2 file and the bare code stream) through OpenJPEG. The code
// stream holds the picture at halving resolutions, so a scaled read decodes only as many
// levels as the size asked for needs.
class Jp2Handler final : public PictureHandler
{
public:
    Jp2Handler() : PictureHandler(PictureKind::jp2, "jp2") {}

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;

private:
    int m_levels = 1;
    int m_components = 1;
};
