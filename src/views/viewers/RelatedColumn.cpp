/*
 * Paints the related videos as one tall widget inside a scroll area. rebuild() flattens the lists
 * of RelatedVideos into m_items, each with a top and a height in the list's own coordinates, and
 * painting, clicks, menus and tips all find their item by those numbers. Thumbnails live apart in
 * m_tiles, keyed by result id, so a rebuild keeps the ones already loaded. Pointers to items last
 * only until the next rebuild.
 */
#include "views/viewers/RelatedColumn.h"

#include "fetch/Actions.h"
#include "runtime/Hit.h"
#include "runtime/Sizes.h"
#include "video/RelatedVideos.h"
#include "views/look/ActionsUI.h"
#include "views/look/Brand.h"
#include "views/look/Pictograms.h"
#include "views/look/PlainText.h"
#include "views/look/TileUI.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace {
const QString kSeparator = QStringLiteral(" \u00B7 ");
// Kept free at the right edge of the items; a header's background is widened back over it.
constexpr int kTrailing = 6;
constexpr int kNoteHeight = 22;
constexpr int kRowHeight = RelatedColumn::kThumbHeight + 2 * RelatedColumn::kRowPadding;

// Leaves empty parts out before joining, so a missing author or date doesn't leave a separator
// hanging at either end.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(kSeparator);
}

QColor secondary()
{
    return Brand::Look::secondary();
}
} // namespace

const QString RelatedColumn::kNothingMore = QStringLiteral("Nothing more found.");
const QString RelatedColumn::kNoRelated = QStringLiteral("No related videos.");
const QString RelatedColumn::kLikeIt = QStringLiteral("Like it in your results");

// The column's content, drawn line by line; only the rows in view are painted, and painting
// a row is what starts its thumbnail's load.
class RelatedColumn::List final : public QWidget
{
public:
    explicit List(RelatedColumn *column)
        : QWidget(column)
        , m_column(column)
    {
        setMouseTracking(true);
    }

    // Finds the item by height alone, top included and bottom excluded. A point in the gap between
    // two items, or below the last, gives null. The pointer leads into m_items, so it mustn't be
    // kept past a rebuild.
    [[nodiscard]] const Item *at(QPoint point) const
    {
        for (const Item &item : m_column->m_items) {
            if (point.y() >= item.top && point.y() < item.top + item.height)
                return &item;
        }
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect shown = event->rect();
        const int right = width() - kTrailing;
        const Item *pinned = nullptr;
        // The list lies at the top of the scroll area, so the scroll value is also the list's y
        // coordinate at the view's upper edge.
        const int scrolled = m_column->verticalScrollBar()->value();
        for (const Item &item : m_column->m_items) {
            // Items run from top to bottom, so the last header that passes this test is the one
            // whose section is under the edge. The test stands before the skip below because that
            // header is often out of view itself.
            if (item.kind == Item::Kind::header && item.top <= scrolled)
                pinned = &item;
            // Skipping a row here also keeps its thumbnail from loading, since row() is what asks
            // for the tile.
            if (item.top + item.height < shown.top() || item.top > shown.bottom())
                continue;
            const QRect box(0, item.top, right, item.height);
            switch (item.kind) {
            case Item::Kind::header:
                header(painter, box, item);
                break;
            case Item::Kind::searching: {
                // The spinner takes 14 pixels from 2 on, and the text starts at 22, which leaves 6
                // between them.
                Pictograms::spinner(painter, QRectF(box.left() + 2, box.center().y() - 7, 14, 14), secondary(),
                                    m_column->m_turn);
                painter.setFont(Brand::font(12));
                painter.setPen(secondary());
                painter.drawText(box.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.text);
                break;
            }
            case Item::Kind::note:
                painter.setFont(Brand::font(12));
                painter.setPen(secondary());
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, item.text);
                break;
            case Item::Kind::row:
                row(painter, box, *item.hit);
                break;
            }
        }
        // The header of the section under the top edge stays there while its rows scroll.
        if (pinned && pinned->top < scrolled) {
            // A copy is moved, so the item keeps the position that at() searches by.
            Item over = *pinned;
            over.top = scrolled;
            header(painter, QRect(0, scrolled, right, over.height), over);
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const Item *item = at(event->position().toPoint());
        // Choosing may lead to a rebuild that replaces m_items, so `item` isn't used after the
        // call.
        if (item && item->kind == Item::Kind::row && m_column->choose)
            m_column->choose(item->hit);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const Item *item = at(event->pos());
        if (!item || item->kind != Item::Kind::row)
            return;
        QMenu *menu = m_column->menuFor(item->hit, this);
        // popup() returns at once, so the menu can't be deleted here. Without this attribute each
        // right-click would leave one more menu behind as a child of the list.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    bool event(QEvent *event) override
    {
        // The rows aren't widgets and can't have tips of their own, so the tip is chosen by the
        // row under the pointer. Over anything else a tip still showing is taken down.
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const Item *item = at(help->pos());
            if (item && item->kind == Item::Kind::row)
                QToolTip::showText(help->globalPos(), PlainText::help(RelatedColumn::tip(*item->hit)), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    void header(QPainter &painter, const QRect &box, const Item &item)
    {
        // The box ends short of the right edge by kTrailing; the background is stretched by the
        // same amount to make a band of full width.
        painter.fillRect(box.adjusted(0, 0, kTrailing, 0), Brand::Look::raised());
        painter.setFont(Brand::font(13, QFont::DemiBold));
        painter.setPen(Brand::Look::text());
        const QRect text = box.adjusted(4, 4, 0, -4);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, item.text);
        if (item.busy) {
            // Measured in the font just set on the painter, so the spinner stands 8 pixels after
            // the last letter.
            const int after = QFontMetrics(painter.font()).horizontalAdvance(item.text) + 8;
            Pictograms::spinner(painter, QRectF(text.left() + after, box.center().y() - 5, 10, 10), secondary(),
                                m_column->m_turn);
        }
    }

    void row(QPainter &painter, const QRect &box, const Hit &hit)
    {
        // The row of the current video gets a faint tint under its content, so this has to be
        // painted first.
        if (hit.id() == m_column->m_current) {
            QPainterPath tint;
            tint.addRoundedRect(QRectF(box), 6, 6);
            QColor accent = Brand::red();
            accent.setAlphaF(0.18);
            painter.fillPath(tint, accent);
        }
        const QRect thumb(box.left() + kRowPadding, box.top() + kRowPadding, kThumbWidth, kThumbHeight);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(thumb), 5, 5);
        painter.fillPath(clip, Qt::black);
        // The first paint of a row makes its tile and starts the load; later paints find it by id.
        // The cast is needed because loading takes a result that isn't const.
        TileUI *tile = m_column->tile(const_cast<Hit *>(&hit));
        // Until the tile has a picture or has failed, neither branch runs and the black box stands
        // alone.
        if (!tile->image().isNull()) {
            painter.drawPixmap(thumb.topLeft(), tile->picture(thumb.size(), devicePixelRatioF(), true, false, 5));
        } else if (tile->failed()) {
            // A play sign in a frame: no picture, still a video.
            const QRectF frame(thumb.center().x() - 16, thumb.center().y() - 11, 32, 22);
            painter.setPen(QPen(secondary(), 1.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame, 4, 4);
            painter.drawPixmap(QRectF(frame.center().x() - 6, frame.center().y() - 6, 12, 12).toRect(),
                               Brand::symbol(QStringLiteral("play-fill"), secondary(), 12, devicePixelRatioF()));
        }
        const QString badge = hit.badge();
        if (!badge.isEmpty()) {
            const QFont font = Brand::font(10, QFont::DemiBold);
            const QFontMetrics metrics(font);
            QRectF pill(0, 0, metrics.horizontalAdvance(badge) + 8, metrics.height() + 2);
            // QRect's right() is the last pixel inside, one less than the true edge. For a box 100
            // wide starting at 0 it is 99, so the pill ends at 99 - 3 + 1 = 97, three pixels in
            // from the edge.
            pill.moveBottomRight(QPointF(thumb.right() - 3 + 1, thumb.bottom() - 3 + 1));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 178));
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(pill, Qt::AlignCenter, badge);
        }
        // Exactly three texts in a fixed order, any of which may be empty; the indexes below count
        // on that.
        const QStringList texts = RelatedColumn::lines(hit);
        const int left = thumb.right() + 1 + kSpacing;
        const int width = box.right() - kRowPadding - left;
        int y = box.top() + kRowPadding;
        const QFont title = Brand::font(12);
        const QFontMetrics titleMetrics(title);
        painter.setFont(title);
        painter.setPen(Brand::Look::text());
        // Measures the wrapped title. The height given may be more than the two lines offered,
        // hence the cap that follows.
        const QRect titleBox = titleMetrics.boundingRect(QRect(left, y, width, titleMetrics.lineSpacing() * 2),
                                                          Qt::TextWordWrap, texts[0]);
        const int titleHeight = std::min(titleBox.height(), titleMetrics.lineSpacing() * 2);
        painter.save();
        // Cuts a long title off after its second line; drawText() by itself would go on below the
        // box into the small lines. A title of one line takes the height of one, and the small
        // lines move up to it.
        painter.setClipRect(QRect(left, y, width, titleHeight));
        painter.drawText(QRect(left, y, width, titleHeight), Qt::TextWordWrap, texts[0]);
        painter.restore();
        y += titleHeight + 2;
        const QFont small = Brand::font(10);
        const QFontMetrics smallMetrics(small);
        painter.setFont(small);
        painter.setPen(secondary());
        // Texts 1 and 2 are cut to one line each. An empty one takes no height, so the next moves
        // into its place.
        for (int i = 1; i < 3; ++i) {
            if (texts[i].isEmpty())
                continue;
            painter.drawText(QRect(left, y, width, smallMetrics.height()), Qt::AlignLeft,
                             smallMetrics.elidedText(texts[i], Qt::ElideRight, width));
            y += smallMetrics.height() + 2;
        }
    }

    RelatedColumn *m_column;
};

RelatedColumn::RelatedColumn(RelatedVideos &related, QWidget *parent)
    : QScrollArea(parent)
    , m_related(related)
    , m_list(new List(this))
{
    setFixedWidth(kWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list takes the width of the view, and its height from the minimum height that rebuild()
    // sets. That minimum is what gives the scroll bar its range.
    setWidgetResizable(true);
    setWidget(m_list);
    viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 0.05 each 50 ms is 20 steps, one turn a second. The whole list is repainted because the
        // spinner may be in a header or in a line of its own.
        m_turn = std::fmod(m_turn + 0.05, 1.0);
        m_list->update();
    });
    // The pinned header is drawn where the view stands.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_list, qOverload<>(&QWidget::update));
    connect(&m_related, &RelatedVideos::changed, this, &RelatedColumn::rebuild);
    // Fills the column with what is known already; later changes come through the signal.
    rebuild();
}

RelatedColumn::~RelatedColumn() = default;

void RelatedColumn::setCurrent(int id)
{
    if (m_current == id)
        return;
    m_current = id;
    m_list->update();
}

// The three texts of a row: the title, or the site when there is none; the author and the site;
// the views and the date. A count below 1 is left out, so such a row shows its date alone. row()
// relies on there being three, even if empty.
QStringList RelatedColumn::lines(const Hit &hit)
{
    return {hit.title.isEmpty() ? hit.site : hit.title, joined({hit.by, hit.site}),
            joined({hit.views >= 1 ? Sizes::views(hit.views) : QString(), hit.date})};
}

// Falls back on the address of the video itself when the result has no page.
QString RelatedColumn::tip(const Hit &hit)
{
    QStringList parts;
    for (const QString &part : {hit.title, hit.details(), hit.page.isEmpty() ? hit.full : hit.page}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u'\n');
}

QMenu *RelatedColumn::menuFor(Hit *hit, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The menu can stay open while a new search drops the result, so each command looks again
    // whether it still exists.
    QPointer<Hit> held(hit);
    menu->addAction(QStringLiteral("Play"), this, [this, held] {
        // `choose` is tested when the command is picked, not when the menu is made, as it may be
        // unset.
        if (held && choose)
            choose(held);
    });
    menu->addAction(QStringLiteral("Open the Page"), this, [held] {
        if (held)
            ActionsUI::openPage(held);
    });
    menu->addAction(QStringLiteral("Copy Link"), this, [held] {
        if (held)
            Actions::copyLink(held);
    });
    return menu;
}

const RelatedColumn::Item *RelatedColumn::rowOf(const Hit *hit) const
{
    for (const Item &item : m_items) {
        if (item.kind == Item::Kind::row && item.hit == hit)
            return &item;
    }
    return nullptr;
}

// Looks without making anything: null also means that the row hasn't been painted yet.
TileUI *RelatedColumn::tileOf(const Hit *hit) const
{
    return hit ? m_tiles.value(hit->id()) : nullptr;
}

TileUI *RelatedColumn::tile(Hit *hit)
{
    TileUI *tile = m_tiles.value(hit->id());
    if (!tile) {
        tile = new TileUI(this);
        m_tiles.insert(hit->id(), tile);
        // Connected before the load starts, so a change told during load() repaints the list as
        // well.
        connect(tile, &TileUI::changed, m_list, qOverload<>(&QWidget::update));
        // A related row shows a video's thumbnail as it is: the viewer plays the video anyway.
        tile->load(hit, false);
    }
    return tile;
}

void RelatedColumn::rebuild()
{
    QList<Item> items;
    int y = 0;
    // Places an item at the running height and moves that on by the item and one gap. With a gap
    // of 6, an item 30 high at 0 puts the next one at 36.
    const auto add = [&items, &y](Item item, int height) {
        item.top = y;
        item.height = height;
        items << item;
        y += height + kSpacing;
    };
    const auto rows = [&add](const QList<Hit *> &hits) {
        for (Hit *hit : hits) {
            Item row;
            row.kind = Item::Kind::row;
            row.hit = hit;
            add(row, kRowHeight);
        }
    };
    const QList<Hit *> &site = m_related.site();
    if (!m_related.siteName().isEmpty()) {
        Item header;
        header.kind = Item::Kind::header;
        header.text = QStringLiteral("Related on ") + m_related.siteName();
        // The header spins just when rows are there already and more are coming. With no rows the
        // searching line below it has the spinner, so there aren't two.
        header.busy = m_related.siteBusy() && !site.isEmpty();
        add(header, kHeaderHeight);
        if (site.isEmpty()) {
            Item note;
            if (m_related.siteBusy()) {
                note.kind = Item::Kind::searching;
                note.text = QStringLiteral("Searching ") + m_related.siteName() + QStringLiteral("…");
            } else {
                // A problem the site told is shown in its own words, otherwise the plain line that
                // nothing more was found.
                note.text = m_related.siteProblem().isEmpty() ? kNothingMore : m_related.siteProblem();
            }
            // Judged by length, not measured: a text of 60 characters gets two lines, 44 pixels,
            // and one of 40 or fewer gets 22.
            add(note, kNoteHeight * (note.text.size() > 40 ? 2 : 1));
        }
        rows(site);
    }
    if (!m_related.results().isEmpty()) {
        Item header;
        header.kind = Item::Kind::header;
        header.text = kLikeIt;
        add(header, kHeaderHeight);
        rows(m_related.results());
    }
    // Needed just when neither section was added. A named site without videos has its own note
    // above.
    if (m_related.siteName().isEmpty() && m_related.results().isEmpty()) {
        Item note;
        note.text = kNoRelated;
        add(note, kNoteHeight);
    }
    m_items = items;

    // Thumbnails of videos no longer listed go with their rows.
    QSet<int> listed;
    for (const Item &item : std::as_const(m_items)) {
        // Headers and notes have no result and so no tile.
        if (item.hit)
            listed.insert(item.hit->id());
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted once control is back in the event loop, so a tile in the middle of a signal
        // isn't destroyed under it.
        it.value()->deleteLater();
        // Erasing invalidates the iterator; the one returned stands at the next tile.
        it = m_tiles.erase(it);
    }

    // The timer runs only while something on the list turns, so an idle column isn't repainted 20
    // times a second.
    const bool spinning = std::any_of(m_items.cbegin(), m_items.cend(), [](const Item &item) {
        return item.busy || item.kind == Item::Kind::searching;
    });
    if (spinning)
        m_spin.start();
    else
        m_spin.stop();
    // The last add() left a gap below its item that nothing follows, so it is taken off again.
    m_list->setMinimumHeight(std::max(0, y - kSpacing));
    m_list->update();
}
