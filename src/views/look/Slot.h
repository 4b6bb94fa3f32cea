#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;

// An empty place in a layout that later views fill: it stays hidden while it holds no widget,
// and while its owner's rule says it shouldn't show, and shows as soon as both allow it.
// A view that isn't needed for the first frame can be left to a filler, which puts it in the
// first time the slot is about to show (or when fill() asks); until then the slot counts as
// filled.
class Slot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Slot)
public:
    explicit Slot(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    [[nodiscard]] QBoxLayout *box() const { return m_box; }
    [[nodiscard]] bool filled() const;
    // Fills the slot at once when it is allowed now, else when it first is.
    void setFiller(std::function<void(Slot &)> filler);
    // Runs the waiting filler, if there is one.
    void fill();
    // The owner's rule; true by default.
    void setAllowed(bool allowed);
    [[nodiscard]] bool allowed() const { return m_allowed; }

signals:
    // The slot was shown or hidden.
    void changed();

protected:
    void childEvent(QChildEvent *event) override;

private:
    void follow();

    QBoxLayout *m_box;
    std::function<void(Slot &)> m_filler;
    bool m_allowed = true;
};
