#include "platform/Trash.h"

#include "platform/FileMoves.h"
#include "platform/TrashInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The freedesktop trash by hand rather than QFile::moveToTrash: Qt 6.4 writes the record's
// place unescaped, which other file managers then misread or can't restore.

namespace {

void say(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

std::optional<dev_t> device(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

// A folder of this user's own, made now when missing: a real folder, not a link, that no other
// user owns.
bool ownFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st = {};
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The highest folder above `folder` on the device `dev`: where that disk is mounted.
QString mountTop(QString folder, dev_t dev)
{
    while (folder != u"/") {
        const QString up = QFileInfo(folder).absolutePath();
        const std::optional<dev_t> upDevice = device(up);
        if (!upDevice || *upDevice != dev)
            break;
        folder = up;
    }
    return folder;
}

// The trash a file goes to, and the top its record's place is relative to (none: absolute).
struct Bin
{
    QString folder;
    QString top;
};

// The home trash for a file on the disk of the user's data folder; on another disk that disk's
// own trash: "$top/.Trash/$uid" when the administrator set up "$top/.Trash" (a sticky folder,
// not a link), else "$top/.Trash-$uid".
std::optional<Bin> binFor(const QString &absolute, dev_t dev)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(data);
    const QString home = QDir(data).filePath(QStringLiteral("Trash"));
    if (device(data) == dev)
        return ownFolder(home) ? std::optional<Bin>(Bin{home, {}}) : std::nullopt;

    const QDir top(mountTop(QFileInfo(absolute).absolutePath(), dev));
    const QString uid = QString::number(::getuid());
    const QString shared = top.filePath(QStringLiteral(".Trash"));
    struct stat st = {};
    if (::lstat(QFile::encodeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && ownFolder(shared + u'/' + uid))
        return Bin{shared + u'/' + uid, top.path()};
    const QString own = top.filePath(QStringLiteral(".Trash-") + uid);
    if (ownFolder(own))
        return Bin{own, top.path()};
    return std::nullopt;
}

// "a.jpg", then "a 2.jpg", "a 3.jpg"…
QString numbered(const QString &name, int n)
{
    if (n == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) + u' ' + QString::number(n) + name.mid(dot) : name + u' ' + QString::number(n);
}

QString reason(int code)
{
    return QString::fromLocal8Bit(::strerror(code));
}

} // namespace

std::optional<QString> Trash::moveToTrash(const QString &path, QString *error)
{
    const QFileInfo source(path);
    if (!source.exists() && !source.isSymLink()) {
        say(error, QStringLiteral("No such file or directory"));
        return std::nullopt;
    }
    const QString absolute = QDir::cleanPath(source.absoluteFilePath());
    const std::optional<dev_t> dev = device(absolute);
    const std::optional<Bin> bin = dev ? binFor(absolute, *dev) : std::nullopt;
    const QString files = bin ? bin->folder + QStringLiteral("/files") : QString();
    const QString infos = bin ? bin->folder + QStringLiteral("/info") : QString();
    if (!bin || !ownFolder(files) || !ownFolder(infos)) {
        say(error, QStringLiteral("It couldn't be moved to the Trash."));
        return std::nullopt;
    }

    // The record comes first and is made only if no other has its name; the file follows.
    const QString name = QFileInfo(absolute).fileName();
    QFile record;
    QString trashed;
    for (int n = 1; !record.isOpen(); ++n) {
        const QString candidate = numbered(name, n);
        record.setFileName(infos + u'/' + candidate + QStringLiteral(".trashinfo"));
        if (!record.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
            if (record.error() != QFileDevice::OpenError || !QFileInfo::exists(record.fileName())) {
                say(error, record.errorString());
                return std::nullopt;
            }
            continue;
        }
        trashed = files + u'/' + candidate;
        // A file left in the trash without its record keeps its name.
        if (QFileInfo::exists(trashed) || QFileInfo(trashed).isSymLink()) {
            record.close();
            record.remove();
        }
    }
    const QString place = bin->top.isEmpty() ? absolute : QDir(bin->top).relativeFilePath(absolute);
    const QByteArray text = TrashInfo::text(place, QDateTime::currentDateTime());
    const bool written = record.write(text) == text.size() && record.flush();
    record.close();
    if (!written || ::rename(QFile::encodeName(absolute).constData(), QFile::encodeName(trashed).constData()) != 0) {
        say(error, written ? reason(errno) : record.errorString());
        record.remove();
        return std::nullopt;
    }
    return trashed;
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

std::optional<QString> Trash::origin(const QString &trashed)
{
    const QString info = infoFile(trashed);
    QFile file(info);
    if (info.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QString> place = TrashInfo::path(file.readAll());
    if (!place || QDir::isAbsolutePath(*place))
        return place;
    // A disk's own trash: "<top>/.Trash-<uid>" or "<top>/.Trash/<uid>".
    QDir top = QFileInfo(info).dir();
    top.cdUp();
    const bool own = top.dirName().startsWith(QStringLiteral(".Trash-"));
    if (!top.cdUp() || (!own && (top.dirName() != u".Trash" || !top.cdUp())))
        return std::nullopt;
    if (place->split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    return top.filePath(*place);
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
