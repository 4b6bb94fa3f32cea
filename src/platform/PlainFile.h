#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading a file that someone else named (a copied file, a drop, an argument, a call over the
// session bus) whole, only when it is a plain file of at most a given size. A pipe, a device
// or a folder could block the reader for ever or never end, and a file larger than any
// picture would fill memory before it was refused. Blocking: never on the main thread.
class PlainFile final
{
public:
    PlainFile() = delete;

    // The file's bytes when `path` (a link followed) is a plain file of at most `limit` bytes
    // when it is opened and while it is read; none otherwise, and for a file that can't be
    // opened. Nothing is read from anything else, and opening never waits for a writer.
    [[nodiscard]] static std::optional<QByteArray> read(const QString &path, qint64 limit);
    // The first `bytes` bytes (fewer for a shorter file) of such a file, on the same terms: a
    // look at a file's start that a few system calls cover.
    [[nodiscard]] static std::optional<QByteArray> head(const QString &path, qint64 limit, qsizetype bytes);
    // Whether `path` is such a file now, by its name alone.
    [[nodiscard]] static bool fits(const QString &path, qint64 limit);
};
