#pragma once

#include <QWidget>

class Chip;
class FoundByList;
class QMenu;
class QWidgetAction;
class SearchModel;

// The engine chooser's chip in the filter row: "Found by: all", "Found by: 29 of 30", … lit
// while any listed engine is off. Pressing it opens the list of engines under it, and pressing
// it again (or anywhere else) closes it. A search of this machine shows the local index's chip
// in its place, so the button steps aside then.
class FoundByButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FoundByButton)
public:
    static constexpr const char *kAll = "Found by: all";

    explicit FoundByButton(SearchModel &model, QWidget *parent = nullptr);

    [[nodiscard]] Chip *chip() const { return m_chip; }
    // The list is made when first wanted (the popover opening, or asked for here): its rows
    // are dozens of widgets that starting the window doesn't need.
    [[nodiscard]] FoundByList *list() const;
    [[nodiscard]] QMenu *popover() const { return m_popover; }
    [[nodiscard]] bool open() const;
    void setOpen(bool open);

private:
    void follow();
    // The height the open list may take below the chip.
    [[nodiscard]] int room() const;
    // Fits the menu to the list's new height, now if it is open, else when it opens.
    void refit();

    SearchModel &m_model;
    Chip *m_chip;
    QMenu *m_popover;
    mutable FoundByList *m_list = nullptr;
    mutable QWidgetAction *m_holder = nullptr;
};
