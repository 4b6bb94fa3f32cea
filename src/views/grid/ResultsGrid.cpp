/*
 * Shows the model's result sections as a scrolling grid of painted tiles with pinned headers. A
 * change of sections, scale or size runs relayout, which rebuilds m_grid, sets the scroll range
 * and has syncTiles keep one TileUI for each tile near the viewport; paintEvent then draws from
 * those two. m_grid works in content coordinates and mouse events in viewport coordinates,
 * scrollY() being the difference. Block b of m_grid is read as section b of the model, so the two
 * must be kept in step. Clicks are held as result ids until the double click interval has passed.
 */
#include "views/grid/ResultsGrid.h"

#include "fetch/Actions.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "saved/Bookmarks.h"
#include "views/grid/InlineFrame.h"
#include "views/grid/InlinePlayer.h"
#include "views/look/Brand.h"
#include "views/look/Pictograms.h"
#include "views/look/PlainText.h"
#include "views/look/QuickLookGallery.h"
#include "views/look/SiteIcons.h"
#include "views/look/TileUI.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHeadlinePixels = 13;
constexpr int kButtonPixels = 11;
constexpr double kHeaderPadY = 6;
constexpr double kHeaderPadX = 4;
constexpr double kButtonHeight = 22;
constexpr double kStateTop = 80;
// The spinner's timer interval; tick divides it by 900, so a full turn takes about 900 ms.
constexpr int kSpinMs = 50;
// Tiles are made this far beyond the viewport, so a slow scroll finds them loaded.
constexpr double kMarginRatio = 0.5;
// One notch of Control and the wheel changes the scale by this factor.
constexpr double kWheelStep = 1.08;

QFont headline()
{
    return Brand::font(kHeadlinePixels, QFont::Bold);
}

// Plain digits without grouping: 12345 gives "12345". header() and paintHeader both use it, so the
// reported count reads like the painted one.
QString countText(qsizetype count)
{
    return QString::asprintf("%lld", qlonglong(count));
}

} // namespace

// Signals that can move tiles go to relayout; those that only change how things look go to redraw,
// which repaints the viewport and leaves the layout as it is. The closing relayout gives the grid
// a layout before any signal has come.
ResultsGrid::ResultsGrid(SearchModel &model, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_dragItem(&ResultsGrid::defaultDragItem)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events come only while a button is held, and the header buttons would
    // show no hover.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // exposed rectangle itself, as its first fillRect does.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    verticalScrollBar()->setSingleStep(48);

    m_clickTimer.setSingleShot(true);
    // A coarse timer may fire a little early, and a single click must not beat the second
    // click of a double click.
    m_clickTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clickTimer, &QTimer::timeout, this, &ResultsGrid::singleClick);
    m_spin.setInterval(kSpinMs);
    connect(&m_spin, &QTimer::timeout, this, &ResultsGrid::tick);

    const auto redraw = [this] { viewport()->update(); };
    connect(&m_model, &SearchModel::sectionsChanged, this, &ResultsGrid::relayout);
    connect(&m_model, &SearchModel::tileScaleChanged, this, &ResultsGrid::relayout);
    // The inline player lies over the playing tile and follows it as the grid moves.
    InlinePlayer::connect(m_model);
    connect(&m_model, &SearchModel::inlineChanged, this, &ResultsGrid::placeInline);
    // The repaint covers both the tile that lost the highlight and the one that got it, also when
    // scrollToHit finds nothing to scroll.
    connect(&m_model, &SearchModel::selectedChanged, this, [this] {
        viewport()->update();
        if (const std::optional<int> selected = m_model.selected())
            scrollToHit(*selected);
    });
    for (auto signal : {&SearchModel::pickedChanged, &SearchModel::selectingChanged, &SearchModel::inlineChanged,
                        &SearchModel::groupedChanged, &SearchModel::busyChanged, &SearchModel::startedChanged})
        connect(&m_model, signal, this, redraw);
    LocalLibrary &library = LocalLibrary::shared();
    for (auto signal : {&LocalLibrary::indexingChanged, &LocalLibrary::countChanged, &LocalLibrary::statusChanged})
        connect(&library, signal, this, redraw);
    connect(&Bookmarks::shared(), &Bookmarks::changed, this, redraw);
    connect(&SiteIcons::shared(), &SiteIcons::arrived, this, redraw);
    relayout();
}

ResultsGrid::~ResultsGrid() = default;

// Takes the scale at the pinch's start and the whole magnification since then, not the last step,
// and keeps the product within the scale limits.
double ResultsGrid::pinchScale(double from, double magnification)
{
    return std::clamp(from * magnification, kMinScale, kMaxScale);
}

void ResultsGrid::setDragItem(DragItem item)
{
    m_dragItem = std::move(item);
}

int ResultsGrid::scrollY() const
{
    return verticalScrollBar()->value();
}

// The taller of the title's text and a button, with padding above and below, rounded up to a whole
// point: with text no taller than the button that is 22 + 2 * 6 = 34. relayout hands it to
// m_grid.build, and scrollToHit and wholeInView allow for the same height.
double ResultsGrid::headerHeight() const
{
    const double text = QFontMetricsF(headline()).height();
    return std::ceil(std::max(text, kButtonHeight) + 2 * kHeaderPadY);
}

// ---- Layout and the tiles on screen.

void ResultsGrid::relayout()
{
    // Once the user has scrolled, the first tile on screen keeps its place across the new
    // layout, so results arriving above, a new width or a new scale don't throw the user
    // elsewhere. A view at its very top stays there, where what arrives above shows: the home
    // feed's part of this computer comes after the kept part of the web. A change of the view's
    // height alone (a bar that comes or goes above or below the grid, say) reflows nothing but
    // takes room at an edge, where the selected tile that was wholly in view (the reel the
    // reels closed on, just scrolled to) would slip under it: that tile stays wholly in view,
    // by the least scroll there is.
    const QSize size = viewport()->size();
    // This must be asked before the rebuild: wholeInView reads the old layout, the old scroll
    // position and m_laidSize, which still holds the previous size here.
    const std::optional<int> selected = m_model.selected();
    const bool keepSelected = selected && size.width() == m_laidSize.width() && size.height() != m_laidSize.height()
        && wholeInView(*selected);
    // The id of the first tile on screen and its distance from the viewport's top. An id is kept
    // because a Place belongs to the old layout. With the tile's top at 980 and the scroll at 1000
    // the distance is -20; if the new layout puts the top at 1480, the bar goes to 1480 + 20 =
    // 1500 and the tile stays where it was on screen.
    std::optional<std::pair<int, double>> anchor;
    const QList<GridLayout::Place> onScreen =
        scrollY() > 0 ? m_grid.tilesIn(QRectF(0, scrollY(), viewport()->width(), viewport()->height()))
                      : QList<GridLayout::Place>();
    for (const GridLayout::Place &place : onScreen) {
        const QRectF rect = m_grid.tileRect(place);
        if (rect.bottom() >= scrollY()) {
            anchor = std::pair{m_grid.hitAt(place)->id(), rect.top() - scrollY()};
            break;
        }
    }
    // The build comes before the bar is touched: setRange can clamp the value, which calls
    // scrollContentsBy and through it syncTiles and placeInline, and these read m_grid.
    m_grid.build(m_model.sections(), viewport()->width(), m_model.tileScale(), headerHeight());
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The last value shows the content's end at the viewport's bottom: content of 2000.4 in a
    // viewport of 800 gives 2001 - 800 = 1201. Content shorter than the viewport gives 0, not a
    // negative range.
    bar->setRange(0, std::max(0, int(std::ceil(m_grid.height())) - viewport()->height()));
    if (anchor) {
        if (const std::optional<GridLayout::Place> place = m_grid.find(anchor->first))
            bar->setValue(int(std::round(m_grid.tileRect(*place).top() - anchor->second)));
        else
            bar->setValue(0);
    }
    // Set only now, after wholeInView has used the former height, and ready for the comparison in
    // the next relayout.
    m_laidSize = size;
    if (keepSelected)
        scrollToHit(*selected, 0);
    // Called outright because scrollContentsBy runs only when the bar's value changes, and a new
    // layout may leave it the same.
    syncTiles();
    viewport()->update();
    placeInline();
}

// Whether the last layout showed the whole tile, with no part under a pinned header. At scroll
// 1000 with a header of 34 the tile's top must be at 1034 or below. An id that isn't in the layout
// gives false.
bool ResultsGrid::wholeInView(int id) const
{
    const std::optional<GridLayout::Place> place = m_grid.find(id);
    if (!place)
        return false;
    // As the last layout showed it: a resize has already given the viewport its new height.
    const QRectF rect = m_grid.tileRect(*place);
    const bool pinned = !m_grid.blocks()[place->block].header.isNull();
    const double top = scrollY() + (pinned ? headerHeight() : 0);
    return rect.top() >= top && rect.bottom() <= scrollY() + m_laidSize.height();
}

// Matches m_tiles to the tiles near the viewport: those still wanted are carried over with their
// pictures, new ones are made, the rest are let go. With a viewport of 800 at scroll 1000 the
// margin is 400, so tiles between 600 and 2200 are wanted.
void ResultsGrid::syncTiles()
{
    const double margin = viewport()->height() * kMarginRatio;
    const QRectF near(0, scrollY() - margin, viewport()->width(), viewport()->height() + 2 * margin);
    QHash<int, TileUI *> kept;
    QList<std::pair<Hit *, TileUI *>> fresh;
    for (const GridLayout::Place &place : m_grid.tilesIn(near)) {
        Hit *hit = m_grid.hitAt(place);
        const int id = hit->id();
        // take also removes the entry, so once this loop ends m_tiles holds just the tiles that
        // are no longer wanted.
        if (TileUI *ui = m_tiles.take(id)) {
            kept.insert(id, ui);
            continue;
        }
        auto *ui = new TileUI(this);
        // The id is captured rather than the place or the rectangle, since a relayout may move the
        // tile while its TileUI lives on; updateTile looks up where it is now.
        connect(ui, &TileUI::changed, this, [this, id] { updateTile(id); });
        // The picture comes fitted to the tile's box, made off this thread.
        const bool video = ResultTile::isVideo(*hit);
        const ResultTile::PictureShape shape =
            ResultTile::pictureShape(ResultTile::area(m_grid.tileRect(place), m_model.tileScale(), video), video);
        ui->expect(shape.box, devicePixelRatioF(), shape.fill, shape.radius);
        kept.insert(id, ui);
        fresh << std::pair{hit, ui};
    }
    // What is left went off screen: its pictures go with it.
    for (TileUI *gone : std::as_const(m_tiles)) {
        // deleteLater leaves the object alive until the event loop gets to it, so its signals are
        // cut first and a late change can't ask for a repaint here.
        gone->disconnect(this);
        gone->drop();
        gone->deleteLater();
    }
    m_tiles = kept;
    // Loading starts only once m_tiles is complete, so anything a load sets off at once already
    // finds the new set of tiles.
    for (const auto &[hit, ui] : fresh) {
        ui->load(hit, true);
        hit->askBytes();
    }
    // Starts the spinner timer if a new tile is loading and stops it if none is left. It also
    // moves the spinner on a step, so scrolling turns it a little faster.
    tick();
}

// Repaints one tile with 2 points to spare on each side, as tileRect is its bare outline. An id
// that has left the layout gives a null rectangle and nothing is repainted.
void ResultsGrid::updateTile(int id)
{
    const QRect rect = tileRect(id);
    if (!rect.isNull())
        viewport()->update(rect.adjusted(-2, -2, 2, 2));
}

// The tile's rectangle in viewport coordinates, widened to whole pixels: a top of 1200 at scroll
// 1000 gives 200. It may lie outside the viewport, and it is null when the id isn't in the layout.
QRect ResultsGrid::tileRect(int id) const
{
    const std::optional<GridLayout::Place> place = m_grid.find(id);
    if (!place)
        return {};
    return m_grid.tileRect(*place).translated(0, -scrollY()).toAlignedRect();
}

// Scrolls by the least that brings the tile and its gap into view, and not at all if they are
// there already. With a viewport of 800 at scroll 0, no gap and a tile from 900 to 1100, the bar
// goes to 1100 - 800 = 300. A tile too tall to fit is lined up by its top if that lies above the
// view, as the top is tested first.
void ResultsGrid::scrollToHit(int id, double gap)
{
    const std::optional<GridLayout::Place> place = m_grid.find(id);
    if (!place)
        return;
    const QRectF rect = m_grid.tileRect(*place);
    // A pinned header covers the top of the viewport.
    const double top = rect.top() - (GridLayout::hasHeaders(m_model.sections()) ? headerHeight() : 0) - gap;
    const double bottom = rect.bottom() + gap;
    QScrollBar *bar = verticalScrollBar();
    // The top is rounded down and the bottom up, so a fraction of a point never cuts off the
    // tile's edge.
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(int(std::ceil(bottom - viewport()->height())));
}

// One spinner step, called by the timer and by syncTiles. It looks for something still loading,
// repaints just that, and lets the timer run only as long as it finds something.
void ResultsGrid::tick()
{
    bool spinning = false;
    // Each step adds 50 / 900, about 0.056, so 18 steps make a full turn; fmod keeps the value
    // below 1.
    m_turn = std::fmod(m_turn + double(kSpinMs) / 900.0, 1.0);
    if (m_model.sections().isEmpty()) {
        spinning = stateBusy() && isVisible();
        // The strip from 76 to 108 holds the spinner that paintState draws from 80 to 100; the
        // text starts at 110 and is left alone.
        if (spinning)
            viewport()->update(QRect(0, int(kStateTop) - 4, viewport()->width(), 32));
    } else {
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
            if (it.value()->loading()) {
                spinning = true;
                updateTile(it.key());
            }
        }
    }
    // start() on a running timer begins its interval anew, so without the isActive test the
    // frequent calls from syncTiles during a scroll would keep putting off the next step.
    if (spinning && !m_spin.isActive())
        m_spin.start();
    else if (!spinning)
        m_spin.stop();
}

void ResultsGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Runs after the bar has its new value; dy is how far the content moves on screen, so going from
// 1000 to 1040 gives -40. Tiles are matched first, so the strip that came into view has its TileUI
// by the time it is painted.
void ResultsGrid::scrollContentsBy(int dx, int dy)
{
    syncTiles();
    const int height = viewport()->height();
    // Moving pixels is no use when the jump is a viewport or more, as nothing drawn stays in view,
    // nor for the message of an empty grid, which doesn't scroll.
    if (dx != 0 || m_model.sections().isEmpty() || std::abs(dy) >= height) {
        viewport()->update();
    } else {
        // What is drawn moves with the content and only the strip that came into view is
        // painted; a pinned header doesn't move, so it is painted again where it was drawn,
        // where the move took those pixels, and where it is now.
        const int was = scrollY() + dy;
        const int now = scrollY();
        viewport()->scroll(0, dy);
        for (int b = 0; b < m_grid.blocks().size(); ++b) {
            if (m_grid.blocks()[b].header.isNull())
                continue;
            // For a header of 34 pinned through a scroll from 1000 to 960, dy is 40: before and
            // after are both 0 to 34, and the moved copy to paint over lies at 40 to 74.
            const QRect before = headerRectAt(b, was).toAlignedRect();
            const QRect after = headerRectAt(b, now).toAlignedRect();
            if (before.bottom() >= 0 && before.top() < height) {
                viewport()->update(before);
                viewport()->update(before.translated(0, dy));
            }
            if (after.bottom() >= 0 && after.top() < height)
                viewport()->update(after);
        }
    }
    placeInline();
}

QWidget *ResultsGrid::inlineView() const
{
    return m_inline ? m_inline->video() : nullptr;
}

// Brings the inline player into line with the model and the layout, and can be called at any time:
// it drops a player that no longer fits, makes one if needed and sets its place. Changes of the
// playing result, relayouts and scrolls all end here.
void ResultsGrid::placeInline()
{
    const std::optional<int> id = m_model.inlinePlaying();
    Hit *hit = id ? m_model.byID(*id) : nullptr;
    const bool plays = hit && hit->kind == HitKind::video;
    // A player made for another result is dismissed, not reused, because its hit and its click
    // handlers were fixed when it was made.
    if (m_inline && (!plays || m_inline->id() != *id)) {
        m_inline->dismiss();
        m_inline = nullptr;
    }
    if (!plays)
        return;
    if (!m_inline) {
        m_inline = new InlineFrame(hit, viewport());
        // The handler keeps the id and looks the hit up when clicked, so it doesn't rely on this
        // pointer lasting as long as the player.
        const int playing = hit->id();
        connect(m_inline, &InlineFrame::expandClicked, this, [this, playing] { m_model.view(m_model.byID(playing)); });
        connect(m_inline, &InlineFrame::stopClicked, this, [this] { m_model.setInlinePlaying(std::nullopt); });
    }
    const std::optional<GridLayout::Place> place = m_grid.find(hit->id());
    // The result still plays but has no tile in this layout. The frame is hidden and not
    // dismissed, so a later call that finds the tile again still has the same player.
    if (!place) {
        m_inline->hide();
        return;
    }
    const QRect area = ResultTile::area(QRectF(tileRect(hit->id())), m_model.tileScale(), true).toAlignedRect();
    // The tile's picture goes under its section's header, and so does the player.
    const bool header = !m_grid.blocks()[place->block].header.isNull();
    // The second value is the y below which the player may show: the lower edge of the section's
    // header, or the area's own top when the section has none, which cuts nothing off.
    m_inline->place(area, header ? int(std::ceil(headerRectInView(place->block).bottom())) : area.top());
}

// ---- What a tile and a header show.

ResultTile::Input ResultsGrid::inputFor(const Hit &hit) const
{
    ResultTile::Input input;
    const int id = hit.id();
    input.picked = m_model.picked().contains(id);
    // A picked tile gets the highlight too. When nothing is selected the empty optional equals no
    // id, so the comparison is simply false.
    input.selected = m_model.selected() == id || input.picked;
    input.playing = m_model.inlinePlaying() == id;
    input.scale = m_model.tileScale();
    input.veil = true;
    input.picking = m_model.picking();
    // The mark shows only while results are grouped or compared as duplicates, even if the hit
    // carries the flag at other times.
    input.keep = (m_model.query().duplicates || m_model.grouped()) && hit.keep;
    input.marked = Bookmarks::shared().isMarked(hit);
    return input;
}

std::optional<ResultsGrid::Header> ResultsGrid::header(int section) const
{
    const QList<GridLayout::Block> &blocks = m_grid.blocks();
    if (section < 0 || section >= blocks.size() || blocks[section].header.isNull())
        return std::nullopt;
    const ResultSection &shown = m_model.sections()[section];
    Header header;
    header.title = shown.title;
    if (!m_model.query().duplicates && !m_model.grouped())
        header.count = countText(shown.hits.size());
    // Only the texts are wanted here, so any rectangle wide enough will do and the positions
    // worked out in it are thrown away.
    for (const HeaderButton &button : headerButtons(section, QRectF(0, 0, 1000, headerHeight())))
        header.buttons << button.text;
    return header;
}

QRect ResultsGrid::headerRect(int section) const
{
    if (section < 0 || section >= m_grid.blocks().size() || m_grid.blocks()[section].header.isNull())
        return {};
    return headerRectInView(section).toAlignedRect();
}

QRect ResultsGrid::headerButtonRect(int section, const QString &text) const
{
    const QRect rect = headerRect(section);
    if (rect.isNull())
        return {};
    for (const HeaderButton &button : headerButtons(section, rect)) {
        if (button.text == text)
            return button.rect.toAlignedRect();
    }
    return {};
}

// The first case that holds wins, with running work before the empty outcomes. The first four
// cases together are just what stateBusy tests, so the spinner goes with those messages and not
// with "Nothing found." and its like.
QString ResultsGrid::stateMessage() const
{
    const Query &query = m_model.query();
    const LocalLibrary &library = LocalLibrary::shared();
    if (m_model.busy() && query.duplicates)
        return QStringLiteral("Comparing the pictures on this computer…");
    if (m_model.busy())
        return QStringLiteral("Searching…");
    if (query.local && library.indexing() && library.count() != 0)
        return QStringLiteral("Still indexing: ") + library.status();
    if (query.local && library.indexing())
        return QStringLiteral("Indexing the pictures on this computer… they show here when it's done.");
    if (query.duplicates)
        return QStringLiteral("No duplicates: each picture on this computer is there once.");
    if (query.folder.isEmpty())
        return m_model.everyEngineFailed() ? QStringLiteral("None of the sites could be reached.") : QStringLiteral("Nothing found.");
    return QStringLiteral("No pictures or videos in this folder.");
}

bool ResultsGrid::stateBusy() const
{
    return m_model.busy() || (m_model.query().local && LocalLibrary::shared().indexing());
}

QRectF ResultsGrid::headerRectInView(int block) const
{
    return headerRectAt(block, scrollY());
}

// The header's rectangle in the viewport as it would be at scroll position y, which lets
// scrollContentsBy ask for the place before a scroll as well. For a header at 500, 34 high, in a
// block ending at 900: y = 300 gives 200, y = 600 gives 0 (pinned), and y = 880 gives 866 - 880 =
// -14 as the block's end pushes it out.
QRectF ResultsGrid::headerRectAt(int block, int y) const
{
    const GridLayout::Block &shown = m_grid.blocks()[block];
    // Pinned: it stays at the top while its section scrolls, and leaves with the section's end.
    const double top = std::clamp(double(y), shown.header.top(), std::max(shown.header.top(), shown.bottom - shown.header.height()));
    return {0, top - y, double(viewport()->width()), shown.header.height()};
}

// Works out the buttons and their places afresh on each call, in the coordinates of `rect`.
// Painting, hit testing and headerButtonRect share it, so a button is clicked where it is drawn.
QList<ResultsGrid::HeaderButton> ResultsGrid::headerButtons(int block, const QRectF &rect) const
{
    QList<HeaderButton> buttons;
    const ResultSection &section = m_model.sections()[block];
    if (section.id == u"home-0")
        buttons << HeaderButton{{}, QStringLiteral("Show All"), QStringLiteral("Everything on this computer, newest first"),
                                HeaderAction::showAll};
    if (m_model.query().duplicates || m_model.grouped())
        buttons << HeaderButton{{}, QStringLiteral("Pick the Extra Copies"),
                                QStringLiteral("All but the first (the biggest) of this group"),
                                HeaderAction::pickExtraCopies};
    // This must be the font paintHeader draws the buttons with, or the widths won't fit the texts.
    const QFontMetricsF metrics(Brand::font(kButtonPixels, QFont::Medium));
    double right = rect.right() - GridLayout::kPadding - kHeaderPadX;
    // Placed from the right edge inwards, last button first, so the list reads left to right. With
    // the edge at 780 and widths of 90 and 60, the last lies at 720 to 780 and the one before at
    // 622 to 712. Each width is the text plus 20, which leaves 10 on either side.
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const double width = std::ceil(metrics.horizontalAdvance(buttons[i].text)) + 20;
        buttons[i].rect = QRectF(right - width, rect.center().y() - kButtonHeight / 2, width, kButtonHeight);
        right -= width + 8;
    }
    return buttons;
}

// Searches from the last block back, since later headers are painted over earlier ones. The first
// header under the point settles it: if none of its buttons is hit, the headers beneath aren't
// tried.
std::optional<std::pair<int, ResultsGrid::HeaderButton>> ResultsGrid::headerButtonAt(QPointF point) const
{
    const QList<GridLayout::Block> &blocks = m_grid.blocks();
    for (int b = int(blocks.size()) - 1; b >= 0; --b) {
        if (blocks[b].header.isNull())
            continue;
        const QRectF rect = headerRectInView(b);
        if (!rect.contains(point))
            continue;
        for (const HeaderButton &button : headerButtons(b, rect)) {
            if (button.rect.contains(point))
                return std::pair{b, button};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The tile under a viewport point, or nothing where a header covers it, so clicks, menus and help
// texts don't reach tiles through a header.
std::optional<GridLayout::Place> ResultsGrid::placeAt(QPointF point) const
{
    // A pinned header lies over the tiles under it.
    const QList<GridLayout::Block> &blocks = m_grid.blocks();
    for (int b = 0; b < blocks.size(); ++b) {
        if (!blocks[b].header.isNull() && headerRectInView(b).contains(point))
            return std::nullopt;
    }
    return m_grid.tileAt(point + QPointF(0, scrollY()));
}

// ---- Painting.

void ResultsGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Brand::Look::ink());
    m_painted.clear();
    if (m_model.sections().isEmpty()) {
        paintState(painter);
        return;
    }
    const int y = scrollY();
    // The exposed rectangle in content coordinates, to match the tiles and the translated painter:
    // a strip from 760 to 800 at scroll 1000 becomes 1760 to 1800.
    const QRectF dirty = QRectF(event->rect()).translated(0, y);
    // Read once for every tile of this paint.
    const QString unit = Hit::badgeUnit();
    painter.save();
    painter.translate(0, -y);
    for (const GridLayout::Place &place : m_grid.tilesIn(dirty)) {
        const QRectF rect = m_grid.tileRect(place);
        if (!rect.intersects(dirty))
            continue;
        Hit *hit = m_grid.hitAt(place);
        ResultTile::Input input = inputFor(*hit);
        input.unit = unit;
        ResultTile::paint(painter, rect, *hit, m_tiles.value(hit->id()), input, m_turn, dirty);
        m_painted << hit->id();
    }
    // Headers are placed in viewport coordinates and must cover the tiles, so the translation is
    // undone and they are painted last.
    painter.restore();
    const QList<GridLayout::Block> &blocks = m_grid.blocks();
    for (int b = 0; b < blocks.size(); ++b) {
        if (blocks[b].header.isNull() || blocks[b].bottom < y || blocks[b].top > y + viewport()->height())
            continue;
        const QRectF rect = headerRectInView(b);
        if (rect.intersects(event->rect()))
            paintHeader(painter, b, rect);
    }
}

// Draws one header at `rect`, in viewport coordinates. The bar is slightly see-through, so tiles
// passing beneath a pinned header show faintly.
void ResultsGrid::paintHeader(QPainter &painter, int block, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor bar = Brand::Look::ink();
    bar.setAlphaF(0.95);
    painter.fillRect(rect, bar);
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), Brand::Look::line());

    const ResultSection &section = m_model.sections()[block];
    const double left = GridLayout::kPadding + kHeaderPadX;
    painter.setFont(headline());
    painter.setPen(Brand::Look::text());
    const QFontMetricsF metrics(headline());
    // The title gets half the width at most. The count is placed after the shortened title as
    // measured here, so the two don't overlap.
    const QString title = metrics.elidedText(section.title, Qt::ElideRight, rect.width() / 2);
    painter.drawText(QRectF(left, rect.top(), rect.width() / 2, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!m_model.query().duplicates && !m_model.grouped()) {
        painter.setFont(Brand::font(kHeadlinePixels));
        painter.setPen(Brand::Look::secondary());
        painter.drawText(QRectF(left + metrics.horizontalAdvance(title) + 8, rect.top(), 120, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, countText(section.hits.size()));
    }
    for (const HeaderButton &button : headerButtons(block, rect)) {
        const bool hovered = m_hoveredHeader && m_hoveredHeader->first == block && m_hoveredHeader->second == button.text;
        const bool pressed = m_pressedHeader && hovered;
        painter.setPen(QPen(Brand::Look::line(), 1));
        painter.setBrush(pressed ? Brand::Look::line() : hovered ? Brand::Look::raised().lighter(125) : Brand::Look::raised());
        // The half point inset puts the 1 point outline on pixel centres, which keeps it sharp
        // with antialiasing on.
        painter.drawRoundedRect(button.rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setFont(Brand::font(kButtonPixels, QFont::Medium));
        painter.setPen(Brand::Look::text());
        painter.drawText(button.rect, Qt::AlignCenter, button.text);
    }
    painter.restore();
}

void ResultsGrid::paintState(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = stateMessage();
    const double width = viewport()->width();
    double y = kStateTop;
    if (stateBusy()) {
        const double side = 20;
        Pictograms::spinner(painter, QRectF(width / 2 - side / 2, y, side, side), Brand::Look::secondary(), m_turn);
        y += side + 10;
        painter.setFont(Brand::font(13));
    } else {
        painter.setFont(Brand::font(17, QFont::Medium));
    }
    painter.setPen(Brand::Look::secondary());
    // Margins of 24 on both sides; the max keeps the width from going negative in a very narrow
    // viewport.
    painter.drawText(QRectF(24, y, std::max(0.0, width - 48), 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}

// ---- Clicks, drags, menus and the pinch.

void ResultsGrid::clearFirstResponder()
{
    // Whatever had the keyboard (the search field, usually) gives it up.
    if (QWidget *focused = QApplication::focusWidget(); focused && focused != this && focused->window() == window())
        focused->clearFocus();
}

// Only notes what was pressed; the action comes with the release. Clearing m_afterDouble here
// keeps a double click whose release never arrived from swallowing the next click.
void ResultsGrid::mousePressEvent(QMouseEvent *event)
{
    m_pressed.reset();
    m_pressedHeader.reset();
    m_afterDouble = false;
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressAt = event->position();
    if (const auto button = headerButtonAt(event->position())) {
        m_pressedHeader = std::pair{button->first, button->second.text};
        viewport()->update();
        return;
    }
    if (const std::optional<GridLayout::Place> place = placeAt(event->position()))
        m_pressed = m_grid.hitAt(*place)->id();
}

// Updates the header hover on every move, then turns a press on a tile into a drag once the
// pointer has gone the platform's drag distance.
void ResultsGrid::mouseMoveEvent(QMouseEvent *event)
{
    const auto button = headerButtonAt(event->position());
    const std::optional<std::pair<int, QString>> hovered =
        button ? std::optional(std::pair{button->first, button->second.text}) : std::nullopt;
    if (hovered != m_hoveredHeader) {
        m_hoveredHeader = hovered;
        viewport()->setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    if (!(event->buttons() & Qt::LeftButton) || !m_pressed)
        return;
    if ((event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    Hit *hit = m_model.byID(*m_pressed);
    // The press and any waiting click are forgotten before the drag starts, so the gesture can't
    // also count as a click. The hit was looked up by id first, as the results may have changed
    // since the press.
    m_pressed.reset();
    m_clickTimer.stop();
    m_pending.reset();
    if (hit)
        startDrag(hit);
}

void ResultsGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    if (m_pressedHeader) {
        const auto button = headerButtonAt(event->position());
        const auto pressed = *m_pressedHeader;
        m_pressedHeader.reset();
        viewport()->update();
        // A header button acts only if the release falls on the button that was pressed, so moving
        // off it cancels.
        if (button && button->first == pressed.first && button->second.text == pressed.second)
            runHeader(button->first, button->second.action);
        return;
    }
    // The release that ends a double click starts no single click.
    if (m_afterDouble) {
        m_afterDouble = false;
        return;
    }
    const std::optional<GridLayout::Place> place = placeAt(event->position());
    if (!place || !m_pressed || m_grid.hitAt(*place)->id() != *m_pressed)
        return;
    Hit *hit = m_grid.hitAt(*place);
    m_pressed.reset();
    const QRectF rect = m_grid.tileRect(*place).translated(0, -scrollY());
    // The controls over a playing video act at once; they don't wait out the double click interval
    // as a click on the tile does.
    switch (ResultTile::spotAt(rect, *hit, inputFor(*hit), event->position())) {
    case ResultTile::Spot::expand:
        m_model.view(hit);
        return;
    case ResultTile::Spot::stop:
        m_model.setInlinePlaying(std::nullopt);
        return;
    case ResultTile::Spot::none:
        break;
    }
    // The click is kept as an id with the modifiers held at this moment, because by the time the
    // timer fires the keys may be up and the results changed.
    m_pending = PendingClick{hit->id(), event->modifiers()};
    m_clickTimer.start(QApplication::doubleClickInterval());
}

void ResultsGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The first click of the pair has left a waiting single click, which must not run as well.
    m_clickTimer.stop();
    m_pending.reset();
    const std::optional<GridLayout::Place> place = placeAt(event->position());
    if (!place)
        return;
    // Set before doubleClick opens anything, so the flag is there whenever the closing release
    // comes.
    m_afterDouble = true;
    doubleClick(m_grid.hitAt(*place));
}

// Runs a waiting single click now instead of at the timer's end; does nothing when none is
// waiting.
void ResultsGrid::settleClick()
{
    if (!m_pending)
        return;
    m_clickTimer.stop();
    singleClick();
}

void ResultsGrid::singleClick()
{
    // exchange empties m_pending before anything else runs, so a click is carried out once at
    // most. If its result has left the model, byID gives null and the click is dropped.
    const std::optional<PendingClick> pending = std::exchange(m_pending, std::nullopt);
    Hit *hit = pending ? m_model.byID(pending->id) : nullptr;
    if (!hit)
        return;
    clearFirstResponder();
    const bool picking = m_model.click(hit, pending->modifiers);
    // When the model took the click as picking, a video isn't started; otherwise a click on a
    // video plays it inside its tile.
    if (!picking && hit->kind == HitKind::video)
        m_model.setInlinePlaying(hit->id());
}

void ResultsGrid::doubleClick(Hit *hit)
{
    clearFirstResponder();
    m_model.setSelected(hit->id());
    // Files of this machine open in the gallery preview; everything else goes to the model's own
    // view.
    if (hit->full.startsWith(u"file://")) {
        QuickLookGallery::shared().preview(m_model, *hit);
        return;
    }
    m_model.view(hit);
}

void ResultsGrid::runHeader(int block, HeaderAction action)
{
    switch (action) {
    case HeaderAction::showAll:
        m_model.browseLocal();
        break;
    case HeaderAction::pickExtraCopies:
        if (block < m_model.sections().size()) {
            // pickExtraCopies gets a pointer to this copy, which stays valid even if the model
            // changes its list of sections during the call.
            const ResultSection section = m_model.sections()[block];
            m_model.pickExtraCopies(&section);
        }
        break;
    }
}

QMimeData *ResultsGrid::defaultDragItem(Hit &hit)
{
    // A video of this machine whose file went drags nothing either, and is named.
    if (hit.kind != HitKind::video || Actions::goneFile(hit))
        return Actions::dragItem(&hit);
    auto *data = new QMimeData;
    // The page's address is preferred and the media's own address stands in when there is none.
    // Strict parsing turns down a malformed address instead of mending it, and the data then stays
    // empty.
    const QUrl address(hit.page.isEmpty() ? hit.full : hit.page, QUrl::StrictMode);
    if (address.isValid() && !address.scheme().isEmpty()) {
        data->setUrls({address});
        data->setText(address.toString());
    }
    return data;
}

void ResultsGrid::startDrag(Hit *hit)
{
    // Asked for before a QDrag exists, so an item with nothing to drag leaves nothing to tidy up;
    // setMimeData then hands the data over to the drag.
    QMimeData *data = m_dragItem(*hit);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (TileUI *ui = m_tiles.value(hit->id())) {
        // The picture under the pointer follows the same veiling rule as the tile, so a veiled
        // picture isn't bared by dragging it.
        const QPixmap picture = ui->picture(QSize(96, 96), devicePixelRatioF(), false, ResultTile::veiled(*hit, inputFor(*hit)), 8);
        if (!picture.isNull())
            drag->setPixmap(picture);
    }
    drag->exec(Qt::CopyAction);
}

void ResultsGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<GridLayout::Place> place = placeAt(event->pos());
    if (!place)
        return;
    emit menuRequested(m_grid.hitAt(*place), event->globalPos());
}

// Clamps whatever the wheel or the pinch worked out. The grid isn't rebuilt here: the model's
// tileScaleChanged brings relayout.
void ResultsGrid::setScale(double scale)
{
    m_model.setTileScale(std::clamp(scale, kMinScale, kMaxScale));
}

void ResultsGrid::wheelEvent(QWheelEvent *event)
{
    // With Control held the wheel does what a pinch does on a touch pad.
    if (event->modifiers() & Qt::ControlModifier) {
        // Qt reports 120 per notch of a common wheel and less for finer ones, so notches can be a
        // fraction. Two notches up multiply the scale by 1.08 squared, about 1.17, and the same
        // two down undo it, unless a limit was reached.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0)
            setScale(m_model.tileScale() * std::pow(kWheelStep, notches));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool ResultsGrid::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            m_magnification = 1.0;
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Each event carries only its own change, so the steps are multiplied up: two of 0.1
            // make 1.21. The product is applied to the scale held in m_pinchFrom, not the current
            // one, which already contains the earlier steps. It isn't clamped itself, so a pinch
            // that went past a limit has to come back by as much before the tiles change size.
            m_magnification *= 1.0 + gesture->value();
            if (!m_pinchFrom)
                m_pinchFrom = m_model.tileScale();
            setScale(pinchScale(*m_pinchFrom, m_magnification));
        } else if (gesture->gestureType() == Qt::EndNativeGesture) {
            m_pinchFrom.reset();
            m_magnification = 1.0;
        }
        return true;
    }
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        QString text;
        if (const auto button = headerButtonAt(help->pos())) {
            text = button->second.toolTip;
        } else if (const std::optional<GridLayout::Place> place = placeAt(help->pos())) {
            Hit *hit = m_grid.hitAt(*place);
            const QRectF rect = m_grid.tileRect(*place).translated(0, -scrollY());
            text = ResultTile::toolTipAt(rect, *hit, inputFor(*hit), help->pos());
        }
        // Moving to a spot without help takes down a text still showing from the spot before.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::help(text), viewport());
        return true;
    }
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void ResultsGrid::leaveEvent(QEvent *event)
{
    // No move event comes once the pointer is outside, so the hover has to be cleared here or the
    // button would stay lit.
    if (m_hoveredHeader) {
        m_hoveredHeader.reset();
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}
