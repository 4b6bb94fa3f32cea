#pragma once

#include "views/grid/GridLayout.h"
#include "views/grid/ResultTile.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

class Hit;
class InlineFrame;
class QMimeData;
class SearchModel;
class TileUI;

// The scrolling grid of the shown results: the model's sections, each under a header that
// stays pinned while its section scrolls, tiles in as many columns as the width and the
// thumbnail scale allow. Only the rows on screen have tiles; they load their thumbnails
// while they are there and let them go when they leave. A click waits out the double-click
// interval before it selects, so that a double click only opens the result.
class ResultsGrid final : public QAbstractScrollArea
{
    Q_OBJECT
    // The signals carry results: their meta type must be known as a QObject pointer.
    Q_MOC_INCLUDE("runtime/Hit.h")
    Q_DISABLE_COPY_MOVE(ResultsGrid)

public:
    static constexpr double kMinScale = 0.6;
    static constexpr double kMaxScale = 2.5;

    // One header as it is shown.
    struct Header {
        QString title;
        QString count; // empty when left out
        QStringList buttons;
    };

    // Makes what a result carries when it is dragged out of the window; none starts no drag.
    using DragItem = std::function<QMimeData *(Hit &)>;

    ResultsGrid(SearchModel &model, QWidget *parent = nullptr);
    ~ResultsGrid() override;

    // The thumbnail scale a pinch that began at `from` reaches at `magnification`.
    [[nodiscard]] static double pinchScale(double from, double magnification);

    [[nodiscard]] const GridLayout &grid() const { return m_grid; }
    // Where a result's tile is in the viewport; null when it isn't laid out.
    [[nodiscard]] QRect tileRect(int id) const;
    // The header of a section as shown; none when the grid shows no headers.
    [[nodiscard]] std::optional<Header> header(int section) const;
    // Where a section's header is drawn in the viewport (pinned while its section scrolls),
    // and one of its buttons by its text; null when there is none.
    [[nodiscard]] QRect headerRect(int section) const;
    [[nodiscard]] QRect headerButtonRect(int section, const QString &text) const;
    // The message shown while there is no section, and whether a spinner goes with it.
    [[nodiscard]] QString stateMessage() const;
    [[nodiscard]] bool stateBusy() const;
    // The results whose tiles exist now (on screen or about to be), and those the last
    // paint drew.
    [[nodiscard]] QList<int> builtTiles() const { return m_tiles.keys(); }
    [[nodiscard]] const QList<int> &paintedTiles() const { return m_painted; }
    [[nodiscard]] TileUI *tile(int id) const { return m_tiles.value(id); }
    // The video playing over its tile (a web or a local player), none while none plays. It
    // lies in a frame over the tile that leaves out the part a pinned header covers.
    [[nodiscard]] QWidget *inlineView() const;

    // Scrolls the least needed to show the result's whole tile, `gap` clear of the view's edges.
    void scrollToHit(int id, double gap = GridLayout::kGap);
    void setDragItem(DragItem item);
    // A click still waiting to tell itself from a double click selects now: a key pressed in
    // that moment acts on the tile clicked, not on what was selected before it.
    void settleClick();
    // The default drag item: a video's page address, else the picture's file (Actions::dragItem);
    // none, with the notice naming it, for a file of this machine that went.
    [[nodiscard]] static QMimeData *defaultDragItem(Hit &hit);

signals:
    // A right click on a result: its menu belongs at `globalPos`.
    void menuRequested(Hit *hit, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum class HeaderAction { showAll, pickExtraCopies };
    struct HeaderButton {
        QRectF rect;
        QString text;
        QString toolTip;
        HeaderAction action;
    };
    struct PendingClick {
        int id = 0;
        Qt::KeyboardModifiers modifiers;
    };

    void relayout();
    void syncTiles();
    void updateTile(int id);
    void tick();
    [[nodiscard]] double headerHeight() const;
    // Whether the result's tile lay wholly in the view the last layout made.
    [[nodiscard]] bool wholeInView(int id) const;
    [[nodiscard]] int scrollY() const;
    [[nodiscard]] ResultTile::Input inputFor(const Hit &hit) const;
    [[nodiscard]] std::optional<GridLayout::Place> placeAt(QPointF viewportPoint) const;
    [[nodiscard]] QRectF headerRectInView(int block) const;
    // Where a section's header is drawn in the viewport when the content is scrolled to `y`.
    [[nodiscard]] QRectF headerRectAt(int block, int y) const;
    [[nodiscard]] QList<HeaderButton> headerButtons(int block, const QRectF &rect) const;
    [[nodiscard]] std::optional<std::pair<int, HeaderButton>> headerButtonAt(QPointF viewportPoint) const;
    void paintHeader(QPainter &painter, int block, const QRectF &rect);
    void paintState(QPainter &painter);
    void runHeader(int block, HeaderAction action);
    void clearFirstResponder();
    void singleClick();
    void doubleClick(Hit *hit);
    void startDrag(Hit *hit);
    void setScale(double scale);
    void placeInline();

    SearchModel &m_model;
    GridLayout m_grid;
    QHash<int, TileUI *> m_tiles;
    QList<int> m_painted;
    // The viewport's size when the tiles were last laid out.
    QSize m_laidSize;
    DragItem m_dragItem;

    QTimer m_clickTimer;
    std::optional<PendingClick> m_pending;
    bool m_afterDouble = false;
    std::optional<int> m_pressed;
    std::optional<std::pair<int, QString>> m_pressedHeader;
    std::optional<std::pair<int, QString>> m_hoveredHeader;
    QPointF m_pressAt;

    std::optional<double> m_pinchFrom;
    double m_magnification = 1.0;

    QTimer m_spin;
    double m_turn = 0;

    QPointer<InlineFrame> m_inline;
};
