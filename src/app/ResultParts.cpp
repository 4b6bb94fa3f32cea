#include "app/ResultParts.h"

#include "model/SearchModel.h"
#include "views/bars/DuplicatesMenu.h"
#include "views/bars/FilterRow.h"
#include "views/bars/NeedsYouButton.h"
#include "views/grid/ActionBar.h"
#include "views/grid/HitMenu.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"

#include <QBoxLayout>

void ResultParts::install(MainWindow &window, SearchModel &model)
{
    ResultsGrid *grid = window.results();
    QObject::connect(grid, &ResultsGrid::menuRequested, grid, [&model, grid](Hit *hit, const QPoint &at) {
        HitMenu::popUp(model, hit, at, grid);
    });
    window.actionSlot()->box()->addWidget(new ActionBar(model, window.actionSlot()));
    // Through the slots' fillers, which show them at once: the filter row is whole the first
    // time it is drawn, rather than laid out again as its places fill a turn later.
    FilterRow *row = window.filterRow();
    row->needsYouSlot()->setFiller([&model](Slot &slot) { slot.box()->addWidget(new NeedsYouButton(model, &slot)); });
    row->duplicatesSlot()->setFiller([&model](Slot &slot) { slot.box()->addWidget(new DuplicatesMenu(model, &slot)); });
}
