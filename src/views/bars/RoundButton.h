#pragma once

#include "views/look/Brand.h"

#include <QAbstractButton>
#include <QString>

// The round symbol buttons of the top bar: a symbol on a panel-coloured circle with a hairline
// rim, 34 × 34. A green dot can sit at the symbol's top-right corner (the signed-in mark).
class RoundButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundButton)
public:
    static constexpr int kSide = 34;
    static constexpr int kSymbol = 16;
    static constexpr int kDot = 8;

    RoundButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);

    [[nodiscard]] const QString &symbolName() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    [[nodiscard]] bool dot() const { return m_dot; }
    void setDot(bool shown);

    [[nodiscard]] QSize sizeHint() const override;

    // The colour the symbol is drawn in, on a live button or a disabled one.
    [[nodiscard]] static QColor ink(bool live);
    // The symbols a button with this symbol draws, live and disabled.
    [[nodiscard]] static QList<Brand::Symbol> symbolsShown(const QString &symbol);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    bool m_dot = false;
    bool m_hovered = false;
};
