#pragma once

#include "runtime/RawHit.h"

#include <QList>
#include <QStringList>

#include <vector>

class LocalDB;

// The feature prints the index stores for its pictures, one row per picture whose print has
// the table's length, the prints one after another in one array so that a search measures
// every distance in one pass. Rows keep the database's order.
struct PrintTable {
    QStringList paths;
    QList<qint64> w;
    QList<qint64> h;
    QList<qint64> size;
    QList<quint64> dhash; // 0 when the index has none
    qsizetype dims = 0;   // floats per print
    std::vector<float> flat;

    // Distances and counts of the search by a similar picture.
    static constexpr float kCutOff = 0.9f;
    static constexpr float kCutOffScale = 1.8f;
    static constexpr float kCopyDistance = 0.25f;
    static constexpr int kCopyBits = 4;
    static constexpr qsizetype kNearest = 600;
    static constexpr qsizetype kAtLeast = 60;

    [[nodiscard]] qsizetype rows() const { return paths.size(); }

    // Appends a row; `print` must hold `dims` floats.
    void append(const QString &path, qint64 width, qint64 height, qint64 bytes, quint64 hash, const float *print);

    // The rows of the index's pictures (no videos) whose print holds exactly `dims` floats.
    // Runs on the database queue.
    [[nodiscard]] static PrintTable load(LocalDB &db, qsizetype dims);

    // The rows nearest `print`, nearest first: every row within the cut-off (0.9, or 1.8 times
    // the nearest distance when that is more) among the nearest 600, and at least the nearest
    // 60. Near-identical rows (closer than 0.25, or a difference hash at most 4 bits from
    // `hash` when that is not 0) are copies, the others similar. Nothing when the print's
    // length is not the table's.
    [[nodiscard]] QList<RawHit> nearest(const std::vector<float> &print, quint64 hash) const;
};
