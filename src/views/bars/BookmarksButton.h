#pragma once

#include "views/look/Brand.h"

#include <QPointer>
#include <QWidget>

class Bookmarks;
class Chip;
class QMenu;
class SearchModel;

// The star chip of the top bar, never lit and without a pull-down mark: a pull-down of the
// bookmarked results, the current search to keep, the selected result to bookmark or
// unbookmark, and the saved searches to run again or remove. It keeps nothing of its own: the
// menu is rebuilt from the store and the model after either changes.
class BookmarksButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookmarksButton)
public:
    static const QString kHelp;
    static const QString kBookmarkThisSearch;
    static const QString kRemoveSelected;
    static const QString kBookmarkSelected;
    static const QString kSavedSearches;
    static const QString kRemoveSaved;

    BookmarksButton(Bookmarks &marks, SearchModel &model, QWidget *parent = nullptr);

    [[nodiscard]] Chip *chip() const { return m_chip; }
    // The menu as the store and the model stand now; it is rebuilt, not edited, so hold on to
    // no action of it.
    [[nodiscard]] QMenu *menu();

    // The symbols the star chip draws.
    [[nodiscard]] static QList<Brand::Symbol> symbolsShown();
    // "Show Bookmarks (3)".
    [[nodiscard]] static QString showLabel(qsizetype count);

private:
    void follow();
    void rebuild();

    Bookmarks &m_marks;
    SearchModel &m_model;
    Chip *m_chip;
    QMenu *m_menu;
    QPointer<QMenu> m_removeMenu;
    // Set by a change; the menu is rebuilt when it is next looked at, never under a chosen
    // entry whose own action is still running.
    bool m_stale = true;
};
