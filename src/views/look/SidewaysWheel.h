#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QScrollBar;
class QWidget;

// Turns a plain wheel turn over a strip that scrolls only sideways (a row of chips or buttons
// with both scroll bars hidden) into sideways scrolling: a mouse wheel turns only up and down,
// and the area would give the turn to its vertical bar, which has nowhere to go. A sideways
// turn (a touchpad's) scrolls the same way. Use: SidewaysWheel::install(strip).
class SidewaysWheel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidewaysWheel)
public:
    // Watches the area's viewport for as long as the area lives.
    static void install(QScrollArea *area);
    // Makes the area such a strip of `row`: the row fills the area's height and scrolls
    // sideways with the wheel, without a frame or scroll bars.
    static void strip(QScrollArea *area, QWidget *row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SidewaysWheel(QScrollArea *area);

    // Kept from the start, so that an event never has to ask the area for them.
    const QObject *m_viewport;
    QPointer<QScrollBar> m_bar;
};
