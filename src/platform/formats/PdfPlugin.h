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
    bool canRead() const override;
    static bool canRead(QIODevice *device);

protected:
    std::optional<QSize> header() override;
    QImage decode(QSize wanted) override;

private:
    std::unique_ptr<QPdfDocument> m_document;
};

class PdfPlugin final : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pdf.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
