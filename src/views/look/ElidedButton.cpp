/*
 * Shortens a push button's words only while drawing, so text() and the size hint keep the whole
 * text. shownText() decides what fits, and both the painting and the tooltip go by it.
 * leastShown() sets the floor for the drawn words and for the minimum width alike, which keeps the
 * two in step.
 */
#include "views/look/ElidedButton.h"

#include "views/look/PlainText.h"

#include <QStyleOptionButton>
#include <QStylePainter>

ElidedButton::ElidedButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ElidedButton::setHelp(const QString &help)
{
    m_help = help;
    followHelp();
}

// The width left for words: the style's contents area, less the menu arrow and the icon with a gap
// of 4.
int ElidedButton::textRoom() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    if (menu())
        room -= style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    if (!icon().isNull())
        room -= iconSize().width() + 4;
    return room;
}

void ElidedButton::setLeastText(const QString &words)
{
    if (m_least == words)
        return;
    m_least = words;
    updateGeometry();
    update();
}

QString ElidedButton::leastShown() const
{
    // When all the words must stay there is nothing to cut, so no ellipsis is added.
    if (m_least == text())
        return text();
    return (m_least.isEmpty() ? text().left(1) : m_least) + QStringLiteral("…");
}

QString ElidedButton::shownText() const
{
    if (!testAttribute(Qt::WA_Resized))
        return text();
    const QFontMetrics metrics = fontMetrics();
    const int room = textRoom();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    // Never fewer words than it can do without, should a pixel of rounding ask for less.
    const QString elided = metrics.elidedText(text(), Qt::ElideRight, room);
    const QString least = leastShown();
    // Compares lengths in characters, not widths.
    return elided.size() < least.size() ? least : elided;
}

QSize ElidedButton::minimumSizeHint() const
{
    // The whole button less the words it can do without.
    const QSize whole = sizeHint();
    const QFontMetrics metrics = fontMetrics();
    const int words = metrics.horizontalAdvance(text());
    const int least = metrics.horizontalAdvance(leastShown());
    // A 120 pixel hint with 80 of words and 30 of least words gives 70. The inner max matters for
    // a one-letter text, whose least form with its ellipsis is wider than the text.
    return {std::max(0, whole.width() - std::max(0, words - least)), whole.height()};
}

void ElidedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

void ElidedButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The width decides whether words are cut, so the tooltip is set anew after each resize.
    followHelp();
}

void ElidedButton::followHelp()
{
    QString whole = m_help;
    if (elided())
        whole = m_help.isEmpty() ? text() : text() + u'\n' + m_help;
    setToolTip(PlainText::help(whole));
}
