#pragma once

#include "platform/Paths.h"
#include "runtime/RawHit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace test {

// A fresh folder inside the test home's support folder, so each test has its own store
// files even when several tests share one process.
struct StoreFolder {
    QTemporaryDir dir{QDir(Paths::support()).filePath(QStringLiteral("store-XXXXXX"))};

    [[nodiscard]] QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
};

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QJsonDocument readJson(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path));
}

// A picture result found on the web at `full`.
inline RawHit pictureAt(const QString &full)
{
    RawHit raw;
    raw.full = full;
    raw.thumb = full + QStringLiteral("?thumb");
    raw.page = QStringLiteral("https://pages.example.com/of?") + full;
    raw.kind = HitKind::web;
    return raw;
}

// The n-th of a run of distinct picture results.
inline RawHit numbered(int n)
{
    return pictureAt(QStringLiteral("https://img.example.com/%1.jpg").arg(n));
}

} // namespace test
