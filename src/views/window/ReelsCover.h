#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class Slot;

// The reels cover the whole window, the top bar included, and keep the keys while they show:
// what lies under them takes no focus, so neither Tab nor a shortcut reaches a field the user
// can't see. Once they close, the focus is back where it was before they opened.
class ReelsCover final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReelsCover)
public:
    // `reels` is the place of the pager; `under` what it covers.
    ReelsCover(Slot &reels, QList<QWidget *> under, QObject *parent = nullptr);

private:
    void focusMoved(QWidget *from, QWidget *to);
    void follow();

    QPointer<Slot> m_reels;
    QList<QPointer<QWidget>> m_under;
    QPointer<QWidget> m_before;
};
