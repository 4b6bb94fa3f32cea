#pragma once

#include "platform/formats/PictureHandler.h"

#include <QByteArray>

#include <memory>

class LibRaw;

// Camera raw files through LibRaw. A scaled read takes the preview the camera stored in the
// file when it covers the size asked for, and develops the sensor data (at half size when
// that is enough) otherwise.
class RawHandler final : public PictureHandler
{
public:
    RawHandler();
    ~RawHandler() override;

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;
    Transformations orientation() override;

private:
    QImage preview(QSize wanted);
    QImage developed(QSize wanted);

    std::unique_ptr<LibRaw> m_raw;
    QByteArray m_bytes; // what LibRaw reads when the device isn't a named file
    int m_flip = 0;
};
