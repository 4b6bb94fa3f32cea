#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Tells when the desktop's applications change while the program runs: an entry added to a
// data folder, removed or replaced, a mimeapps.list written, a folder of entries made or taken
// away. It watches the folders the applications were last read from (one that doesn't exist yet
// through the nearest folder above it that does) and speaks once the folders have settled, and
// only when an entry or list in them changed.
class DesktopAppsWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopAppsWatch)

public:
    // The watch of the GUI thread, where the views that follow it live.
    [[nodiscard]] static DesktopAppsWatch &shared();

    // Watches these folders from now on; the same folders again change nothing.
    void follow(const QStringList &folders);

signals:
    void changed();

private:
    explicit DesktopAppsWatch(QObject *parent);
    void arm();
    void settle();
    // Each entry and list of the folders with its size and times, by path.
    [[nodiscard]] QStringList state() const;

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QStringList m_folders;
    QStringList m_state;
};
