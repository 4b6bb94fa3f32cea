#include "views/grid/InlineButtons.h"

#include "views/grid/ResultTile.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The buttons as the tile places them over an area whose top right is the widget's.
ResultTile::PlayerButtons shown(const QWidget &widget)
{
    const QRectF area(QPointF(widget.width() + 6 - 1000, -6), QSizeF(1000, 1000));
    return ResultTile::playerButtons(area);
}

} // namespace

InlineButtons::InlineButtons(QWidget *owner, Over over)
    : QWidget(owner)
    , m_over(over)
{
    setCursor(Qt::PointingHandCursor);
    if (over == Over::window) {
        // Only this widget gets a window: a scroll area whose viewport had one would scroll
        // it by moving windows about.
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
    } else {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    owner->installEventFilter(this);
    place();
}

void InlineButtons::place()
{
    const QWidget *owner = parentWidget();
    const ResultTile::PlayerButtons buttons = ResultTile::playerButtons(QRectF(owner->rect()));
    setGeometry(buttons.both.toAlignedRect().adjusted(0, 0, 1, 1));
    raise();
}

bool InlineButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

void InlineButtons::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_over == Over::window)
        painter.fillRect(rect(), Qt::black);
    ResultTile::paintPlayerButtons(painter, shown(*this));
}

// A click on the buttons ends here: passed on, the press and the moves would reach the grid
// under them as a press on the tile, and a move of a few points would drag the tile away.
void InlineButtons::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void InlineButtons::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void InlineButtons::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void InlineButtons::mouseReleaseEvent(QMouseEvent *event)
{
    const ResultTile::PlayerButtons buttons = shown(*this);
    if (buttons.expand.contains(event->position()))
        emit expandClicked();
    else if (buttons.stop.contains(event->position()))
        emit stopClicked();
}

bool InlineButtons::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const ResultTile::PlayerButtons buttons = shown(*this);
        if (buttons.expand.contains(help->pos()))
            QToolTip::showText(help->globalPos(), ResultTile::kExpandHelp, this);
        else if (buttons.stop.contains(help->pos()))
            QToolTip::showText(help->globalPos(), ResultTile::kStopHelp, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
