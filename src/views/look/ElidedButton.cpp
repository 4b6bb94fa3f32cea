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

QString ElidedButton::shownText() const
{
    if (!testAttribute(Qt::WA_Resized))
        return text();
    const QFontMetrics metrics = fontMetrics();
    const int room = textRoom();
    return metrics.horizontalAdvance(text()) <= room ? text() : metrics.elidedText(text(), Qt::ElideRight, room);
}

QSize ElidedButton::minimumSizeHint() const
{
    // The whole button less the words it can do without: a letter and the ellipsis stay.
    const QSize whole = sizeHint();
    const QFontMetrics metrics = fontMetrics();
    const int words = metrics.horizontalAdvance(text());
    const int least = metrics.horizontalAdvance(text().left(1) + QStringLiteral("…"));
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
    followHelp();
}

void ElidedButton::followHelp()
{
    QString whole = m_help;
    if (elided())
        whole = m_help.isEmpty() ? text() : text() + u'\n' + m_help;
    setToolTip(PlainText::help(whole));
}
