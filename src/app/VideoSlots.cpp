#include "app/AppDelegate.h"

#include "app/KeyMonitors.h"
#include "saved/Bookmarks.h"
#include "views/look/Slot.h"
#include "views/reels/ReelsView.h"
#include "views/viewers/VideoViewer.h"
#include "views/window/MainWindow.h"

#include <QBoxLayout>
#include <QPointer>

// The video viewer and the reels pager in the places the main window keeps over its content;
// the window shows each while the model asks for it, and each is made the first time it
// shows. The wheel moves the reels only while the pager shows.
void AppDelegate::fillVideoSlots(MainWindow &window)
{
    window.videoViewerSlot()->setFiller(
        [this](Slot &slot) { slot.box()->addWidget(new VideoViewer(m_model, &slot)); });
    QPointer<Slot> place = window.reelsSlot();
    place->setFiller([this](Slot &slot) { slot.box()->addWidget(new ReelsView(m_model, Bookmarks::shared(), &slot)); });
    // Until the reels first open there is no pager, and no keys of its.
    const auto reels = [place]() -> ReelsView * {
        return place ? place->findChild<ReelsView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    };
    m_monitors->setReels([reels] {
        ReelsView *view = reels();
        return view && view->isVisible();
    });
}
