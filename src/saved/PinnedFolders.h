#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class LocalLibrary;

// The folders the user keeps at hand in the folders sidebar, oldest pin first, kept in the
// settings under "pinnedFolders". Pinning a folder that no indexed folder holds adds it to the
// local index; unpinning only takes it off the list. Main thread only.
class PinnedFolders final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PinnedFolders)
    Q_PROPERTY(QStringList paths READ paths NOTIFY pathsChanged)
public:
    static constexpr const char *kKey = "pinnedFolders";

    // The list read from the settings, over `lib` for the index's folders.
    explicit PinnedFolders(LocalLibrary &lib, QObject *parent = nullptr);
    static PinnedFolders &shared();

    [[nodiscard]] QStringList paths() const { return m_paths; }
    // Appends the folder, as its canonical path when it exists, unless it is pinned already.
    void pin(const QString &path);
    // Takes every entry of the folder off the list; the index keeps it.
    void unpin(const QString &path);

    // The same path, with accents precomposed or not.
    [[nodiscard]] static bool same(const QString &a, const QString &b);
    // Whether `path` is `folder` or lies inside it, by the texts of the paths.
    [[nodiscard]] static bool covers(const QString &folder, const QString &path);

signals:
    void pathsChanged();

private:
    void write() const;

    LocalLibrary &m_lib;
    QStringList m_paths;
};
