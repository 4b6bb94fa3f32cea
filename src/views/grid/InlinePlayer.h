#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class Hit;
class InlineButtons;
class PlayerWebView;
class SearchModel;

// The one inline player of the application: a result tile or the current reel page plays its
// video through it, and starting one stops the one before, so at most one inline video plays.
class InlinePlayer final
{
public:
    static InlinePlayer &shared();

    // Stops the held player, makes a new one (sound on, wheel passed to the scroll area
    // around it) under `parent`, plays `hit` from its start and holds it.
    PlayerWebView *start(Hit *hit, QWidget *parent);
    // A view lets its player go: it stops, and the shared one is cleared when it is that one.
    void dismantle(PlayerWebView *player);
    [[nodiscard]] PlayerWebView *player() const;

    // Lets the model ask what plays inline and how far it got, for the viewer to go on there.
    static void connect(SearchModel &model);

private:
    InlinePlayer() = default;
    QPointer<PlayerWebView> m_player;
};

// A web video playing in place over a result's tile, with the tile's expand and stop buttons
// over it. The player is made with the view and stopped when the view goes.
class InlineVideoView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InlineVideoView)
public:
    InlineVideoView(Hit *hit, QWidget *parent);
    ~InlineVideoView() override;

    [[nodiscard]] PlayerWebView *player() const;
    [[nodiscard]] int id() const { return m_id; }
    // The "Loading…" line over the player until it shows something: a page or its media.
    [[nodiscard]] QWidget *loading() const;

Q_SIGNALS:
    void expandClicked();
    void stopClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLoading();
    QPointer<PlayerWebView> m_player;
    InlineButtons *m_buttons;
    QWidget *m_loading;
    int m_id;
};
