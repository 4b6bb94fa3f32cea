/*
 * Disables the widgets under the reels while their slot shows, and returns the focus once it
 * hides. The slot's changed signal drives this; the application's focus changes tell, in m_before,
 * where to return.
 */
#include "views/window/ReelsCover.h"

#include "views/look/Slot.h"

#include <QApplication>
#include <QWidget>

#include <utility>

ReelsCover::ReelsCover(Slot &reels, QList<QWidget *> under, QObject *parent)
    : QObject(parent)
    , m_reels(&reels)
{
    for (QWidget *each : under)
        m_under << each;
    connect(qApp, &QApplication::focusChanged, this, &ReelsCover::focusMoved);
    connect(&reels, &Slot::changed, this, &ReelsCover::follow);
    follow();
}

void ReelsCover::focusMoved(QWidget *from, QWidget *to)
{
    // The pager takes the focus as it shows: what had it before gets it back at the close.
    if (m_reels && from && to && m_reels->isAncestorOf(to) && !m_reels->isAncestorOf(from) && from->window() == m_reels->window())
        m_before = from;
}

void ReelsCover::follow()
{
    if (!m_reels)
        return;
    const bool covered = !m_reels->isHidden();
    for (const QPointer<QWidget> &each : std::as_const(m_under)) {
        if (each)
            each->setEnabled(!covered);
    }
    if (covered)
        return;
    // Comes after the enabling above, since a disabled widget takes no focus. The exchange empties
    // m_before, so a later close can't return to an old widget.
    if (QWidget *before = std::exchange(m_before, nullptr); before && before->isVisible() && before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget *focus = QApplication::focusWidget(); focus && m_reels->isAncestorOf(focus))
        focus->clearFocus();
}
