#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Hit;

// The two numbers the result orders rest on, a hit's score and its engine turn, and the seven
// orders of the grid. Smaller numbers come first. One Scores is made per rebuild: nothing it
// reads changes during one. All arithmetic saturates instead of overflowing.
class Scores final
{
public:
    static constexpr qint64 kRankStep = 20;
    static constexpr qint64 kOutsideTable = 99;
    static constexpr qint64 kRankedOffset = 1'000'000;
    static constexpr qint64 kOffTopicPenalty = 50'000'000;
    static constexpr qint64 kUnknownSizePenalty = 20'000'000;
    static constexpr qint64 kNoRanks = 4'611'686'018'427'387'903;

    enum class Order { home, copies, views, longest, engineTurn, largest, score };

    // `picture`: the search is by picture; `size`: the model's size key. Engine positions
    // come from Engines::all().
    Scores(bool picture, QString size);
    // Engine positions from `engineKeys` instead, in table order.
    Scores(bool picture, QString size, const QStringList &engineKeys);

    // The row's position in the engine table; 99 for a source outside it.
    [[nodiscard]] qint64 engineIndex(const QString &key) const;
    [[nodiscard]] qint64 score(const Hit &hit) const;
    [[nodiscard]] qint64 turn(const Hit &hit) const;
    // The smallest rank of any source; 0 without ranks.
    [[nodiscard]] static qint64 lowestRank(const Hit &hit);

    // Whether a strictly comes before b in the order.
    [[nodiscard]] bool before(Order order, const Hit &a, const Hit &b) const;
    // Stable sort: hits the order can't tell apart keep their incoming order.
    void sort(QList<Hit *> &hits, Order order) const;

    // The reels-stable step: while the pager is open, hits it already laid out keep their
    // places and newcomers go to the end in their own order, their ids appended to
    // `reelsOrder`. Unchanged when the pager is closed or there is no reels order.
    [[nodiscard]] static QList<Hit *> holding(const QList<Hit *> &hits, bool reelsOpen, std::optional<QList<int>> &reelsOrder);

private:
    bool m_picture;
    QString m_size;
    QHash<QString, qint64> m_index;
};
