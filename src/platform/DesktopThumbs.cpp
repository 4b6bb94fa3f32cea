#include "platform/DesktopThumbs.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {
const QString kUri = QStringLiteral("Thumb::URI");
const QString kMTime = QStringLiteral("Thumb::MTime");

qint64 modified(const QFileInfo &info)
{
    return info.lastModified().toSecsSinceEpoch();
}

// The standard asks for folders only the user can enter.
bool privateFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QImage fitted(QImage image, int side)
{
    if (std::max(image.width(), image.height()) <= side)
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// One size folder's thumbnail of the file, when it is whole and still true to the file.
QImage readOne(const QString &thumb, const DesktopThumbs::Size &size, const QString &uri, qint64 mtime)
{
    // Only a plain file: a pipe or a device in its place would never end.
    if (!QFileInfo(thumb).isFile())
        return {};
    QFile file(thumb);
    if (!file.open(QIODevice::ReadOnly) || file.size() > DesktopThumbs::kMostBytes)
        return {};
    QImageReader reader(&file, "png");
    // A header may claim any size: no more than the folder holds is decoded.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || std::max(declared.width(), declared.height()) > size.side)
        return {};
    // Thumbnailers write the keys before the pixels; one that didn't is checked after reading.
    const auto current = [&](const auto &source) {
        return source.text(kUri) == uri && source.text(kMTime).trimmed() == QString::number(mtime);
    };
    const bool early = !reader.text(kUri).isEmpty();
    if (early && !current(reader))
        return {};
    const QImage image = reader.read();
    if (image.isNull() || image.size() != declared || (!early && !current(image)))
        return {};
    // A thumbnail shorter than its folder's size is the whole picture; a longer one must
    // show as much as ours would.
    const int longer = std::max(image.width(), image.height());
    if (longer < size.side || longer >= DesktopThumbs::kWritten.side)
        return image;
    return {};
}
} // namespace

const QString &DesktopThumbs::standardFolder()
{
    static const QString value = [] {
        if (Paths::home())
            return Paths::sub(*Paths::home(), QStringLiteral("thumbnails"));
        QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty())
            cache = QDir::home().filePath(QStringLiteral(".cache"));
        return QDir(cache).filePath(QStringLiteral("thumbnails"));
    }();
    return value;
}

QString DesktopThumbs::uri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QString DesktopThumbs::file(const QString &path, const Size &size) const
{
    const QByteArray md5 = QCryptographicHash::hash(uri(path).toUtf8(), QCryptographicHash::Md5).toHex();
    return QDir(m_folder).filePath(QLatin1String(size.name) + u'/' + QLatin1String(md5) + QStringLiteral(".png"));
}

QImage DesktopThumbs::read(const QString &path, int side) const
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QString address = uri(path);
    const qint64 mtime = modified(info);
    for (const Size &size : kSizes) {
        if (QImage image = readOne(file(path, size), size, address, mtime); !image.isNull())
            return fitted(std::move(image), side);
    }
    return {};
}

bool DesktopThumbs::write(const QString &path, qint64 mtime, const QImage &image) const
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The standard keeps the cache's own files out of it.
    if (image.isNull() || absolute.startsWith(QFileInfo(m_folder).absoluteFilePath() + u'/'))
        return false;
    const QString target = file(path, kWritten);
    const QString sizeFolder = QFileInfo(target).path();
    if (!QDir().mkpath(QFileInfo(m_folder).path()) || !privateFolder(m_folder) || !privateFolder(sizeFolder))
        return false;
    QImage thumb = fitted(image, kWritten.side).convertToFormat(QImage::Format_ARGB32);
    thumb.setText(kUri, uri(path));
    thumb.setText(kMTime, QString::number(mtime));
    thumb.setText(QStringLiteral("Software"), QStringLiteral("Mirvo Media"));
    // A temporary file is made readable by the user alone; renamed over the old thumbnail, a
    // reader sees the old file or the new one, never half of one.
    QTemporaryFile temporary(sizeFolder + QStringLiteral("/.mirvo-XXXXXX.png"));
    if (!temporary.open())
        return false;
    QImageWriter writer(&temporary, "png");
    if (!writer.write(thumb) || !temporary.flush())
        return false;
    temporary.close();
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
}
