/*
 * Keeps the whole text in m_full and gives QLabel only what fits. fit() makes that choice again
 * after a change of text, size, font or style. Both size hints are measured from m_full, never
 * from the shortened text, so a squeezed label still asks for its full width and can grow back.
 */
#include "views/look/ElidedLabel.h"

#include "views/look/PlainText.h"

#include <QEvent>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    // Needed even though setText() may follow: fit() skips that call when the shown text stays the
    // same.
    updateGeometry();
    fit();
}

QSize ElidedLabel::around(int textWidth) const
{
    const QMargins margins = contentsMargins();
    return {textWidth + margins.left() + margins.right() + 2 * margin(),
            fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize ElidedLabel::sizeHint() const
{
    return around(fontMetrics().horizontalAdvance(m_full));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return around(m_full.isEmpty() ? 0 : fontMetrics().horizontalAdvance(QStringLiteral("…")));
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        fit();
    }
}

void ElidedLabel::fit()
{
    // Whole until the label is first given a size.
    const int room = contentsRect().width() - 2 * margin();
    const bool fits = !testAttribute(Qt::WA_Resized) || fontMetrics().horizontalAdvance(m_full) <= room;
    const QString shown = fits ? m_full : fontMetrics().elidedText(m_full, m_mode, room);
    // Setting a QLabel's text can start a new layout, so an unchanged text is left alone.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : PlainText::help(m_full));
}
