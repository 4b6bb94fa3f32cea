/*
 * Paints the sidebar's row pieces by hand: a button with a symbol and a one-line title, and a
 * plain ground for other widgets. Both keep a lit flag, ask for a repaint when it changes, and
 * draw their highlight through paintLit, so the tint and its rounded corners look the same on
 * either.
 */
#include "views/folders/FolderRows.h"

#include "views/look/Brand.h"

#include <QPainter>
#include <QPainterPath>

namespace FolderRows {
QColor accent()
{
    return Brand::palette().color(QPalette::Highlight);
}

QColor litColour()
{
    QColor colour = accent();
    colour.setAlphaF(float(kLitOpacity));
    return colour;
}
} // namespace FolderRows

namespace {
constexpr int kPadH = 10;
constexpr int kPadV = 4;
constexpr int kGap = 7;
constexpr int kFontPixels = 13;

// The painter here ends with the function, so RowButton::paintEvent can open its own afterwards; a
// widget takes one active painter at a time.
void paintLit(QWidget *widget, bool lit)
{
    if (!lit)
        return;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), FolderRows::kRadius, FolderRows::kRadius);
    painter.fillPath(shape, FolderRows::litColour());
}
} // namespace

RowButton::RowButton(const QString &symbol, const QString &title, Qt::TextElideMode elide, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_elide(elide)
{
    setText(title);
    setFont(Brand::font(kFontPixels));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowButton::setLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void RowButton::setFaint(bool faint)
{
    m_faint = faint;
    update();
}

QSize RowButton::sizeHint() const
{
    // Everything but the title takes 10 + 15 + 7 + 10 = 42 pixels.
    return {kPadH * 2 + FolderRows::kSymbol + kGap + fontMetrics().horizontalAdvance(text()),
            std::max(FolderRows::kSymbol, fontMetrics().height()) + kPadV * 2};
}

QSize RowButton::minimumSizeHint() const
{
    // Room for the ellipsis is enough, so a long title is shortened instead of forcing the sidebar
    // wider.
    return {kPadH * 2 + FolderRows::kSymbol + kGap + fontMetrics().horizontalAdvance(QStringLiteral("…")), sizeHint().height()};
}

void RowButton::paintEvent(QPaintEvent *)
{
    paintLit(this, m_lit);
    QPainter painter(this);
    const int middle = height() / 2;
    const QPixmap symbol = Brand::symbol(m_symbol, FolderRows::accent(), FolderRows::kSymbol, devicePixelRatioF());
    painter.drawPixmap(kPadH, middle - FolderRows::kSymbol / 2, symbol);
    const int left = kPadH + FolderRows::kSymbol + kGap;
    // The title starts at 10 + 15 + 7 = 32. A row 40 wide would leave 40 - 32 - 10 = -2, hence the
    // floor of 0.
    const QRect textArea(left, 0, std::max(0, width() - left - kPadH), height());
    painter.setPen(m_faint ? Brand::Look::secondary() : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), m_elide, textArea.width()));
}

TintedRow::TintedRow(QWidget *parent) : QWidget(parent)
{
}

void TintedRow::setLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void TintedRow::paintEvent(QPaintEvent *)
{
    paintLit(this, m_lit);
}
