/*
 * Shows the faces as a scrolling grid while building cards only for the rows in view. relayout()
 * works out columns, row tops and row heights for the whole list by arithmetic, then place()
 * makes, moves or drops cards to match the scroll position. New faces, a new sample or size and a
 * resize go through relayout(); scrolling needs only place(). Each card's install state lives in
 * m_uis, apart from the card, so it is still there when the card is built again.
 */
#include "views/fonts/FontGrid.h"

#include "views/fonts/FontCard.h"
#include "views/grid/GridLayout.h"
#include "views/look/Brand.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

FontGrid::FontGrid(FontLibrary &lib, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_lib(lib)
    , m_noMatch(new QLabel(QStringLiteral("No font matches."), viewport()))
{
    setFrameShape(QFrame::NoFrame);
    // Qt then doesn't clear the viewport first, so paintEvent() has to fill all of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, and with it the columns just
    // worked out.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(40);
    m_noMatch->setFont(Brand::font(17));
    m_noMatch->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_noMatch->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Brand::Look::secondary().name()));
    m_noMatch->hide();
    // The preview's text and size change every card's height.
    connect(&m_lib, &FontLibrary::sampleChanged, this, &FontGrid::relayout);
    connect(&m_lib, &FontLibrary::sizeChanged, this, &FontGrid::relayout);
}

FontGrid::~FontGrid() = default;

// Grows with the preview's size: at size 40 a column wants 360, if that is more than kMinColumn.
double FontGrid::minColumn(double size)
{
    return std::max(kMinColumn, 9 * size);
}

// While loading, an empty list doesn't yet mean that nothing matches, so the note stays hidden.
void FontGrid::setFaces(QList<FontLibrary::Face> faces, bool loading)
{
    m_faces = std::move(faces);
    m_loading = loading;
    relayout();
}

bool FontGrid::showsNoMatch() const
{
    // Asks whether the label was hidden itself, so the answer holds even before the window is
    // shown.
    return !m_noMatch->isHidden();
}

// In the content's coordinates, before scrolling. With three columns, index 7 is row 2, column 1,
// counted from zero.
QRect FontGrid::cardRect(qsizetype index) const
{
    const int row = int(index / m_columns);
    const int column = int(index % m_columns);
    return {m_left + column * (m_columnWidth + kGap), m_rowTops.value(row), m_columnWidth, m_rowHeights.value(row)};
}

void FontGrid::relayout()
{
    const double available = std::max(1, viewport()->width() - 2 * kPadding);
    const double size = m_lib.size();
    // At large sizes the wanted minimum could pass the maximum, so it is capped there.
    const double minimum = std::min(minColumn(size), kMaxColumn);
    const GridLayout::Columns columns = GridLayout::columns(available, minimum, kMaxColumn);
    m_columns = std::max(1, columns.count);
    m_columnWidth = int(std::floor(columns.width));
    const int used = m_columns * m_columnWidth + (m_columns - 1) * kGap;
    // Rounding widths down leaves some pixels over, and half of them go to the left: 7 spare
    // pixels move the cards 3 to the right.
    m_left = kPadding + std::max(0, int(available - used) / 2);

    // Cards differ only in the text they preview, and nearly all preview the same text.
    QHash<QString, int> heights;
    m_rowTops.clear();
    m_rowHeights.clear();
    int top = kPadding;
    for (qsizetype first = 0; first < m_faces.size(); first += m_columns) {
        int tallest = 0;
        for (qsizetype i = first; i < std::min(m_faces.size(), first + m_columns); ++i) {
            const QString text = FontCard::text(m_faces.at(i), m_lib);
            auto found = heights.find(text);
            if (found == heights.end())
                found = heights.insert(text, FontCard::heightFor(text, size, m_columnWidth));
            // The whole row takes its tallest card's height, and FontCard::follow() gives the
            // extra to the preview.
            tallest = std::max(tallest, *found);
        }
        m_rowTops << top;
        m_rowHeights << tallest;
        top += tallest + kGap;
    }
    // The loop adds a gap after the last row too, which is taken off here before the bottom
    // padding goes on.
    m_height = m_faces.isEmpty() ? 2 * kPadding : top - kGap + kPadding;

    const bool empty = m_faces.isEmpty() && !m_loading;
    m_noMatch->setVisible(empty);
    verticalScrollBar()->setPageStep(viewport()->height());
    // A smaller range can move the bar's value, which calls place() at once through
    // scrollContentsBy(), so the rows must be complete by now.
    verticalScrollBar()->setRange(0, std::max(0, m_height - viewport()->height()));
    place();
}

// Cards in view are taken out of m_cards by face id and reused; those left in it afterwards have
// gone out of view.
void FontGrid::place()
{
    const int scroll = verticalScrollBar()->value();
    const int viewTop = scroll;
    const int viewBottom = scroll + viewport()->height();
    QHash<QString, FontCard *> kept;
    if (viewport()->height() > 0) {
        // The rows crossing the view, found by halving since rows only grow downward.
        const auto firstRow = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), viewTop) - m_rowTops.begin();
        // Starts one row early, since that row may reach into the view: with tops 10, 170 and 330
        // and the view at 200, the search gives 2 and the loop starts at 1.
        for (qsizetype row = std::max<qsizetype>(0, firstRow - 1); row < m_rowTops.size(); ++row) {
            if (m_rowTops.at(row) >= viewBottom)
                break;
            // The view can begin in the gap below that row, which then has nothing to show.
            if (m_rowTops.at(row) + m_rowHeights.at(row) <= viewTop)
                continue;
            for (qsizetype i = row * m_columns; i < std::min(m_faces.size(), (row + 1) * m_columns); ++i) {
                const FontLibrary::Face &face = m_faces.at(i);
                const QString id = face.id();
                FontCard *card = m_cards.take(id);
                if (!card) {
                    // The state belongs to the grid, so a card scrolled away during an install
                    // comes back still saying so.
                    FontCardUI *&ui = m_uis[id];
                    if (!ui)
                        ui = new FontCardUI(this);
                    card = new FontCard(face, m_lib, ui, viewport());
                    ++m_made;
                }
                const QRect rect = cardRect(i);
                // Placed before it is shown, so a new card has its real size when its showEvent()
                // asks for the font.
                card->setGeometry(rect.translated(0, -scroll));
                card->show();
                kept.insert(id, card);
            }
        }
    }
    // A card may be the sender of what made the grid change.
    for (FontCard *card : std::as_const(m_cards)) {
        // Deletion waits for the event loop; hiding takes the card off the screen now and cancels
        // its fetch.
        card->hide();
        card->deleteLater();
    }
    m_cards = std::move(kept);
    if (!m_noMatch->isHidden()) {
        m_noMatch->setGeometry(0, kPadding + kEmptyAbove - scroll, viewport()->width(), m_noMatch->sizeHint().height());
        m_noMatch->raise();
    }
}

void FontGrid::paintEvent(QPaintEvent *)
{
    // The cards are faint panels over the window's dark ground.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Brand::Look::ink());
}

void FontGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The distances aren't needed, as place() reads the bar's value itself.
void FontGrid::scrollContentsBy(int, int)
{
    place();
}
