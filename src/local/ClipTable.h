#pragma once

#include "local/LocalHit.h"
#include "runtime/RawHit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class LocalDB;

// The CLIP vectors the background pass stored, one row per indexed file that has one, newest
// first, the vectors one after another in one array so that a query is scored in one pass.
struct ClipTable {
    QList<LocalHit> files;
    std::vector<float> flat; // kDimensions floats per row

    static constexpr qsizetype kDimensions = 512;
    static constexpr qsizetype kVectorBytes = kDimensions * qsizetype(sizeof(float));
    // A row scoring at least this much is a match by meaning; above 0 and below it, a weak one.
    static constexpr float kStrong = 0.04f;
    static constexpr qsizetype kLimit = 3000;

    [[nodiscard]] qsizetype rows() const { return files.size(); }

    // Appends a row; `vector` holds kDimensions floats.
    void append(const LocalHit &file, const float *vector);

    // Every row whose stored vector is whole, newest first. Runs on the database queue.
    [[nodiscard]] static ClipTable load(LocalDB &db);

    // The dot product of each row with the query vector (kDimensions floats).
    [[nodiscard]] std::vector<float> scores(const float *query) const;

    struct Answer {
        QList<RawHit> hits;
        qsizetype strong = 0; // every strong match of the kind, also those past the limit
    };
    // The strong matches best first, then the word hits `own` in their order, then the weak
    // matches best first; each file once, in its first place, at most `limit` results ranked by
    // position. Rows of the other kind ("videos" or "pictures") take no part.
    [[nodiscard]] Answer ranked(const std::vector<float> &query, const QString &kind, const QList<RawHit> &own,
                                qsizetype limit = kLimit) const;
};
