#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimer>

#include <functional>

class Hit;
class RelatedVideos;
class TileUI;

// The video viewer's right-hand column: the videos found on the playing video's own site,
// then the like ones among the user's results, each a row with its thumbnail, title and two
// info lines. A click plays the row's video in the viewer; its menu plays it, opens its page
// or copies its link. It shows what the related-videos model holds at each moment and starts
// no search of its own; rows load their thumbnails only once they come into view.
class RelatedColumn final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RelatedColumn)
public:
    static constexpr int kWidth = 300;
    static constexpr int kThumbWidth = 128;
    static constexpr int kThumbHeight = 72;
    static constexpr int kSpacing = 8;
    static constexpr int kRowPadding = 4;
    static constexpr int kHeaderHeight = 26;

    static const QString kNothingMore;
    static const QString kNoRelated;
    static const QString kLikeIt;

    // One line of the column as it stands: a section header, a note under it or a video.
    struct Item {
        enum class Kind { header, searching, note, row };
        Kind kind = Kind::note;
        QString text;      // the header's title, or the note
        bool busy = false; // a header's spinner
        Hit *hit = nullptr;
        int top = 0;
        int height = 0;
    };

    RelatedColumn(RelatedVideos &related, QWidget *parent = nullptr);
    ~RelatedColumn() override;

    // The id of the video playing in the viewer; its row is tinted.
    void setCurrent(int id);
    [[nodiscard]] int current() const { return m_current; }
    // What a click on a row (and the menu's "Play") does.
    std::function<void(Hit *)> choose;

    // The lines shown now, in order, with their places in the column.
    [[nodiscard]] const QList<Item> &items() const { return m_items; }
    // The row of `hit`'s video, none when it isn't listed.
    [[nodiscard]] const Item *rowOf(const Hit *hit) const;
    // What a row's thumbnail has loaded; none before the row came into view.
    [[nodiscard]] TileUI *tileOf(const Hit *hit) const;
    // The texts of a row: the title (or site), "by · site", and "views · date".
    [[nodiscard]] static QStringList lines(const Hit &hit);
    // The row's tooltip: title, details and address, each on a line of its own.
    [[nodiscard]] static QString tip(const Hit &hit);
    // The menu of a row, as its right click shows it.
    [[nodiscard]] class QMenu *menuFor(Hit *hit, QWidget *parent);

private:
    class List;
    friend class List;

    void rebuild();
    [[nodiscard]] TileUI *tile(Hit *hit);

    RelatedVideos &m_related;
    List *m_list;
    int m_current = 0;
    QList<Item> m_items;
    QHash<int, TileUI *> m_tiles;
    QTimer m_spin;
    double m_turn = 0;
};
