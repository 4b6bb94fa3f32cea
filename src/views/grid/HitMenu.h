#pragma once

#include <QString>

class Hit;
class QMenu;
class QPoint;
class QWidget;
class SearchModel;

// The context menu of a result in the grid. Over two or more picks that hold the clicked
// result it acts on the picks; otherwise on the clicked result alone, with the items of its
// kind (a file of this machine, a web video, a web picture) and, where files make sense, the
// file menu's items at its own level. Built anew from the picks, the bookmarks and the query
// each time it opens; it keeps nothing.
class HitMenu final
{
public:
    HitMenu() = delete;

    // The bookmark item's words; the key is the application menu's.
    static const QString kBookmark;
    static const QString kRemoveBookmark;

    // Adds the items for a right click on `hit` to the menu.
    static void fill(QMenu *menu, SearchModel &model, Hit *hit);
    // A menu for `hit` opened at `globalPos`; it goes once it has closed.
    static QMenu *popUp(SearchModel &model, Hit *hit, const QPoint &globalPos, QWidget *parent);

private:
    static void fillPicks(QMenu *menu, SearchModel &model, Hit *hit);
    static void fillPickedItems(QMenu *menu, SearchModel &model);
    static void fillLocal(QMenu *menu, SearchModel &model, Hit *hit);
    static void fillVideo(QMenu *menu, SearchModel &model, Hit *hit);
    static void fillPicture(QMenu *menu, SearchModel &model, Hit *hit);
};
