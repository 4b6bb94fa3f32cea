#include "views/look/NoticeSpot.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

NoticeSpot::NoticeSpot(QWidget *strip, QWidget *over, Room room)
    : m_strip(strip)
    , m_over(over)
    , m_room(std::move(room))
{
    strip->setParent(over);
    strip->installEventFilter(this);
    // A child's wish for another size and the parent's own new size both come to the parent.
    over->installEventFilter(this);
    place();
}

NoticeSpot::~NoticeSpot()
{
    // The strip and the parent outlive this by a few events: none of them may place the strip
    // by a room measured from the owner's parts that are going.
    if (m_strip)
        m_strip->removeEventFilter(this);
    if (m_over)
        m_over->removeEventFilter(this);
}

void NoticeSpot::place()
{
    if (!m_strip || !m_over)
        return;
    const QRect room = m_room();
    const int wide = std::max(room.width(), 0);
    const int high = m_strip->hasHeightForWidth() ? m_strip->heightForWidth(wide) : m_strip->sizeHint().height();
    m_strip->setGeometry(room.left(), room.top(), wide, high);
    m_strip->raise();
}

std::unique_ptr<NoticeSpot> NoticeSpot::overTopOf(QWidget *strip, QWidget *over, const QWidget *area)
{
    if (!strip)
        return nullptr;
    constexpr int kInset = 10;
    return std::make_unique<NoticeSpot>(strip, over, [over, area] {
        const QRect inner = QRect(area->mapTo(over, QPoint()), area->size()).adjusted(kInset, kInset, -kInset, -kInset);
        const int wide = std::min(inner.width(), kWidest);
        return QRect(inner.left() + (inner.width() - wide) / 2, inner.top(), wide, 0);
    });
}

bool NoticeSpot::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_strip && type == QEvent::Show) ||
        (watched == m_over && (type == QEvent::Resize || type == QEvent::LayoutRequest)))
        place();
    return QObject::eventFilter(watched, event);
}
