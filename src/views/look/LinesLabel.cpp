#include "views/look/LinesLabel.h"

#include "views/look/PlainText.h"

#include <QEvent>
#include <QTextLayout>

#include <algorithm>

LinesLabel::LinesLabel(int lines, QWidget *parent)
    : QLabel(parent)
    , m_lines(std::max(lines, 1))
{
    setTextFormat(Qt::PlainText);
    // The lines are broken here, never by the label: its own wrapping knows no limit.
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LinesLabel::setFullText(const QString &text)
{
    m_full = text;
    updateGeometry();
    fit();
}

LinesLabel::Laid LinesLabel::laidOut(const QString &text, const QFont &font, int width, int lines)
{
    const QString words = text.simplified();
    if (words.isEmpty())
        return {};
    if (width <= 0)
        return {{words}, false};
    QTextLayout layout(words, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Laid laid;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (int(laid.lines.size()) == lines - 1) {
            // The last line takes all that is left, with an ellipsis when it doesn't fit.
            const QString rest = words.mid(line.textStart());
            const QString shown = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            laid.lines << shown;
            laid.elided = shown != rest;
            break;
        }
        laid.lines << words.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return laid;
}

int LinesLabel::room(int width) const
{
    const QMargins margins = contentsMargins();
    return width - margins.left() - margins.right() - 2 * margin();
}

int LinesLabel::heightOf(int lines) const
{
    const QMargins margins = contentsMargins();
    // A selectable label draws its lines a little apart: a line's spacing each, and a pixel to spare.
    return std::max(lines, 1) * fontMetrics().lineSpacing() + 2 + margins.top() + margins.bottom() + 2 * margin();
}

int LinesLabel::heightForWidth(int width) const
{
    return heightOf(int(laidOut(m_full, font(), room(width), m_lines).lines.size()));
}

QSize LinesLabel::sizeHint() const
{
    // As wide as the text on one line; the layout gives what it has and the height follows.
    const QMargins margins = contentsMargins();
    const int wide = fontMetrics().horizontalAdvance(m_full) + margins.left() + margins.right() + 2 * margin() + 1;
    return {wide, heightForWidth(wide)};
}

QSize LinesLabel::minimumSizeHint() const
{
    // Squeezed to an ellipsis, never holding its window wide.
    const QMargins margins = contentsMargins();
    const int narrow = fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right() + 2 * margin();
    return {narrow, heightOf(1)};
}

void LinesLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void LinesLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        fit();
    }
}

void LinesLabel::fit()
{
    // Whole until the label is first given a size.
    const Laid laid = testAttribute(Qt::WA_Resized) ? laidOut(m_full, font(), room(width()), m_lines) : Laid{{m_full}, false};
    const QString shown = laid.lines.join(u'\n');
    if (shown != text())
        setText(shown);
    m_elided = laid.elided;
    setToolTip(m_elided ? PlainText::help(m_full) : QString());
}
