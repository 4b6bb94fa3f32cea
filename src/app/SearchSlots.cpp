#include "app/AppDelegate.h"

#include "local/LocalLibrary.h"
#include "saved/Bookmarks.h"
#include "views/BookmarksButton.h"
#include "views/FilterRow.h"
#include "views/FoundByButton.h"
#include "views/LocalStartPage.h"
#include "views/LocalStatusChip.h"
#include "views/MainWindow.h"
#include "views/Slot.h"
#include "views/StartPage.h"
#include "views/TopBar.h"

#include <QBoxLayout>

// The start pages, the engine chooser and the bookmarks menu in the main window's places for
// them. The local index's chip shares the chooser's place: each shows only in its own kind of
// search.
void AppDelegate::fillSearchSlots(MainWindow &window)
{
    LocalLibrary &library = LocalLibrary::shared();
    window.startSlot()->box()->addWidget(new StartPage(m_model, window.ui(), window.startSlot()));
    window.localStartSlot()->box()->addWidget(new LocalStartPage(library, m_model, window.localStartSlot()));
    Slot *foundBy = window.filterRow()->foundBySlot();
    foundBy->box()->addWidget(new FoundByButton(m_model, foundBy));
    foundBy->box()->addWidget(new LocalStatusChip(library, m_model, foundBy));
    QWidget *bookmarks = window.topBar()->bookmarksSlot();
    bookmarks->layout()->addWidget(new BookmarksButton(Bookmarks::shared(), m_model, bookmarks));
}
