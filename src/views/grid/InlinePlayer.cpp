/*
 * Keeps web videos in tiles down to one at a time and wraps each in a view with its buttons and a
 * loading line. A view starts its player through the shared InlinePlayer and hands it back there
 * when destroyed; the widget parent owns the player, the shared object merely watches it. The
 * model reads the playing hit and position through the source set in connect.
 */
#include "views/grid/InlinePlayer.h"

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "video/PlayerWebView.h"
#include "views/grid/InlineButtons.h"
#include "views/look/Brand.h"
#include "views/look/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>

InlinePlayer &InlinePlayer::shared()
{
    static InlinePlayer one;
    return one;
}

PlayerWebView *InlinePlayer::start(Hit *hit, QWidget *parent)
{
    // The old player is only stopped here; deleting it is left to the view it belongs to.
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
    // A view may go after another has started. If B replaced A, dismantling A stops A again but
    // leaves B held.
    if (m_player == player)
        m_player = nullptr;
}

void InlinePlayer::connect(SearchModel &model)
{
    model.setInlineSource([]() -> std::optional<SearchModel::InlinePlayback> {
        PlayerWebView *player = shared().player();
        // The guarded pointer is null once the player has been deleted, so the model gets no
        // playback then.
        if (!player || !player->hit())
            return std::nullopt;
        return SearchModel::InlinePlayback{player->hit()->id(), player->position()};
    });
}

InlineVideoView::InlineVideoView(Hit *hit, QWidget *parent)
    : QWidget(parent)
    , m_buttons(new InlineButtons(this, InlineButtons::Over::drawing))
    , m_loading(new QWidget(this))
    , m_id(hit ? hit->id() : 0)
{
    // Gathering a video's sources can take many seconds, offline up to the requests'
    // time-out: until the player shows a page or its media, the tile says it is loading.
    m_loading->setObjectName(QStringLiteral("loading"));
    // Clicks on the loading line go through to what lies beneath it.
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(m_loading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Spinner(14, m_loading));
    auto *words = new QLabel(QStringLiteral("Loading…"), m_loading);
    words->setFont(Brand::font(12));
    words->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Brand::Look::secondary().name()));
    row->addWidget(words);
    m_player = InlinePlayer::shared().start(hit, this);
    if (m_player) {
        // loadFinished also comes after a failed load, so an error page isn't left covered by the
        // loading line.
        connect(m_player, &QWebEngineView::loadFinished, m_loading, &QWidget::hide);
        connect(m_player, &PlayerWebView::reported, m_loading, &QWidget::hide);
    }
    // The player was made last and so lies on top of its siblings. Raising the loading line first
    // and then placing the buttons, which raises them too, gives the order player, line, buttons.
    m_loading->raise();
    connect(m_buttons, &InlineButtons::expandClicked, this, &InlineVideoView::expandClicked);
    connect(m_buttons, &InlineButtons::stopClicked, this, &InlineVideoView::stopClicked);
    m_buttons->place();
}

QWidget *InlineVideoView::loading() const
{
    return m_loading;
}

void InlineVideoView::placeLoading()
{
    const QSize size = m_loading->sizeHint();
    m_loading->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

InlineVideoView::~InlineVideoView()
{
    // This runs before the base class deletes the children, so the player still exists and can be
    // stopped. After InlineFrame::dismiss it is a second, repeated call.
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
    placeLoading();
    m_buttons->place();
}
