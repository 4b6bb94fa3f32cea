#include "views/look/SidewaysWheel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

SidewaysWheel::SidewaysWheel(QScrollArea *area)
    : QObject(area)
    , m_area(area)
{
    area->viewport()->installEventFilter(this);
}

void SidewaysWheel::install(QScrollArea *area)
{
    new SidewaysWheel(area);
}

bool SidewaysWheel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area->viewport() || event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    // The larger of the two turns decides; a notch (120) moves the strip 60 pixels.
    const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = m_area->horizontalScrollBar();
    bar->setValue(bar->value() - step / 2);
    return true;
}
