/*
 * Lays out, paints and hit-tests a row of capsule tabs, all from the same rectangles, which are
 * worked out from the font metrics whenever they are needed. A left press becomes a tab index and
 * then the chosen signal with that tab's value. The press leaves the current mode alone, so the
 * highlight moves only once the owner calls setMode. The hovered tab is kept as an index, and a
 * change of it asks for a repaint.
 */
#include "views/bars/PillTabs.h"

#include "views/look/Brand.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kMargin = 3;
constexpr int kGap = 2;
constexpr int kPadX = 12;
constexpr int kPadY = 6;
constexpr int kTextPixels = 13;

// Measuring and painting both take their font from here, so the widths worked out hold for the
// text drawn.
QFont tabFont(bool selected)
{
    return Brand::font(kTextPixels, selected ? QFont::Bold : QFont::Medium);
}

// A tab keeps its width when it becomes the current one, so the row never shifts.
int tabWidth(const QString &title)
{
    const int bold = QFontMetrics(tabFont(true)).horizontalAdvance(title);
    const int medium = QFontMetrics(tabFont(false)).horizontalAdvance(title);
    // A title 50 wide in bold and 48 in medium gets 50 + 2 × 12 = 74.
    return std::max(bold, medium) + 2 * kPadX;
}

int tabHeight()
{
    return QFontMetrics(tabFont(true)).height() + 2 * kPadY;
}
} // namespace

PillTabs::PillTabs(QList<Tab> tabs, QWidget *parent)
    : QWidget(parent)
    , m_tabs(std::move(tabs))
{
    // Without tracking, move events come only while a button is held, and the hover fill would not
    // follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void PillTabs::setMode(const QString &mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    update();
}

QList<QRect> PillTabs::tabRects() const
{
    QList<QRect> rects;
    const int height = tabHeight();
    // Centred in the real height, as paintEvent centres the capsule, so both stay together when
    // the widget is higher than its hint.
    const int top = (this->height() - height) / 2;
    int x = kMargin;
    for (const Tab &tab : m_tabs) {
        const int width = tabWidth(tab.second);
        rects << QRect(x, top, width, height);
        x += width + kGap;
    }
    return rects;
}

QRect PillTabs::tabRect(const QString &value) const
{
    const QList<QRect> rects = tabRects();
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i].first == value)
            return rects[i];
    }
    return {};
}

// A point in a gap or in the margin gives -1, the value m_hovered holds for no tab.
int PillTabs::tabAt(const QPoint &point) const
{
    const QList<QRect> rects = tabRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point))
            return int(i);
    }
    return -1;
}

QSize PillTabs::sizeHint() const
{
    int width = 2 * kMargin;
    for (const Tab &tab : m_tabs)
        width += tabWidth(tab.second);
    // One gap fewer than tabs: five tabs add 4 × 2 = 8. The max keeps an empty list from taking a
    // gap away.
    width += kGap * std::max<int>(0, int(m_tabs.size()) - 1);
    return {width, tabHeight() + 2 * kMargin};
}

QSize PillTabs::minimumSizeHint() const
{
    return sizeHint();
}

void PillTabs::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = tabAt(event->position().toPoint());
    if (at >= 0)
        emit chosen(m_tabs[at].first);
}

void PillTabs::mouseMoveEvent(QMouseEvent *event)
{
    const int at = tabAt(event->position().toPoint());
    if (at != m_hovered) {
        m_hovered = at;
        update();
    }
}

void PillTabs::leaveEvent(QEvent *)
{
    m_hovered = -1;
    update();
}

void PillTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole rim inside the
    // row.
    const QRectF row = QRectF(0, (height() - hint.height()) / 2.0, hint.width(), hint.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Brand::Look::line(), 1));
    painter.setBrush(Brand::Look::ink());
    painter.drawRoundedRect(row, row.height() / 2, row.height() / 2);

    const QList<QRect> rects = tabRects();
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const bool selected = m_tabs[i].first == m_mode;
        const QRectF tab = rects[i];
        // The current tab is filled at full strength even while hovered; another hovered tab gets
        // the same colour at 18 of 255, about 7%.
        if (selected || i == m_hovered) {
            painter.setPen(Qt::NoPen);
            QColor fill = Brand::Look::mark();
            if (!selected)
                fill.setAlpha(18);
            painter.setBrush(fill);
            painter.drawRoundedRect(tab, tab.height() / 2, tab.height() / 2);
        }
        QColor text = selected ? Brand::Look::ink() : Brand::Look::mark();
        if (!selected)
            text.setAlpha(166);
        painter.setPen(text);
        painter.setFont(tabFont(selected));
        painter.drawText(tab, Qt::AlignCenter, m_tabs[i].second);
    }
}
