#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

class Hit;

// The one rule by which two pictures are the same picture, and the steps that turn a list of
// pictures into groups of copies: close pairs by difference hash, pairs joined into groups by
// the rule, each group best copy first, groups by the space they waste. No state is kept.
class Duplicates final
{
public:
    Duplicates() = delete;

    // One picture to compare.
    struct Item {
        quint64 dhash = 0;                       // 0 when the picture had none
        std::optional<std::vector<float>> print; // the feature print; none when unknown
        std::optional<QByteArray> fine;          // the 64-byte gradient hash; none when unknown
        double aspect = 0;                       // width / height; 0 when unknown
        qint64 pixels = 0;                       // width × height
        qint64 bytes = 0;                        // file size; 0 or less when unknown
        double mtime = 0;                        // seconds since 1970; 0 or less when unknown
        QString name;                            // the file name, only to break ties
    };

    // Two indexes, first < second, and the distance of their difference hashes (0 to 64).
    struct Pair {
        qint64 first = 0;
        qint64 second = 0;
        qint64 distance = 0;
        friend bool operator==(const Pair &, const Pair &) = default;
    };

    // Indexes into the item list, at least two, best copy first.
    using Group = QList<qint64>;

    // Difference hashes up to this far apart are candidates; low-detail ones only up to
    // kLowDetailDistance.
    static constexpr qint64 kPairDistance = 8;
    static constexpr qint64 kLowDetailDistance = 2;
    // A hash with fewer or more set bits than these holds little detail.
    static constexpr int kFewestBits = 7;
    static constexpr int kMostBits = 57;
    // The search stops taking rows once it holds more pairs than this.
    static constexpr qsizetype kMostPairs = 16'000'000;
    // Aspects that differ by more than this share of the larger belong to different pictures.
    static constexpr double kAspectSlack = 0.03;
    // Gradient hashes: distances below kLowDetailFine for low-detail pictures, at most kFine
    // for others; feature prints below kPrintDistance.
    static constexpr qint64 kLowDetailFine = 7;
    static constexpr qint64 kFine = 16;
    static constexpr float kPrintDistance = 0.9f;

    // Close pairs of difference hashes, by first then second index; found in parallel, and
    // blocks until all are done.
    [[nodiscard]] static QList<Pair> candidates(const QList<quint64> &hashes);
    // Groups of copies, largest waste first; the pairs are found from the items' hashes when
    // none are given.
    [[nodiscard]] static QList<Group> groups(const QList<Item> &items, const std::optional<QList<Pair>> &pairs = {});
    // Whether two pictures whose difference hashes are `bits` apart are the same picture.
    [[nodiscard]] static bool same(const Item &a, const Item &b, qint64 bits);
    // Whether the first is the better copy to keep.
    [[nodiscard]] static bool better(const Item &a, const Item &b);
    // The caption of one group of results, in group order. Main thread.
    [[nodiscard]] static QString title(const QList<Hit *> &hits);

    // A hash with too few or too many set bits to tell pictures apart by itself.
    [[nodiscard]] static bool lowDetail(quint64 hash);

private:
    // Where the workers leave their pairs: one slot per run of rows.
    struct Box {
        std::mutex lock;
        std::vector<QList<Pair>> parts;
    };
    struct BlockIndex;
    static BlockIndex blockIndex(const QList<quint64> &hashes, int b);
    // The pairs of rows first to last (not included) with every later hash.
    static QList<Pair> rows(const QList<quint64> &hashes, const std::vector<char> &low,
                            const std::vector<BlockIndex> &blocks, qsizetype first, qsizetype last);
};
