#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QWidget;

// Keeps a strip that lies over its parent, outside the parent's layout, at a spot the parent
// names: placed as it shows (before it is drawn), again when it asks for another height (its
// line wrapping onto a second one) and when the parent resizes or lays itself out anew. A view
// that covers the window's notice bar shows the notice through one of these.
class NoticeSpot final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeSpot)
public:
    // How wide a strip over a picture grows at most: a line read at a glance, the picture
    // still seen beside it.
    static constexpr int kWidest = 640;

    // Where the strip goes, in its parent: at the room's top left, as wide as the room, as
    // high as the strip needs at that width.
    using Room = std::function<QRect()>;

    // Makes `strip` a child of `over` and places it; held by the owner of `over` as a member,
    // so that it is gone before the owner's children are.
    NoticeSpot(QWidget *strip, QWidget *over, Room room);
    ~NoticeSpot() override;

    [[nodiscard]] QWidget *strip() const { return m_strip; }
    // Places the strip now: the owner moved what the room is measured from.
    void place();

    // `strip` over the top of `area` (a descendant of `over`), a little in from its edges,
    // centred, no wider than kWidest; none for no strip.
    [[nodiscard]] static std::unique_ptr<NoticeSpot> overTopOf(QWidget *strip, QWidget *over, const QWidget *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_strip;
    QPointer<QWidget> m_over;
    Room m_room;
};
