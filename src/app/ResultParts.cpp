#include "app/ResultParts.h"

#include "model/SearchModel.h"
#include "views/ActionBar.h"
#include "views/DuplicatesMenu.h"
#include "views/FilterRow.h"
#include "views/HitMenu.h"
#include "views/MainWindow.h"
#include "views/NeedsYouButton.h"
#include "views/ResultsGrid.h"
#include "views/Slot.h"

#include <QBoxLayout>

void ResultParts::install(MainWindow &window, SearchModel &model)
{
    ResultsGrid *grid = window.results();
    QObject::connect(grid, &ResultsGrid::menuRequested, grid, [&model, grid](Hit *hit, const QPoint &at) {
        HitMenu::popUp(model, hit, at, grid);
    });
    window.actionSlot()->box()->addWidget(new ActionBar(model, window.actionSlot()));
    FilterRow *row = window.filterRow();
    row->needsYouSlot()->box()->addWidget(new NeedsYouButton(model, row->needsYouSlot()));
    row->duplicatesSlot()->box()->addWidget(new DuplicatesMenu(model, row->duplicatesSlot()));
}
