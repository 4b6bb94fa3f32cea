#pragma once

#include <QWidget>


// The "Open it big…" and "Stop" buttons of a video playing inside its tile, drawn as the
// tile draws them. It lies over its owner's top-right corner and follows the owner's size.
// Over a player that draws into a window of its own (the local player) it needs a window of
// its own too, above it, filled with black round the buttons: such a window can't be seen
// through.
class InlineButtons final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InlineButtons)
public:
    enum class Over { drawing, window };
    InlineButtons(QWidget *owner, Over over);

    // Takes the place of the buttons over the owner's top-right corner.
    void place();

Q_SIGNALS:
    void expandClicked();
    void stopClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    Over m_over;
};
