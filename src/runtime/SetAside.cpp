/*
 * Gets a damaged file out of the way by rename, which needs no second copy, and turns to the
 * caller's bytes only when that fails.
 */
#include "runtime/SetAside.h"

#include "runtime/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace SetAside {

QString damaged(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString dated = info.fileName() + QStringLiteral(".bad-") + QString::number(QDateTime::currentSecsSinceEpoch());
    // Two damaged reads within a second must not put one aside over the other.
    QString aside = dated;
    for (int n = 2; folder.exists(aside); ++n)
        aside = dated + u'-' + QString::number(n);
    const QString target = folder.filePath(aside);
    if (!QFile::rename(path, target)) {
        // QSaveFile puts its data under the target name only at commit(), so a short write leaves
        // no partial copy there.
        QSaveFile copy(target);
        if (copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size())
            copy.commit();
    }
    Log::write(info.fileName() + QStringLiteral(" couldn't be read; it was kept as ") + aside);
    return aside;
}

} // namespace SetAside
