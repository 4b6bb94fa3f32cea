#pragma once

// Shared by the tests of the search-by-picture engines: the query picture, the picture as a
// site receives it in a multipart upload, and one engine search on a placed page.

#include "engines/PictureEnginesTesting.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace photos {

using namespace pictures;

// A small JPEG, made once.
inline const QByteArray &jpeg()
{
    static const QByteArray bytes = [] {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return out;
    }();
    return bytes;
}

// A search by that picture.
inline Query photo(bool more = false)
{
    Query query;
    query.b64 = QString::fromLatin1(jpeg().toBase64());
    query.width = 24;
    query.height = 16;
    query.more = more;
    return query;
}

// One part of a multipart/form-data body.
struct Part {
    QByteArray name;
    QByteArray fileName;
    QByteArray type;
    QByteArray body;
};

inline QByteArray quoted(const QByteArray &header, const QByteArray &key)
{
    const QByteArray start = key + "=\"";
    const qsizetype at = header.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype from = at + start.size();
    return header.mid(from, header.indexOf('"', from) - from);
}

inline QList<Part> parts(const FixtureWeb::Request &request)
{
    const QByteArray type = request.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return {};
    const QByteArray boundary = "--" + type.mid(at + 9).trimmed();
    QList<Part> found;
    const QList<QByteArray> pieces = [&] {
        QList<QByteArray> list;
        qsizetype from = request.body.indexOf(boundary);
        while (from >= 0) {
            const qsizetype next = request.body.indexOf(boundary, from + boundary.size());
            if (next < 0)
                break;
            list << request.body.mid(from + boundary.size() + 2, next - from - boundary.size() - 4);
            from = next;
        }
        return list;
    }();
    for (const QByteArray &piece : pieces) {
        const qsizetype split = piece.indexOf("\r\n\r\n");
        if (split < 0)
            continue;
        const QByteArray head = piece.left(split);
        Part part;
        part.name = quoted(head, "name");
        part.fileName = quoted(head, "filename");
        for (const QByteArray &line : head.split('\n')) {
            if (line.trimmed().toLower().startsWith("content-type:"))
                part.type = line.trimmed().mid(13).trimmed();
        }
        part.body = piece.mid(split + 4);
        found << part;
    }
    return found;
}

// The parts of a request as "name | file name | type", with the file's bytes checked
// against the query picture: "photo bytes" when equal, else the part's own body.
inline QStringList described(const FixtureWeb::Request &request)
{
    QStringList list;
    for (const Part &part : parts(request)) {
        const QByteArray body = part.fileName.isEmpty() ? part.body : (part.body == jpeg() ? "photo bytes" : "other bytes");
        list << QString::fromUtf8(part.name + " | " + part.fileName + " | " + part.type + " | " + body);
    }
    return list;
}

// The one picture part every upload must carry, named `field`.
inline QString photoPart(const QString &field)
{
    return field + QStringLiteral(" | photo.jpg | image/jpeg | photo bytes");
}

// Every request to one host, as "METHOD target", in order.
inline QStringList log(const QString &host)
{
    QStringList list;
    for (const auto &request : FixtureWeb::shared().requests()) {
        if (request.host == host)
            list << QString::fromLatin1(request.method) + u' ' + request.target();
    }
    return list;
}

using bingyahoo::endOf;

} // namespace photos
