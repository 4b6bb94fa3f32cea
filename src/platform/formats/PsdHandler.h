#pragma once

#include "platform/formats/PictureHandler.h"

// Photoshop documents (PSD, and PSB for large ones): the merged picture stored after the
// layers, in 8 or 16 bits per channel, RGB or greyscale, raw or PackBits-compressed. The
// layers themselves are never read. No Debian library reads this composite without a whole
// image toolkit, and the composite is a simple format.
class PsdHandler final : public PictureHandler
{
public:
    PsdHandler() : PictureHandler(PictureKind::psd, "psd") {}

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;

private:
    int m_version = 1;
    int m_channels = 0;
    int m_depth = 8;
    int m_mode = 0;
};
