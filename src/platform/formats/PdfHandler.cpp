#include "platform/formats/PdfHandler.h"

#include "platform/PictureKinds.h"
#include "platform/formats/PictureBudget.h"

#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>

PdfHandler::PdfHandler() : PictureHandler(PictureKind::pdf, "pdf") {}

PdfHandler::~PdfHandler() = default;

std::optional<QSize> PdfHandler::header()
{
    if (!canRead())
        return std::nullopt;
    m_document = std::make_unique<QPdfDocument>();
    // A device that holds the whole file loads at once, without an event loop.
    m_document->load(device());
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() < 1)
        return std::nullopt;
    const QSizeF points = m_document->pagePointSize(0);
    const QSize size(int(std::lround(points.width())), int(std::lround(points.height())));
    if (size.isEmpty())
        return std::nullopt;
    return size;
}

QImage PdfHandler::decode(QSize wanted)
{
    // The page is drawn into a picture of its own, then onto white in another.
    const QSize size = wanted.isValid() ? wanted : *stored();
    if (!PictureBudget::affords(size, 8))
        return {};
    const QImage page = m_document->render(0, size);
    if (page.isNull())
        return {};
    // The page is paper: what it leaves unpainted is white.
    QImage out = makeImage(page.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, page);
    painter.end();
    return out;
}
