/*
 * Plays videos in place, one at a time. A view starts its player through the shared InlinePlayer,
 * which stops the current one first, and hands it back when the view is destroyed. The search
 * model gets a callback that tells which hit is playing and where.
 */
#include "views/InlinePlayer.h"

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "video/PlayerWebView.h"
#include "views/InlineButtons.h"


InlinePlayer &InlinePlayer::shared()
{
    static InlinePlayer one;
    return one;
}

PlayerWebView *InlinePlayer::start(Hit *hit, QWidget *parent)
{
    // The earlier player is only stopped; its widget stays with the view it was created in.
    if (m_player)
        m_player->stop();
    auto *player = new PlayerWebView(false, parent);
    player->setPassesScroll(true);
    player->play(hit, 0);
    m_player = player;
    return player;
}

PlayerWebView *InlinePlayer::player() const
{
    return m_player;
}

void InlinePlayer::dismantle(PlayerWebView *player)
{
    if (!player)
        return;
    player->stop();
    // A newer view may have started its own player before this one is dismantled; that one must
    // stay current.
    if (m_player == player)
        m_player = nullptr;
}

void InlinePlayer::connect(SearchModel &model)
{
    model.setInlineSource([]() -> std::optional<SearchModel::InlinePlayback> {
        // Looked up at each call, so the answer follows whichever player is current then.
        PlayerWebView *player = shared().player();
        if (!player || !player->hit())
            return std::nullopt;
        return SearchModel::InlinePlayback{player->hit()->id(), player->position()};
    });
}

InlineVideoView::InlineVideoView(Hit *hit, QWidget *parent)
    : QWidget(parent)
    , m_buttons(new InlineButtons(this, InlineButtons::Over::drawing))
    , m_id(hit ? hit->id() : 0)
{
    m_player = InlinePlayer::shared().start(hit, this);
    connect(m_buttons, &InlineButtons::expandClicked, this, &InlineVideoView::expandClicked);
    connect(m_buttons, &InlineButtons::stopClicked, this, &InlineVideoView::stopClicked);
    m_buttons->place();
}

InlineVideoView::~InlineVideoView()
{
    InlinePlayer::shared().dismantle(m_player);
}

PlayerWebView *InlineVideoView::player() const
{
    return m_player;
}

void InlineVideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_player)
        m_player->setGeometry(rect());
    m_buttons->place();
}
