#pragma once

#include <QImageIOPlugin>

// The program's readers of the picture types Qt itself can't read (HEIF and AVIF, JPEG 2000,
// Photoshop documents, camera raw, a PDF's first page), registered with Qt's image reading by
// platform/PictureFormats.h. The readers and the decoding libraries they use live in a module
// of their own, opened the first time one of these pictures is read: a start of the program
// that reads none of them doesn't load libheif, OpenJPEG, LibRaw and Qt's PDF module.
class PictureFormatsPlugin final : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "PictureFormats.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;

    // Where the readers report damage they find in a picture (the program's log); set before
    // any picture is read. Without it they say nothing.
    using ProblemLog = void (*)(const QString &problem);
    static void setProblemLog(ProblemLog log);
};
