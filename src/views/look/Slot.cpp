#include "views/look/Slot.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QTimer>

#include <utility>

Slot::Slot(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_box(new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this))
{
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    setVisible(false);
}

bool Slot::filled() const
{
    return m_filler || !findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

void Slot::setFiller(std::function<void(Slot &)> filler)
{
    m_filler = std::move(filler);
    follow();
}

void Slot::fill()
{
    // Taken first: a filler that asks for its own slot doesn't run twice.
    if (const std::function<void(Slot &)> filler = std::exchange(m_filler, nullptr))
        filler(*this);
}

void Slot::setAllowed(bool allowed)
{
    m_allowed = allowed;
    follow();
}

void Slot::follow()
{
    const bool shown = m_allowed && filled();
    if (shown)
        fill();
    if (shown == !isHidden())
        return;
    setVisible(shown);
    emit changed();
}

void Slot::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A child that is being added is not finished yet; look once it is.
    if (event->added() || event->removed())
        QTimer::singleShot(0, this, [this] { follow(); });
}
