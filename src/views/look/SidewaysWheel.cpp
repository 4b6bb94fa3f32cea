#include "views/look/SidewaysWheel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

SidewaysWheel::SidewaysWheel(QScrollArea *area)
    : QObject(area)
    , m_viewport(area->viewport())
    , m_bar(area->horizontalScrollBar())
{
    area->viewport()->installEventFilter(this);
}

void SidewaysWheel::install(QScrollArea *area)
{
    new SidewaysWheel(area);
}

void SidewaysWheel::strip(QScrollArea *area, QWidget *row)
{
    area->setWidget(row);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    install(area);
}

bool SidewaysWheel::eventFilter(QObject *watched, QEvent *event)
{
    // The area is never asked for anything here: as it is destroyed its viewport's last events
    // still come this way, after the area's own destructor has run.
    if (watched != m_viewport || event->type() != QEvent::Wheel || !m_bar)
        return QObject::eventFilter(watched, event);
    // The larger of the two turns decides; a notch (120) moves the strip 60 pixels.
    const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    m_bar->setValue(m_bar->value() - step / 2);
    return true;
}
