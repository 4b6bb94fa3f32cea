#include "video/MediaBackend.h"

#include <QByteArray>
#include <QtGlobal>

void MediaBackend::select()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
}
