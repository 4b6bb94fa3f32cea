/*
 * Shows a layout widget only while it is allowed and has a child widget. Rule changes and child
 * events both end in follow(), which acts and signals only when the state really changes.
 */
#include "views/Slot.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QTimer>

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
    return !findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

void Slot::setAllowed(bool allowed)
{
    m_allowed = allowed;
    follow();
}

void Slot::follow()
{
    const bool shown = m_allowed && filled();
    // isHidden() tells the slot's own state; isVisible() would also be false under a hidden
    // parent.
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
