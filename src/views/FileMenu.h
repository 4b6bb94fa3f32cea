#pragma once

#include <QList>
#include <QString>

class Hit;
class QMenu;
class SearchModel;

// The file part of a result's menus: viewing, editing, opening, inserting into other
// applications, e-mail, sharing, copying, revealing, exporting, moving and trashing. A command
// acts on the clicked result alone or on its targets (all the picks when two or more are
// picked and it is among them), as each item says. Built anew each time its menu opens.
class FileMenu final
{
public:
    FileMenu() = delete;

    // What the line shows when no application to insert into is installed.
    static const QString kNoInsertTargets;

    // The picked results when two or more are picked and `hit` is among them, else `hit`.
    [[nodiscard]] static QList<Hit *> targets(const SearchModel &model, Hit *hit);
    // Adds the items for `hit` to the menu; its submenus become the menu's.
    static void fill(QMenu *menu, SearchModel &model, Hit *hit);
};
