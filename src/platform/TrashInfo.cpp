#include "platform/TrashInfo.h"

#include <QFile>

namespace {

bool hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a value can only have been escaped: no byte an escaper would have escaped (blanks,
// controls, letters outside ASCII) and every "%" starting an escape. A raw name without any of
// these reads the same either way, but for a "%" before two hex digits.
bool escaped(const QByteArray &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value.at(i));
        if (c <= 0x20 || c >= 0x7f)
            return false;
        if (c == '%' && (i + 2 >= value.size() || !hex(value.at(i + 1)) || !hex(value.at(i + 2))))
            return false;
    }
    return true;
}

} // namespace

QByteArray TrashInfo::text(const QString &path, const QDateTime &when)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + QFile::encodeName(path).toPercentEncoding("/")
           + QByteArrayLiteral("\nDeletionDate=") + when.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
}

std::optional<QString> TrashInfo::path(const QByteArray &record)
{
    bool inGroup = false;
    for (const QByteArray &line : record.split('\n')) {
        if (line.startsWith('[')) {
            inGroup = line.trimmed() == "[Trash Info]";
            continue;
        }
        if (!inGroup || !line.startsWith("Path="))
            continue;
        const QByteArray value = line.mid(5);
        if (value.isEmpty())
            return std::nullopt;
        return QFile::decodeName(escaped(value) ? QByteArray::fromPercentEncoding(value) : value);
    }
    return std::nullopt;
}
