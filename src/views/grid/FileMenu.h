#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "runtime/Hit.h"

class QAction;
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

    // The results an item holds on to: one that goes meanwhile is left out when it runs.
    class Held
    {
    public:
        explicit Held(const QList<Hit *> &hits)
        {
            for (Hit *hit : hits)
                m_hits << hit;
        }
        [[nodiscard]] QList<Hit *> alive() const
        {
            QList<Hit *> out;
            for (const QPointer<Hit> &hit : m_hits) {
                if (hit)
                    out << hit.data();
            }
            return out;
        }

    private:
        QList<QPointer<Hit>> m_hits;
    };

    // What the line shows when no application to insert into is installed.
    static const QString kNoInsertTargets;

    // The picked results when two or more are picked and `hit` is among them, else `hit`.
    [[nodiscard]] static QList<Hit *> targets(const SearchModel &model, Hit *hit);
    // Adds the items for `hit` to the menu; its submenus become the menu's.
    static void fill(QMenu *menu, SearchModel &model, Hit *hit);
    // Shows the keys that trash the picked files of this computer beside a "Move to Trash" item
    // that acts on those same files. The key monitors act on the keys; the item only names them.
    static void showTrashKeys(QAction *item);
};
