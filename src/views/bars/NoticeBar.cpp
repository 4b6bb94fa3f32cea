/*
 * Shows the model's progress or notice on a tinted bar, cut to two lines of text, with buttons to
 * undo or dismiss. The connected signals lead to follow(), which asks lineOf() what to show, keeps
 * the uncut text in m_text and sets the buttons. fitText() then cuts that text to the label's
 * width, and runs again through the event filter when the label is resized. The buttons only tell
 * the model; the bar itself changes in follow().
 */
#include "views/bars/NoticeBar.h"

#include "model/SearchModel.h"
#include "runtime/Keys.h"
#include "views/look/Brand.h"
#include "views/look/Spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>

namespace {
constexpr int kPadX = 12;
constexpr int kPadY = 6;
constexpr int kSpacing = 8;
constexpr int kTextPixels = 12;
constexpr int kMaxLines = 2;
constexpr int kSymbol = 12;

// The text as it fits in `width`, cut after the second line with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << line;
        // A third line is proof enough that the text is too long, so the rest isn't laid out.
        if (lines.size() > kMaxLines)
            break;
    }
    layout.endLayout();
    if (lines.size() <= kMaxLines)
        return text;
    const QTextLine last = lines[kMaxLines - 1];
    const QString head = text.left(last.textStart());
    // The tail is all the text from the second line on, not just that line, so it is too long for
    // the width and gets its ellipsis there. Line breaks in it become spaces, as it must fit on
    // one line.
    const QString tail = text.mid(last.textStart()).simplified();
    return head + QFontMetrics(font).elidedText(tail, Qt::ElideRight, width);
}
} // namespace

NoticeBar::NoticeBar(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_spinner(new Spinner(14, this))
    , m_label(new QLabel(this))
    , m_undo(new QPushButton(QStringLiteral("Undo"), this))
    , m_dismiss(new QToolButton(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_label->setFont(Brand::font(kTextPixels));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored keeps a long text from widening the bar: the label takes the width the other widgets
    // leave.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->installEventFilter(this);

    m_undo->setToolTip(Keys::text(Keys::undo));
    m_undo->setFont(Brand::font(11, QFont::Medium));
    m_undo->setFocusPolicy(Qt::NoFocus);
    m_undo->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 10px; }"));

    m_dismiss->setAutoRaise(true);
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    m_dismiss->setIcon(QIcon(Brand::symbol(QStringLiteral("xmark"), Brand::Look::secondary(), kSymbol, devicePixelRatioF())));
    m_dismiss->setIconSize(QSize(kSymbol, kSymbol));
    m_dismiss->setFixedSize(kSymbol + 8, kSymbol + 8);
    m_dismiss->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    row->setSpacing(kSpacing);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    row->addWidget(m_undo, 0, Qt::AlignVCenter);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    connect(m_undo, &QPushButton::clicked, this, [this] { m_model.undo(); });
    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_model.setNotice(std::nullopt); });
    for (auto signal : {&SearchModel::preparingChanged, &SearchModel::scanningChanged, &SearchModel::noticeChanged,
                        &SearchModel::undoLabelChanged})
        connect(&m_model, signal, this, &NoticeBar::follow);
    follow();
}

std::optional<NoticeBar::Line> NoticeBar::lineOf(const SearchModel &model)
{
    // Work going on comes before a notice, and preparing before scanning, so a notice set
    // meanwhile waits until both are over.
    if (model.preparing())
        return Line{*model.preparing(), true};
    if (model.scanning())
        return Line{*model.scanning(), true};
    if (model.notice())
        return Line{*model.notice(), false};
    return std::nullopt;
}

void NoticeBar::follow()
{
    const std::optional<Line> line = lineOf(m_model);
    setVisible(line.has_value());
    if (!line) {
        m_text.clear();
        return;
    }
    m_text = line->text;
    m_spinner->setVisible(line->busy);
    // Undo is offered only while the notice is the very text of the model's undo label, so another
    // notice doesn't get a button that would undo something it doesn't speak of.
    m_undo->setVisible(!line->busy && m_model.undoLabel() == line->text);
    m_dismiss->setVisible(!line->busy);
    fitText();
}

void NoticeBar::fitText()
{
    // Starts from the full text, not the label's, so that a wider bar brings back words cut
    // before.
    const QString shown = twoLines(m_text, m_label->font(), m_label->width());
    if (m_label->text() != shown)
        m_label->setText(shown);
    const int lines = QFontMetrics(m_label->font()).lineSpacing();
    m_label->setMaximumHeight(lines * kMaxLines + 2);
}

bool NoticeBar::eventFilter(QObject *watched, QEvent *event)
{
    // Showing or hiding the buttons can change the label's width after follow() has fitted the
    // text; the resize then fits it again.
    if (watched == m_label && event->type() == QEvent::Resize)
        fitText();
    return QWidget::eventFilter(watched, event);
}

void NoticeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor ground = Brand::red();
    ground.setAlphaF(0.12);
    painter.fillRect(rect(), Brand::Look::ink());
    // The tint goes on last: at an alpha of 0.12 it colours the fill beneath without covering it.
    painter.fillRect(rect(), ground);
}
