#include "app/AppDelegate.h"

#include "app/KeyMonitors.h"
#include "saved/Bookmarks.h"
#include "views/MainWindow.h"
#include "views/ReelsView.h"
#include "views/Slot.h"
#include "views/VideoViewer.h"

#include <QBoxLayout>
#include <QPointer>

// The video viewer and the reels pager in the places the main window keeps over its content;
// the window shows each while the model asks for it. The reels' keys are the pager's only
// while it shows and holds the focus.
void AppDelegate::fillVideoSlots(MainWindow &window)
{
    window.videoViewerSlot()->box()->addWidget(new VideoViewer(m_model, window.videoViewerSlot()));
    QPointer<ReelsView> reels = new ReelsView(m_model, Bookmarks::shared(), window.reelsSlot());
    window.reelsSlot()->box()->addWidget(reels);
    m_monitors->setReels([reels] { return reels && reels->hasKeys(); }, [reels] { return reels && reels->isVisible(); });
}
