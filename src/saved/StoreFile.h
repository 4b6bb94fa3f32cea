#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QJsonValue;

// The file handling the saved-results stores share: whole reads, whole atomic writes, and the
// strict reading of whole numbers that their JSON formats ask for.
namespace StoreFile {

// The file's bytes; none when it is missing or cannot be read.
std::optional<QByteArray> read(const QString &path);
// Replaces the file whole or not at all (written under a temporary name, then renamed).
bool write(const QString &path, const QByteArray &bytes);
// A JSON number without a fraction that fits in 64 bits; none for anything else.
std::optional<qint64> integer(const QJsonValue &value);

} // namespace StoreFile
