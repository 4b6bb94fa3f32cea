/*
 * A star button whose menu shows the bookmarks, toggles the selected result's bookmark, and keeps,
 * runs or removes saved searches. Changes in the bookmarks or the search model only update the
 * star and mark the menu stale; its items are built when it is about to open or is asked for
 * through menu(). The items act on the model and the bookmarks directly.
 */
#include "views/bars/BookmarksButton.h"

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "saved/Bookmarks.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/PlainText.h"

#include <QHBoxLayout>
#include <QMenu>

const QString BookmarksButton::kHelp = QStringLiteral("Bookmarks: the results you keep and your saved searches");
const QString BookmarksButton::kBookmarkThisSearch = QStringLiteral("Bookmark This Search");
const QString BookmarksButton::kRemoveSelected = QStringLiteral("Remove the Selected Result's Bookmark");
// The same toggle as the application menu's command, whose key it names.
const QString BookmarksButton::kBookmarkSelected = QStringLiteral("Bookmark the Selected Result (Ctrl+D)");
const QString BookmarksButton::kSavedSearches = QStringLiteral("Saved searches");
const QString BookmarksButton::kRemoveSaved = QStringLiteral("Remove a Saved Search");

// The two symbols that follow() switches between.
QList<Brand::Symbol> BookmarksButton::symbolsShown()
{
    return {Chip::symbolShown(QStringLiteral("star")), Chip::symbolShown(QStringLiteral("star-fill"))};
}

BookmarksButton::BookmarksButton(Bookmarks &marks, SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_marks(marks)
    , m_model(model)
    , m_chip(new Chip(this))
    , m_menu(new QMenu(this))
{
    // The star alone, on a chip that stays unlit whatever the bookmarks hold, with no pull-down
    // chevron. The menu is the chip's own, so a press on the chip while it is open closes it
    // rather than opening it again.
    m_chip->setToolTip(kHelp);
    m_chip->setIndicated(false);
    m_chip->setSymbol(QStringLiteral("star"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Brand::dressMenu(m_menu);
    m_menu->setObjectName(QStringLiteral("bookmarks"));
    m_chip->setMenu(m_menu);
    // This signal comes before the menu is displayed, so the items are current when it appears.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (m_stale)
            rebuild();
    });

    connect(&m_marks, &Bookmarks::changed, this, &BookmarksButton::follow);
    // The list in braces compiles only while all five signals have the same signature.
    for (auto signal : {&SearchModel::startedChanged, &SearchModel::statesChanged, &SearchModel::sectionsChanged,
                        &SearchModel::modeChanged, &SearchModel::selectedChanged})
        connect(&m_model, signal, this, &BookmarksButton::follow);
    // Sets the first star and marks the menu stale, so its first opening builds it.
    follow();
}

QString BookmarksButton::showLabel(qsizetype count)
{
    return QStringLiteral("Show Bookmarks (%1)").arg(count);
}

QMenu *BookmarksButton::menu()
{
    if (m_stale)
        rebuild();
    return m_menu;
}

// Kept cheap, as a running search can signal often: however many signals arrive, the next opening
// rebuilds once.
void BookmarksButton::follow()
{
    m_chip->setSymbol(m_model.query().bookmarks ? QStringLiteral("star-fill") : QStringLiteral("star"));
    m_stale = true;
}

void BookmarksButton::rebuild()
{
    m_stale = false;
    m_menu->clear();
    // clear() removes the submenu's entry but not the submenu itself, which is a child of m_menu;
    // without this each rebuild would leave one behind.
    delete m_removeMenu;
    QAction *show = m_menu->addAction(showLabel(m_marks.items().size()));
    show->setEnabled(!m_marks.items().isEmpty());
    connect(show, &QAction::triggered, &m_model, &SearchModel::showBookmarks);

    const Query &query = m_model.query();
    QAction *keep = m_menu->addAction(kBookmarkThisSearch);
    // Only a started search with some text can be kept, and the bookmarks view is not a search.
    keep->setEnabled(m_model.started() && !query.text.isEmpty() && !query.bookmarks);
    // Text and mode are read when the item is chosen, not when the menu is built.
    connect(keep, &QAction::triggered, this, [this] { m_marks.saveSearch(m_model.query().text, m_model.mode()); });

    if (const std::optional<int> selected = m_model.selected()) {
        if (Hit *hit = m_model.byID(*selected)) {
            QAction *toggle = m_menu->addAction(m_marks.isMarked(*hit) ? kRemoveSelected : kBookmarkSelected);
            // The id is held rather than the pointer, because the result may be gone by the time
            // the item is chosen; the lookup is then repeated and may find nothing.
            const int id = *selected;
            connect(toggle, &QAction::triggered, this, [this, id] {
                if (Hit *chosen = m_model.byID(id))
                    m_marks.toggle(*chosen);
            });
        }
    }

    const QList<Bookmarks::Search> searches = m_marks.searches();
    // Leaves before the separator, so no empty heading appears.
    if (searches.isEmpty())
        return;
    m_menu->addSeparator();
    m_menu->addSection(kSavedSearches);
    for (const Bookmarks::Search &search : searches) {
        QAction *run = m_menu->addAction(PlainText::menuItem(search.label()));
        // The search is captured by value, since the local list ends with this function while the
        // item lives on.
        connect(run, &QAction::triggered, &m_model,
                [model = &m_model, search] { model->run(SearchModel::Saved{search.text, search.mode}); });
    }
    m_removeMenu = m_menu->addMenu(kRemoveSaved);
    Brand::dressMenu(m_removeMenu);
    for (const Bookmarks::Search &search : searches) {
        QAction *forget = m_removeMenu->addAction(PlainText::menuItem(search.label()));
        connect(forget, &QAction::triggered, &m_marks, [marks = &m_marks, search] { marks->removeSearch(search); });
    }
}
