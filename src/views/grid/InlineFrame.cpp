/*
 * Lays a playing video over its tile and clips it at an edge. The hit's address decides between
 * the local and the web player, and the button signals of either leave through the frame's own
 * two, so the owner needn't know which one plays.
 */
#include "views/grid/InlineFrame.h"

#include "runtime/Hit.h"
#include "views/grid/InlineButtons.h"
#include "views/grid/InlinePlayer.h"
#include "views/look/LocalVideoView.h"

#include <algorithm>

InlineFrame::InlineFrame(Hit *hit, QWidget *viewport)
    : QWidget(viewport)
    , m_id(hit->id())
{
    if (hit->full.startsWith(u"file://")) {
        auto *local = new LocalVideoView(QUrl(hit->full), this);
        // The local player draws into a window of its own, so its buttons need one too.
        auto *buttons = new InlineButtons(local, InlineButtons::Over::window);
        connect(buttons, &InlineButtons::expandClicked, this, &InlineFrame::expandClicked);
        connect(buttons, &InlineButtons::stopClicked, this, &InlineFrame::stopClicked);
        m_video = local;
    } else {
        auto *web = new InlineVideoView(hit, this);
        connect(web, &InlineVideoView::expandClicked, this, &InlineFrame::expandClicked);
        connect(web, &InlineVideoView::stopClicked, this, &InlineFrame::stopClicked);
        m_video = web;
    }
}

void InlineFrame::place(const QRect &area, int top)
{
    // The frame is cut and the player inside is shifted up, never shrunk. For an area from y 100,
    // 200 high, and an edge at 150, the frame lies at 150 and is 150 high, with the player at -50
    // and still 200 high. An edge below the area gives height 0.
    top = std::max(top, area.top());
    setGeometry(area.left(), top, area.width(), std::max(0, area.bottom() + 1 - top));
    m_video->setGeometry(0, area.top() - top, area.width(), area.height());
    m_video->show();
    show();
}

void InlineFrame::dismiss()
{
    // Only the web player is registered with InlinePlayer; for a local one the cast gives null and
    // this step is skipped.
    if (auto *web = qobject_cast<InlineVideoView *>(m_video.data()))
        InlinePlayer::shared().dismantle(web->player());
    hide();
    deleteLater();
}
