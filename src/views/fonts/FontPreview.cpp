#include "views/fonts/FontPreview.h"

#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// The words as drawn, with every way out of the preview (the copy key, the menu's Copy, the
// desktop's selection) giving the user's own words: the item's own copy would take the cut
// text with its ellipsis.
class FontPreview::Text final : public QGraphicsTextItem
{
public:
    void setWords(const QString &shown, const QString &words)
    {
        m_words = words;
        // The card lays its preview again at every change of the library (another face ready,
        // say): the same words keep the user's selection.
        if (shown == m_shown)
            return;
        m_shown = shown;
        setPlainText(shown);
    }

    bool copy(QClipboard::Mode mode) const
    {
        const QTextCursor cursor = textCursor();
        if (!cursor.hasSelection())
            return false;
        QGuiApplication::clipboard()->setText(copied(m_shown, m_words, cursor.selectionStart(), cursor.selectionEnd()), mode);
        return true;
    }

    void selectAll()
    {
        QTextCursor cursor = textCursor();
        cursor.select(QTextCursor::Document);
        setTextCursor(cursor);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            copy(QClipboard::Clipboard);
            event->accept();
            return;
        }
        QGraphicsTextItem::keyPressEvent(event);
    }

    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        // A press inside the selection would drag the cut text out: it starts a new selection
        // instead (Shift still extends the one there, and the menu's button keeps it).
        if (event->button() == Qt::LeftButton && event->modifiers() != Qt::ShiftModifier) {
            QTextCursor cursor = textCursor();
            cursor.clearSelection();
            setTextCursor(cursor);
        }
        QGraphicsTextItem::mousePressEvent(event);
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        QGraphicsTextItem::mouseReleaseEvent(event);
        if (QGuiApplication::clipboard()->supportsSelection())
            copy(QClipboard::Selection);
    }

    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override
    {
        // Shown without a loop of its own and owned by the view, the menu goes with the card:
        // the grid lets a card go whenever its face leaves the view, the menu open or not.
        auto *menu = new QMenu(event->widget());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *copying = menu->addAction(QStringLiteral("&Copy"));
        copying->setShortcut(QKeySequence::Copy);
        copying->setEnabled(textCursor().hasSelection());
        connect(copying, &QAction::triggered, this, [this] { copy(QClipboard::Clipboard); });
        QAction *all = menu->addAction(QStringLiteral("Select All"));
        connect(all, &QAction::triggered, this, [this] { selectAll(); });
        menu->popup(event->screenPos());
        event->accept();
    }

private:
    QString m_shown;
    QString m_words;
};

FontPreview::FontPreview(QWidget *parent)
    : QGraphicsView(parent)
    , m_item(new Text)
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

bool FontPreview::copySelected()
{
    return m_item->copy(QClipboard::Clipboard);
}

void FontPreview::selectAll()
{
    m_item->selectAll();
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

QString FontPreview::copied(const QString &shown, const QString &words, qsizetype start, qsizetype end)
{
    qsizetype common = std::mismatch(shown.cbegin(), shown.cend(), words.cbegin(), words.cend()).first - shown.cbegin();
    // The ellipsis of a cut stands for the rest even where the words have one of their own there
    // ("Loading… please wait" cut after "Loading").
    if (shown != words && shown.endsWith(u'…'))
        common = std::min(common, shown.size() - 1);
    if (end <= common)
        return words.mid(start, end - start);
    return words.mid(std::min(start, common));
}

void FontPreview::setPreview(const QString &text, const QString &words, const QString &family, double pixels)
{
    m_item->setWords(text, words);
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
    scene()->setSceneRect(QRectF(0, 0, width(), height()));
}
