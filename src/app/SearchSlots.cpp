#include "app/AppDelegate.h"

#include "clip/PhotoEngine.h"
#include "local/LocalLibrary.h"
#include "saved/Bookmarks.h"
#include "saved/PinnedFolders.h"
#include "views/bars/BookmarksButton.h"
#include "views/engines/EngineWidgets.h"
#include "views/folders/FoldersSidebar.h"
#include "views/bars/FilterRow.h"
#include "views/bars/FoundByButton.h"
#include "views/folders/LocalFoldersWindow.h"
#include "views/start/LocalStartPage.h"
#include "views/bars/LocalStatusChip.h"
#include "views/window/MainWindow.h"
#include "views/look/Slot.h"
#include "views/start/StartPage.h"
#include "views/bars/TopBar.h"

#include <QBoxLayout>

// The start pages, the engine chooser and the bookmarks menu in the main window's places for
// them. The local index's chip shares the chooser's place: each shows only in its own kind of
// search. The folders sidebar stands beside the results in the local searches. What shows only
// in a search of this machine is made the first time it shows, not with the window.
void AppDelegate::fillSearchSlots(MainWindow &window)
{
    LocalLibrary &library = LocalLibrary::shared();
    const auto showFolders = [] { LocalFoldersWindow::shared().showWindow(); };
    window.startSlot()->box()->addWidget(new StartPage(m_model, window.ui(), window.startSlot()));
    PhotoEngine &engine = PhotoEngine::shared();
    window.localStartSlot()->setFiller([this, &library, &engine, showFolders](Slot &slot) {
        auto *localStart = new LocalStartPage(library, m_model, &slot);
        localStart->setShowFolders(showFolders);
        slot.box()->addWidget(localStart);
        localStart->passSlot()->box()->addWidget(new EnginePassLine(engine, localStart->passSlot()));
    });
    // At once, through the filler, as the filter row's other places (ResultParts).
    window.filterRow()->foundBySlot()->setFiller([this, &library, showFolders](Slot &slot) {
        slot.box()->addWidget(new FoundByButton(m_model, &slot));
        auto *chip = new LocalStatusChip(library, m_model, &slot);
        chip->setShowFolders(showFolders);
        slot.box()->addWidget(chip);
    });
    window.sidebarSlot()->setFiller([this, &library](Slot &slot) {
        slot.box()->addWidget(new FoldersSidebar(m_model, library, PinnedFolders::shared(), &slot));
    });

    // The photo-search engine's hint and pass rows above the results, and its pass line on the
    // local start page (above); its button is the top bar's (fillTopBar).
    window.engineHintSlot()->box()->addWidget(new EngineHintSlot(engine, library, window.engineHintSlot()));
    window.enginePassSlot()->box()->addWidget(new EnginePassSlot(engine, window.enginePassSlot()));
}

void AppDelegate::fillTopBar(MainWindow &window)
{
    // Filled through the slots' fillers, which show them at once: the buttons are in place
    // before the window first shows, not laid out again after it.
    if (auto *engines = qobject_cast<Slot *>(window.topBar()->enginesSlot()))
        engines->setFiller([](Slot &slot) { slot.box()->addWidget(new EnginesButton(PhotoEngine::shared(), &slot)); });
    if (auto *bookmarks = qobject_cast<Slot *>(window.topBar()->bookmarksSlot()))
        bookmarks->setFiller([this](Slot &slot) { slot.box()->addWidget(new BookmarksButton(Bookmarks::shared(), m_model, &slot)); });
}
