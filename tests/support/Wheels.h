#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace test {

// A turn of a mouse wheel at `at` in `receiver`, handed to it. `angle` is in eighths of a
// degree: (0, -120) is one notch down.
inline void turnWheel(QWidget *receiver, QPoint at, QPoint angle)
{
    QWheelEvent event(QPointF(at), receiver->mapToGlobal(QPointF(at)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &event);
}

} // namespace test
