#include "app/AppDelegate.h"

#include "app/KeyMonitors.h"
#include "saved/Bookmarks.h"
#include "views/bars/NoticeBar.h"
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
    window.videoViewerSlot()->setFiller([this](Slot &slot) {
        auto *viewer = new VideoViewer(m_model, &slot);
        // The viewer covers the window's notice bar too.
        viewer->setNotice(new NoticeBar(m_model, viewer));
        slot.box()->addWidget(viewer);
    });
    QPointer<Slot> place = window.reelsSlot();
    place->setFiller([this](Slot &slot) {
        auto *reels = new ReelsView(m_model, Bookmarks::shared(), &slot);
        // The pager covers the window's notice bar: it shows one of its own, the same.
        reels->setNotice(new NoticeBar(m_model, reels));
        slot.box()->addWidget(reels);
    });
    // Until the reels first open there is no pager, and no keys of its.
    const auto reels = [place]() -> ReelsView * {
        return place ? place->findChild<ReelsView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    };
    m_monitors->setReels([reels] {
        ReelsView *view = reels();
        return view && view->isVisible();
    });
}
