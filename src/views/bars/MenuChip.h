#pragma once

#include <QWidget>

class Chip;
class QMenu;

// A chip of the filter row that opens a menu whose items follow the model: the base of the
// menus that make their items again each time what they show changes.
class MenuChip : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuChip)
public:
    explicit MenuChip(QWidget *parent = nullptr);

    [[nodiscard]] Chip *chip() const { return m_chip; }
    [[nodiscard]] QMenu *menu() const { return m_menu; }

protected:
    // Takes the old items out. One may be the item being chosen, so they go once that is over.
    void clearItems();

private:
    Chip *m_chip;
    QMenu *m_menu;
};
