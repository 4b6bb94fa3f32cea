#pragma once

#include <QPointer>
#include <QWidget>

class Hit;

// A video playing over its result's tile: the web player, or the local one for a file of this
// machine, each with the tile's expand and stop buttons, in a frame of its own over the grid's
// viewport. A player is a widget, drawn over whatever the viewport paints, the pinned section
// headers included; the frame shows only the part of it below a given edge, as the tile's own
// picture scrolls under its header.
class InlineFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InlineFrame)
public:
    InlineFrame(Hit *hit, QWidget *viewport);

    [[nodiscard]] int id() const { return m_id; }
    // The player with its buttons: an InlineVideoView or a LocalVideoView.
    [[nodiscard]] QWidget *video() const { return m_video; }
    // Lays the player over `area` of the viewport and leaves out what lies above `top`.
    void place(const QRect &area, int top);
    // Stops the player now; the frame goes once the event under way (maybe a click on it) is over.
    void dismiss();

Q_SIGNALS:
    void expandClicked();
    void stopClicked();

private:
    QPointer<QWidget> m_video;
    int m_id;
};
