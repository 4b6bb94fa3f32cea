/*
 * Measures and draws text whose digits all advance by the same width. lay() is the one place that
 * spaces and wraps, and the size hints based on the text, heightForWidth() and paintEvent() all go
 * through it, so the space asked for matches what is drawn. The layouts are temporary and built
 * anew on each call, so no cached layout can go stale when the text or font changes.
 */
#include "views/engines/TabularLabel.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TabularLabel::TabularLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // paintEvent() draws text() as it stands, so markup would show up as characters.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Pads each narrow digit by letter spacing up to the widest digit of its own set. If the widest is
// 8 px and "1" is 5 px, "1" gets 3 px after it and also advances by 8. Any negative width means
// one line.
double TabularLabel::lay(QTextLayout &layout, const QString &text, const QFont &font, double width, Qt::LayoutDirection direction)
{
    const QFontMetricsF metrics(font);
    // The widest digit of each set of digits met (Latin, Arabic-Indic, …), by its zero.
    QHash<char16_t, double> widest;
    // Decimal digits sit in runs of ten from their zero, so the zero identifies the set, and each
    // set is measured once per call.
    const auto widestOf = [&](char16_t zero) {
        auto found = widest.constFind(zero);
        if (found != widest.constEnd())
            return *found;
        double most = 0;
        for (char16_t digit = zero; digit < zero + 10; ++digit)
            most = std::max(most, metrics.horizontalAdvance(QChar(digit)));
        widest.insert(zero, most);
        return most;
    };
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int value = c.digitValue();
        // The category test leaves out signs such as "²", which don't belong to a run of ten.
        if (value < 0 || c.category() != QChar::Number_DecimalDigit)
            continue;
        // Every digit, the widest too, is shaped on its own without kerning: a pair such as
        // "0." would otherwise move closer than "1." does.
        const double extra = std::max(0.0, widestOf(char16_t(c.unicode() - value)) - metrics.horizontalAdvance(c));
        QTextCharFormat format;
        format.setFontKerning(false);
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(extra);
        ranges.append({int(i), 1, format});
    }
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    // Lines start at their left; the label places them for its alignment.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WordWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // An unwrapped line gets a width so large that it has no practical limit.
        line.setLineWidth(width < 0 ? 1e6 : width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

double TabularLabel::advance(const QString &text, const QFont &font)
{
    QTextLayout layout;
    lay(layout, text, font, -1, Qt::LeftToRight);
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

void TabularLabel::paint(QPainter &painter, QPointF origin, const QString &text)
{
    QTextLayout layout;
    lay(layout, text, painter.font(), -1, Qt::LeftToRight);
    layout.draw(&painter, origin);
}

// The text's width is rounded up so that it still fits on one line. With side margins of 4 and an
// advance of 100.2, the width is 101 and heightForWidth(109) lays out at 101 again. The vertical
// margins are taken off because grownBy() adds them back.
QSize TabularLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(advance(text(), font())));
    return QSize(width, heightForWidth(width + margins.left() + margins.right()) - margins.top() - margins.bottom())
        .grownBy(margins);
}

QSize TabularLabel::minimumSizeHint() const
{
    // Wraps down to its longest word; the height then follows the width.
    return QSize(QFontMetrics(font()).averageCharWidth() * 4, QFontMetrics(font()).height());
}

int TabularLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    const double height =
        lay(layout, text(), font(), wordWrap() ? std::max(1, width - margins.left() - margins.right()) : -1, layoutDirection());
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

void TabularLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = contentsRect();
    QTextLayout layout;
    lay(layout, text(), font(), wordWrap() ? area.width() : -1, layoutDirection());
    painter.setPen(palette().color(foregroundRole()));
    // Resolves the alignment for the reading direction, so only real left, right and centre remain
    // below.
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        // With 200 px of room and a line of 140, 60 are free: a right-aligned line starts at 60, a
        // centred one at 30.
        const double free = area.width() - line.naturalTextWidth();
        double x = 0;
        if (aligned & Qt::AlignRight)
            x = free;
        else if (aligned & Qt::AlignHCenter)
            x = free / 2;
        // Only x is corrected, as lay() has already stacked the lines downwards. Vertical
        // alignment plays no part: the first line starts at the top.
        line.draw(&painter, area.topLeft() + QPointF(x - line.x(), 0));
    }
}
