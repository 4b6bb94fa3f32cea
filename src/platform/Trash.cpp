#include "platform/Trash.h"

#include "platform/FileMoves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace {

void say(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<QString> Trash::moveToTrash(const QString &path, QString *error)
{
    QFile file(path);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        say(error, QStringLiteral("No such file or directory"));
        return std::nullopt;
    }
    if (!file.moveToTrash()) {
        say(error, file.errorString().isEmpty() ? QStringLiteral("It couldn't be moved to the Trash.") : file.errorString());
        return std::nullopt;
    }
    // The file now names its place in the trash.
    return file.fileName().isEmpty() ? path : file.fileName();
}

QString Trash::infoFile(const QString &trashed)
{
    const QFileInfo info(trashed);
    // A file in a trash lives in "<trash>/files"; its record in "<trash>/info".
    QDir trash = info.dir();
    if (trash.dirName() != u"files" || !trash.cdUp())
        return {};
    return trash.filePath(QStringLiteral("info/") + info.fileName() + QStringLiteral(".trashinfo"));
}

bool Trash::putBack(const QString &trashed, const QString &to, QString *error)
{
    if (!QFileInfo::exists(trashed) && !QFileInfo(trashed).isSymLink()) {
        say(error, QStringLiteral("It isn't in the Trash any more."));
        return false;
    }
    if (!FileMoves::moveOnto(trashed, to, error))
        return false;
    if (const QString info = infoFile(trashed); !info.isEmpty())
        QFile::remove(info);
    return true;
}
