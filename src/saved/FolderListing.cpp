#include "saved/FolderListing.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

void FolderListing::sortByName(QStringList &paths)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
}

QStringList FolderListing::subfolders(const QString &path)
{
    const QDir folder(path);
    QStringList paths;
    // Without QDir::Hidden, names that start with a dot are left out, as file managers do.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
        paths << entry.absoluteFilePath();
    sortByName(paths);
    return paths;
}
