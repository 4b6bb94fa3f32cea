#include "model/Clipboard.h"

#include "fetch/Picture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The raw bytes of a picture type the drag carries, before any decoded image, so a dropped
// SVG or PDF stays what it is.
QByteArray pictureBytes(const QMimeData &data)
{
    for (const QString &type : data.formats()) {
        if (type.startsWith(u"image/") || type == u"application/pdf") {
            const QByteArray bytes = data.data(type);
            if (!bytes.isEmpty() && !Picture::format(bytes, type).isEmpty())
                return bytes;
        }
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull()) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        }
    }
    return {};
}

} // namespace

bool Clipboard::takes(const QMimeData &data)
{
    if (data.hasUrls() || data.hasImage() || data.hasText())
        return true;
    return !pictureBytes(data).isEmpty();
}

Clipboard::Thing Clipboard::load(const QMimeData &data)
{
    const QList<QUrl> urls = data.urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        QFile file(urls.first().toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        if (Picture::format(bytes, QString()).isEmpty())
            return {};
        return Thing::ofPicture(bytes);
    }
    if (QByteArray bytes = pictureBytes(data); !bytes.isEmpty())
        return Thing::ofPicture(std::move(bytes));
    if (!urls.isEmpty() && urls.first().isValid())
        return Thing::ofLink(urls.first().toString());
    if (data.hasText()) {
        const QString text = data.text().trimmed();
        if (text.startsWith(u"http") && !text.contains(QRegularExpression(QStringLiteral("\\s"))))
            return Thing::ofLink(text);
        if (!text.isEmpty())
            return Thing::ofWords(text);
    }
    return {};
}
