#include "views/look/LinesLabel.h"

#include "views/look/PlainText.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextLayout>

#include <algorithm>

LinesLabel::LinesLabel(int lines, QWidget *parent)
    : QLabel(parent)
    , m_lines(std::max(lines, 1))
{
    setTextFormat(Qt::PlainText);
    // The lines are broken here, never by the label: its own wrapping knows no limit. (The
    // height follows the width through hasHeightForWidth(): QLabel sets the size policy's own
    // flag from its wrapping at every text.)
    setWordWrap(false);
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
        return {{words}, false, {0}};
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
            laid.starts << line.textStart();
            laid.elided = shown != rest;
            if (laid.elided) {
                // The ellipsis is one character, or three dots in a face without it.
                qsizetype own = 0;
                while (own < shown.size() && own < rest.size() && shown[own] == rest[own])
                    ++own;
                laid.ellipsis = shown.size() - own;
            }
            break;
        }
        // A line ends with the blank it broke at, which it doesn't show.
        const qsizetype start = line.textStart();
        qsizetype length = line.textLength();
        while (length > 0 && words[start + length - 1] == u' ')
            --length;
        laid.lines << words.mid(start, length);
        laid.starts << start;
    }
    layout.endLayout();
    return laid;
}

QString LinesLabel::textOf(const Laid &laid, const QString &text, qsizetype from, qsizetype to)
{
    const QString words = text.simplified();
    // A place in the lines as a place in the words: the end of a line is the end of its own
    // text, before the blank it broke at; a place inside the ellipsis is the end of the words.
    const auto place = [&laid, &words](qsizetype at) -> qsizetype {
        qsizetype begins = 0;
        for (qsizetype n = 0; n < laid.lines.size() && n < laid.starts.size(); ++n) {
            const qsizetype size = laid.lines[n].size();
            if (at <= begins + size) {
                const qsizetype own = size - (n == laid.lines.size() - 1 ? laid.ellipsis : 0);
                const qsizetype column = std::max<qsizetype>(at - begins, 0);
                return column > own ? words.size() : std::min(laid.starts[n] + column, words.size());
            }
            begins += size + 1;
        }
        return words.size();
    };
    const qsizetype start = place(std::min(from, to));
    const qsizetype end = place(std::max(from, to));
    if (start == 0 && end == words.size())
        return text;
    return words.mid(start, end - start);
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
    // On one line until the label is first given a size.
    m_laid = laidOut(m_full, font(), testAttribute(Qt::WA_Resized) ? room(width()) : 0, m_lines);
    const QString shown = m_laid.lines.join(u'\n');
    if (shown != text())
        setText(shown);
    m_elided = m_laid.elided;
    setToolTip(m_elided ? PlainText::help(m_full) : QString());
}

QString LinesLabel::selectedFullText() const
{
    if (!hasSelectedText())
        return {};
    const qsizetype from = selectionStart();
    return textOf(m_laid, m_full, from, from + selectedText().size());
}

void LinesLabel::copySelection(QClipboard::Mode mode) const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedFullText(), mode);
}

bool LinesLabel::copySelected()
{
    if (!hasSelectedText())
        return false;
    copySelection(QClipboard::Clipboard);
    return true;
}

// The label's own ways of copying would copy the lines as shown: each one copies the text's
// own words instead.
void LinesLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"), this, [this] { copySelection(QClipboard::Clipboard); });
    copy->setEnabled(hasSelectedText());
    menu.addAction(QStringLiteral("Select All"), this, [this] { setSelection(0, int(text().size())); });
    menu.exec(event->globalPos());
}

bool LinesLabel::event(QEvent *event)
{
    // Ctrl+C with a selection is the label's before it is the Edit menu's.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)
        && hasSelectedText()) {
        event->accept();
        return true;
    }
    return QLabel::event(event);
}

void LinesLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copySelection(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinesLabel::mousePressEvent(QMouseEvent *event)
{
    // A press inside the selection would drag the lines as shown: a press starts a new
    // selection instead, unless Shift extends the one there is.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier) && hasSelectedText())
        setSelection(0, 0);
    QLabel::mousePressEvent(event);
}

void LinesLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // What a selection puts where the desktop pastes with the middle button.
    if (QGuiApplication::clipboard()->supportsSelection())
        copySelection(QClipboard::Selection);
}
