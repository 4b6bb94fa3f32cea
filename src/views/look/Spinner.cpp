/*
 * Draws a turning arc over a faint ring. A timer advances the angle and asks for a repaint; the
 * show and hide events start and stop it, so a hidden spinner costs no ticks.
 */
#include "views/look/Spinner.h"

#include "views/look/Brand.h"

#include <QPainter>

namespace {
constexpr int kFrameMs = 16;
constexpr int kStepDegrees = 8;
} // namespace

Spinner::Spinner(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 45 steps of 8 degrees make a turn, about 720 ms at 16 ms each; the remainder keeps the
        // angle below 360.
        m_angle = (m_angle + kStepDegrees) % 360;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return {m_side, m_side};
}

void Spinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = std::max(1.6, m_side / 8.0);
    // The pen straddles the outline, so the inset keeps the stroke inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(width, width, -width, -width);
    QColor track = Brand::Look::text();
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(ring);
    QPen arc(Brand::Look::text(), width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}
