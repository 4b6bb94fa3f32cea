#pragma once

#include "views/look/Brand.h"

#include <QColor>
#include <QString>
#include <QToolButton>

// The capsule look of the filter row's menus and buttons. Unlit: a panel-coloured capsule
// with a hairline; lit (its choice differs from the default): a faint red capsule with a red
// rim. A chip with a menu shows a small chevron after its title, unless told not to, and opens
// the menu on press.
// `filled` makes the solid red capsule with bold text that the Reels button wears.
class Chip final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Chip)
public:
    static constexpr int kPadX = 12;
    static constexpr int kPadY = 6;
    static constexpr int kSymbol = 13;

    explicit Chip(QWidget *parent = nullptr);

    [[nodiscard]] bool lit() const { return m_lit; }
    void setLit(bool lit);
    // A symbol before the title (a name under :/brand/icons), or in its stead when the chip
    // has no title; empty for none.
    void setSymbol(const QString &name);
    // The symbol as a live chip in the default ink draws it.
    [[nodiscard]] static Brand::Symbol symbolShown(const QString &name);
    void setFilled(bool filled);
    // The colour of the title and symbol; white unless set (none goes back to white).
    void setInk(const QColor &ink);
    // Whether a chip with a menu marks it with the chevron; on unless set.
    void setIndicated(bool indicated);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] bool hasIndicator() const;
    [[nodiscard]] int padX() const;

    bool m_lit = false;
    bool m_filled = false;
    bool m_hovered = false;
    bool m_indicated = true;
    QColor m_ink;
    QString m_symbol;
};
