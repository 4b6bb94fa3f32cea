#include "engines/Engines.h"

#include <QUrl>

QString Engines::enc(const QString &text)
{
    // Qt's unreserved set is exactly the letters, digits and "-._~" that stay as they are;
    // everything else goes out as the upper-case escapes of its UTF-8 bytes.
    const QByteArray encoded = QUrl::toPercentEncoding(text);
    if (encoded.isEmpty())
        return text;
    return QString::fromLatin1(encoded);
}
