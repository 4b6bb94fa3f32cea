#include "views/fonts/FontPreview.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTextDocument>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

FontPreview::FontPreview(QWidget *parent)
    : QGraphicsView(parent)
    , m_item(new QGraphicsTextItem)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setStyleSheet(QStringLiteral("background: transparent;"));
    viewport()->setAutoFillBackground(false);
    auto *scene = new QGraphicsScene(this);
    scene->addItem(m_item);
    setScene(scene);
    m_item->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_item->document()->setDocumentMargin(0);
    QTextOption option = m_item->document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_item->document()->setDefaultTextOption(option);
}

QFont FontPreview::laidFont(const QString &family, double pixels)
{
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::ceil(pixels - 1e-6))));
    return font;
}

double FontPreview::scaleFor(double pixels)
{
    return std::max(1e-3, pixels) / laidFont(QString(), pixels).pixelSize();
}

void FontPreview::setPreview(const QString &text, const QString &family, double pixels)
{
    m_text = text;
    m_family = family;
    m_pixels = pixels;
    lay();
}

void FontPreview::setTextColor(const QColor &color)
{
    m_item->setDefaultTextColor(color);
}

QString FontPreview::text() const
{
    return m_item->toPlainText();
}

QFont FontPreview::laidFont() const
{
    return m_item->font();
}

double FontPreview::drawnPixels() const
{
    return m_item->font().pixelSize() * m_item->scale();
}

double FontPreview::drawnHeight() const
{
    return m_item->document()->size().height() * m_item->scale();
}

void FontPreview::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    lay();
}

void FontPreview::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void FontPreview::lay()
{
    const QFont font = laidFont(m_family, m_pixels);
    const double scale = scaleFor(m_pixels);
    m_item->setFont(font);
    m_item->setScale(scale);
    m_item->setTextWidth(std::max(1.0, width() / scale));
    m_item->setPlainText(m_text);
    scene()->setSceneRect(QRectF(0, 0, width(), height()));
}
