#pragma once

// What a result's file name may lead to by the time it is read: a pipe with no writer, which
// holds a reader that opens it for ever, and a file that begins as a picture but is larger
// than any picture (a hole, so it takes no disk).

#include "runtime/Bounded.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace test {

struct NamedFiles {
    QString picture; // `bytes` as they are
    QString pipe;
    QString huge; // `bytes`, then a hole past the picture bound

    // Makes the three in `folder`, named `name` with a prefix; empty paths when one can't be made.
    static NamedFiles make(const QDir &folder, const QString &name, const QByteArray &bytes)
    {
        NamedFiles files{folder.filePath(name), folder.filePath(QStringLiteral("pipe-") + name),
                         folder.filePath(QStringLiteral("huge-") + name)};
        for (const QString &path : {files.picture, files.huge}) {
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return {};
        }
        if (!QFile::resize(files.huge, Bounded::kPicture.bytes + 1)
            || ::mkfifo(QFile::encodeName(files.pipe).constData(), 0600) != 0)
            return {};
        return files;
    }
};

} // namespace test
