#pragma once

#include <QByteArray>
#include <QList>

class QIODevice;

// The picture types read by the program's own readers, told by their format names (the keys
// a file's extension picks) or by their first bytes. Needs none of the decoding libraries, so
// asking costs nothing until a picture of one of them is read.
enum class PictureKind { none, heif, jp2, psd, raw, pdf };

class PictureKinds final
{
public:
    // Every format name the readers answer to.
    static const QList<QByteArray> &keys();
    static PictureKind ofFormat(const QByteArray &format);
    // What the device's first bytes hold; none when no reader here takes them. Camera raw
    // files must hold sensor data: a plain TIFF file is left to Qt's own reader.
    static PictureKind ofContent(QIODevice *device);
    // The format name a reader of the kind reports.
    static QByteArray name(PictureKind kind);
};
