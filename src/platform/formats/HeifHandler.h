#pragma once

#include "platform/formats/PictureHandler.h"

#include <memory>

struct heif_context;

// HEIF pictures (HEIC from phones, AVIF) through libheif. The decoder applies the file's own
// turn and mirror boxes, so the size reported is the shown one and no turn is left to do.
class HeifHandler final : public PictureHandler
{
public:
    HeifHandler();
    ~HeifHandler() override;

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;

private:
    std::unique_ptr<heif_context, void (*)(heif_context *)> m_context;
};
