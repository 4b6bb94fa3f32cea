#include "platform/DesktopAppsWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// A package brings its entries one after another, and a file is written after it is made: the
// folders are looked at once they have been still this long.
constexpr int kSettleMs = 200;

// The folder itself when it exists, else the nearest one above it that does: its change is the
// making of the next folder down.
QString watchable(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return {};
        path = up;
    }
    return path;
}

} // namespace

DesktopAppsWatch &DesktopAppsWatch::shared()
{
    // Made with the application as its parent, so it ends before the application does.
    static DesktopAppsWatch *const watch = new DesktopAppsWatch(QCoreApplication::instance());
    return *watch;
}

DesktopAppsWatch::DesktopAppsWatch(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_settle, &QTimer::timeout, this, &DesktopAppsWatch::settle);
}

void DesktopAppsWatch::follow(const QStringList &folders)
{
    if (folders == m_folders)
        return;
    m_folders = folders;
    arm();
    m_state = state();
}

void DesktopAppsWatch::arm()
{
    QStringList wanted;
    for (const QString &folder : std::as_const(m_folders)) {
        const QString path = watchable(folder);
        if (!path.isEmpty() && !wanted.contains(path))
            wanted << path;
    }
    const QStringList watched = m_watcher.directories();
    QStringList gone;
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            gone << path;
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    QStringList added;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        m_watcher.addPaths(added);
}

void DesktopAppsWatch::settle()
{
    // A folder made or taken away moves the watch to it or above it.
    arm();
    QStringList now = state();
    if (now == m_state)
        return;
    m_state = std::move(now);
    emit changed();
}

QStringList DesktopAppsWatch::state() const
{
    static const QStringList names{QStringLiteral("*.desktop"), QStringLiteral("mimeapps.list")};
    QStringList out;
    for (const QString &folder : m_folders) {
        for (const QFileInfo &file : QDir(folder).entryInfoList(names, QDir::Files, QDir::Name)) {
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(file.size())
                       .arg(file.lastModified().toMSecsSinceEpoch())
                       .arg(file.metadataChangeTime().toMSecsSinceEpoch())
                       .arg(file.filePath());
        }
    }
    return out;
}
