/*
 * Draws a rounded frame just inside the widget's edges; hidden until its owner shows it.
 */
#include "views/window/DropOutline.h"

#include "views/look/Brand.h"

#include <QPainter>

DropOutline::DropOutline(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void DropOutline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = kWidth / 2.0;
    // The pen straddles its path: set 4 + 2 = 6 in, the stroke covers 4 to 8.
    const QRectF frame = QRectF(rect()).adjusted(kInset + half, kInset + half, -kInset - half, -kInset - half);
    painter.setPen(QPen(Brand::red(), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, kRadius, kRadius);
}
