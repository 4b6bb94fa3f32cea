#pragma once

#include <QWidget>

class QBoxLayout;

// An empty place in a layout that later views fill: it stays hidden while it holds no widget,
// and while its owner's rule says it shouldn't show, and shows as soon as both allow it.
class Slot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Slot)
public:
    explicit Slot(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    [[nodiscard]] QBoxLayout *box() const { return m_box; }
    [[nodiscard]] bool filled() const;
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
    bool m_allowed = true;
};
