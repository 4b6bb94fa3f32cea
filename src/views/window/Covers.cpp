#include "views/window/Covers.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace {
bool inside(const QWidget *outer, const QWidget *widget)
{
    return outer && widget && (widget == outer || outer->isAncestorOf(widget));
}

bool takesFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}
} // namespace

Covers::Covers(QList<QWidget *> under, QList<QWidget *> covers, QObject *parent)
    : QObject(parent)
{
    for (QWidget *each : under)
        m_under << each;
    for (QWidget *each : covers) {
        m_covers << each;
        each->installEventFilter(this);
    }
    m_focus.resize(m_covers.size() + 1);
    connect(qApp, &QApplication::focusChanged, this, &Covers::focusMoved);
    follow();
}

bool Covers::eventFilter(QObject *watched, QEvent *event)
{
    // A cover shown or hidden by itself, whatever its parent's state.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        follow();
    return QObject::eventFilter(watched, event);
}

int Covers::layerOf(const QWidget *widget) const
{
    for (qsizetype n = m_covers.size(); n > 0; --n) {
        if (inside(m_covers[n - 1], widget))
            return int(n);
    }
    for (const QPointer<QWidget> &each : m_under) {
        if (inside(each, widget))
            return 0;
    }
    return kNowhere;
}

int Covers::shownTop() const
{
    for (qsizetype n = m_covers.size(); n > 0; --n) {
        if (m_covers[n - 1] && !m_covers[n - 1]->isHidden())
            return int(n);
    }
    return 0;
}

QWidget *Covers::focusFor(int layer) const
{
    // It had the focus, however it took it (the grid takes it only by a click).
    if (QWidget *before = m_focus.value(layer); before && before->isVisible() && before->isEnabled() && layerOf(before) == layer)
        return before;
    QWidget *cover = layer > 0 ? m_covers.value(layer - 1) : nullptr;
    if (!cover)
        return nullptr;
    if (takesFocus(cover))
        return cover;
    // A place that holds its view (the video viewer's, the reels'): the first one in it.
    for (QWidget *child : cover->findChildren<QWidget *>()) {
        if (takesFocus(child))
            return child;
    }
    return cover;
}

void Covers::focusMoved(QWidget *from, QWidget *to)
{
    if (m_following)
        return;
    if (to) {
        if (const int layer = layerOf(to); layer != kNowhere)
            m_focus[layer] = to;
        return;
    }
    // Let go inside the window, not lost to another window: that layer had nothing with it.
    if (from && from->window() == QApplication::activeWindow()) {
        if (const int layer = layerOf(from); layer != kNowhere)
            m_focus[layer] = nullptr;
    }
}

void Covers::follow()
{
    const int top = shownTop();
    m_following = true;
    for (const QPointer<QWidget> &each : std::as_const(m_under)) {
        if (each)
            each->setEnabled(top == 0);
    }
    for (qsizetype n = 1; n <= m_covers.size(); ++n) {
        if (m_covers[n - 1])
            m_covers[n - 1]->setEnabled(n >= top);
    }
    m_following = false;
    if (std::exchange(m_top, top) == top)
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && layerOf(focus) == top)
        return;
    if (QWidget *target = focusFor(top)) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Nothing under the covers had the focus: what a closed cover still holds lets it go.
    if (focus && layerOf(focus) > 0)
        focus->clearFocus();
}
