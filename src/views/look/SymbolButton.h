#pragma once

#include <QAbstractButton>

// A round button showing one pictogram, for the dark viewers: a faint disc that brightens
// under the mouse. It never takes the keyboard focus, so arrow keys stay with its window.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Symbol { chevronLeft, chevronRight, close };

    SymbolButton(Symbol symbol, const QString &toolTip, QWidget *parent = nullptr);

    [[nodiscard]] Symbol symbol() const { return m_symbol; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Symbol m_symbol;
    bool m_hovered = false;
};
