#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The record the freedesktop trash keeps of a trashed file ("info/<name>.trashinfo"): where
// the file was and when it was trashed. The place is URL-escaped, so a name with a space, a
// "%", a newline or letters outside ASCII reads the same in every file manager.
class TrashInfo final
{
public:
    TrashInfo() = delete;

    // The record's text for a file that was at `path` (absolute, or relative to the top of the
    // disk whose own trash holds it), trashed at `when`.
    [[nodiscard]] static QByteArray text(const QString &path, const QDateTime &when);
    // The place a record names, escaped as the format says or written raw (as Qt's own trash
    // wrote it); none when the record names none.
    [[nodiscard]] static std::optional<QString> path(const QByteArray &record);
};
