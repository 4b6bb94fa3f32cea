#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// What lies over the window's content (the picture viewer, the video viewer, the reels) covers
// what lies under it, the top bar included, and keeps the keys while it shows: only the highest
// one shown takes the focus, so neither Tab nor a click in reach of the keys gets to a field or
// a viewer the user can't see. Each layer keeps the focus it had: once a cover closes, the one
// now on top has it back (the grid or the search field, as before a viewer opened), or, for a
// cover that never had it, its own first widget that takes it.
class Covers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Covers)
public:
    // `under`: what the covers lie over; `covers`: from the lowest to the highest, as they stack.
    Covers(QList<QWidget *> under, QList<QWidget *> covers, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kNowhere = -1;
    // 0 for what lies under the covers, 1 and up for the covers; kNowhere outside them all.
    [[nodiscard]] int layerOf(const QWidget *widget) const;
    [[nodiscard]] int shownTop() const;
    [[nodiscard]] QWidget *focusFor(int layer) const;
    void focusMoved(QWidget *from, QWidget *to);
    void follow();

    QList<QPointer<QWidget>> m_under;
    QList<QPointer<QWidget>> m_covers;
    // The last widget of each layer that had the focus; none under the covers when the focus
    // was let go there.
    QList<QPointer<QWidget>> m_focus;
    int m_top = 0;
    // Disabling what a cover covers moves the focus out of it: not the user's doing.
    bool m_following = false;
};
