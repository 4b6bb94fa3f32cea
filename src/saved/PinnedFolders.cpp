/*
 * Keeps an ordered list of pinned folder paths in memory and mirrors it to the settings. The list
 * is read once at construction; pin and unpin edit it, emit pathsChanged when it changed and write
 * it back whole. Paths are compared in composed Unicode form, so one folder spelled two ways
 * counts once.
 */
#include "saved/PinnedFolders.h"

#include "local/LocalLibrary.h"
#include "runtime/Settings.h"


#include <algorithm>

namespace {
QString key()
{
    return QString::fromLatin1(PinnedFolders::kKey);
}

// Only a list of texts is a stored list; anything else reads as none.
QStringList storedPaths()
{
    const QVariant stored = Settings::value(key());
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList();
    // A list of generic variants is accepted too, but one item that isn't a text discards the
    // whole list.
    if (stored.typeId() != QMetaType::QVariantList)
        return {};
    QStringList paths;
    for (const QVariant &item : stored.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {};
        paths << item.toString();
    }
    return paths;
}
} // namespace

PinnedFolders::PinnedFolders(LocalLibrary &lib, QObject *parent) : QObject(parent), m_lib(lib), m_paths(storedPaths())
{
}

PinnedFolders &PinnedFolders::shared()
{
    // Created on first use and never deleted, so no destructor runs at exit.
    static auto *pins = new PinnedFolders(LocalLibrary::shared());
    return *pins;
}

bool PinnedFolders::same(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool PinnedFolders::covers(const QString &folder, const QString &path)
{
    if (same(folder, path))
        return true;
    // Both sides are composed first, so an accent stored as two characters in one still matches
    // the single character in the other.
    const QString inside = LocalLibrary::prefix(folder).normalized(QString::NormalizationForm_C);
    return path.normalized(QString::NormalizationForm_C).startsWith(inside);
}

void PinnedFolders::pin(const QString &path)
{
    // Kept exactly as handed, a link as the link: the user sees the name they chose. The
    // indexing run walks one folder reached under two names once.
    const QString &kept = path;
    if (std::any_of(m_paths.cbegin(), m_paths.cend(), [&kept](const QString &p) { return same(p, kept); }))
        return;
    m_paths.append(kept);
    emit pathsChanged();
    write();
    // With /a indexed, pinning /a/b leaves the index alone, as /a already covers it.
    const QStringList indexed = m_lib.folders();
    if (std::none_of(indexed.cbegin(), indexed.cend(), [&kept](const QString &f) { return covers(f, kept); }))
        m_lib.add(kept);
}

void PinnedFolders::unpin(const QString &path)
{
    const qsizetype before = m_paths.size();
    m_paths.removeIf([&path](const QString &p) { return same(p, path); });
    if (m_paths.size() != before)
        emit pathsChanged();
    write();
}

void PinnedFolders::write() const
{
    Settings::setValue(key(), m_paths);
}
