#pragma once

#include <QString>
#include <QStringList>

// The subfolders of one folder for the folder tree, listed when a node is first opened.
class FolderListing final
{
public:
    FolderListing() = delete;

    // The paths of the folder's direct subfolders, hidden ones left out, in the order a file
    // manager shows names (numbers by value, letters without regard to case, ties kept in the
    // listing's order). None for a folder that is gone, unreadable or not a folder.
    [[nodiscard]] static QStringList subfolders(const QString &path);
    // Sorts paths that share their parent by their names in that order.
    static void sortByName(QStringList &paths);
};
