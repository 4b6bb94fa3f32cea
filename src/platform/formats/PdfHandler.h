#pragma once

#include "platform/formats/PictureHandler.h"

#include <memory>

class QPdfDocument;

// A PDF document read as a picture: its first page, at its size in points unless a scaled
// size is asked for, which it is drawn at directly.
class PdfHandler final : public PictureHandler
{
public:
    PdfHandler();
    ~PdfHandler() override;

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;

private:
    std::unique_ptr<QPdfDocument> m_document;
};
