/*
 * Keeps the chip's menu in step with the model by building it anew whenever one of five model
 * signals fires, and again just before it opens. The entries call straight into the model, and
 * which of them exist or can be chosen depends on its query, shown count and grouping at that
 * moment.
 */
#include "views/bars/DuplicatesMenu.h"

#include "model/SearchModel.h"
#include "views/look/Chip.h"

#include <QMenu>

const QString DuplicatesMenu::kHelp =
    QStringLiteral("The same picture more than once (a copy, resized, recompressed, another format), the biggest copy first");
const QString DuplicatesMenu::kOnThisMac = QStringLiteral("Find Duplicates on This Computer");
const QString DuplicatesMenu::kOnThisMacHelp = QStringLiteral("Every picture in This Computer's folders");
const QString DuplicatesMenu::kInTheseResults = QStringLiteral("Find Duplicates in These Results");
const QString DuplicatesMenu::kPickExtraCopies = QStringLiteral("Pick the Extra Copies");
const QString DuplicatesMenu::kShowAll = QStringLiteral("Show All the Results");

DuplicatesMenu::DuplicatesMenu(SearchModel &model, QWidget *parent)
    : MenuChip(parent)
    , m_model(model)
{
    chip()->setText(QStringLiteral("Duplicates"));
    chip()->setSymbol(QStringLiteral("square-on-square"));
    chip()->setToolTip(kHelp);
    menu()->setToolTipsVisible(true);

    for (auto signal : {&SearchModel::sectionsChanged, &SearchModel::shownChanged, &SearchModel::groupedChanged,
                        &SearchModel::startedChanged, &SearchModel::modeChanged})
        connect(&m_model, signal, this, &DuplicatesMenu::follow);
    connect(menu(), &QMenu::aboutToShow, this, &DuplicatesMenu::follow);
    follow();
}

void DuplicatesMenu::follow()
{
    // Each pass adds its entries from scratch, so the old ones have to go first or they would pile
    // up.
    clearItems();
    const Query &query = m_model.query();
    SearchModel *m = &m_model;
    if (query.local) {
        QAction *mac = menu()->addAction(kOnThisMac, [m] { m->findDuplicatesOnMac(); });
        mac->setToolTip(kOnThisMacHelp);
    }
    QAction *here = menu()->addAction(kInTheseResults, [m] { m->groupDuplicates(); });
    // A duplicate takes two: with 1 result shown the entry is grey, with 2 it can be chosen,
    // unless the query is for videos or already for duplicates.
    here->setEnabled(m_model.shown() >= 2 && !query.videos && !query.duplicates);
    if (query.duplicates || m_model.grouped()) {
        menu()->addSeparator();
        menu()->addAction(kPickExtraCopies, [m] { m->pickExtraCopies(nullptr); });
        if (m_model.grouped()) {
            // Grouping is asked about again when the entry is chosen, as it may have ended since
            // the menu was built.
            menu()->addAction(kShowAll, [m] {
                if (m->grouped())
                    m->leaveGrouping();
            });
        }
    }
}
