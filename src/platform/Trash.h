#pragma once

#include <QString>

#include <optional>

// The desktop's trash (the freedesktop trash, as the file managers keep it): moving a file
// into it (the home trash, or on another disk that disk's own), and taking one back out.
// Main thread; both return at once.
class Trash final
{
public:
    Trash() = delete;

    // Moves the file into the trash; its place there, or none with the reason in `error`.
    [[nodiscard]] static std::optional<QString> moveToTrash(const QString &path, QString *error = nullptr);
    // Moves a trashed file (at `trashed`, its place in the trash) to `to` and drops the trash's
    // record of where it came from, so the trash no longer lists it. `to` may be an empty file
    // reserved for it; any other existing file there is an error.
    static bool putBack(const QString &trashed, const QString &to, QString *error = nullptr);
    // The record the trash keeps of a trashed file ("info/<name>.trashinfo" beside "files").
    [[nodiscard]] static QString infoFile(const QString &trashed);
    // Where a trashed file came from, as its record says (escaped or raw, and on another disk
    // relative to that disk's top); none when there is no readable record.
    [[nodiscard]] static std::optional<QString> origin(const QString &trashed);
};
