/*
 * Works out the application's folders, under the test home when there is one and otherwise under
 * the platform's standard locations. Each accessor keeps its answer in a function-local static, so
 * the first call does the disk work and later calls return the same string. thumbs() and
 * downloads() build on caches(), which is therefore settled before them.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kFolderName = QStringLiteral("Mirvo Media");
const QString kOldFolderName = QStringLiteral("Mirvo Images");

QString platformFolder(QStandardPaths::StandardLocation location)
{
    const QString dir = QStandardPaths::writableLocation(location);
    // An empty answer means the platform names no such location; an empty base would make the
    // paths relative to the working directory.
    return dir.isEmpty() ? QDir::homePath() : dir;
}
} // namespace

QString Paths::sub(const QString &base, const QString &name)
{
    const QString path = QDir(base).filePath(name);
    QDir().mkpath(path);
    return path;
}

QString Paths::folder(const QString &base)
{
    const QString current = QDir(base).filePath(kFolderName);
    const QString old = QDir(base).filePath(kOldFolderName);
    // Renames only while the new folder is absent, so an existing one is kept. If the rename
    // fails, sub() creates an empty new folder and the old one stays.
    if (!QFileInfo::exists(current) && QFileInfo::exists(old))
        QDir().rename(old, current);
    return sub(base, kFolderName);
}

const std::optional<QString> &Paths::home()
{
    static const std::optional<QString> value = []() -> std::optional<QString> {
        // A variable that is set but empty still counts as a test home.
        if (!qEnvironmentVariableIsSet("MVI_HOME"))
            return std::nullopt;
        return qEnvironmentVariable("MVI_HOME");
    }();
    return value;
}

const QString &Paths::support()
{
    static const QString value = home() ? sub(*home(), QStringLiteral("support"))
                                        : folder(platformFolder(QStandardPaths::GenericDataLocation));
    return value;
}

const QString &Paths::caches()
{
    static const QString value = home() ? sub(*home(), QStringLiteral("caches"))
                                        : folder(platformFolder(QStandardPaths::GenericCacheLocation));
    return value;
}

const QString &Paths::thumbs()
{
    static const QString value = sub(caches(), QStringLiteral("thumbs"));
    return value;
}

const QString &Paths::downloads()
{
    static const QString value = sub(caches(), QStringLiteral("downloads"));
    return value;
}

const QString &Paths::saved()
{
    static const QString value = home() ? sub(*home(), QStringLiteral("Downloads"))
                                        : platformFolder(QStandardPaths::DownloadLocation);
    return value;
}
