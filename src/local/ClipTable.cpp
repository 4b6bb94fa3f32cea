/*
 * Keeps stored picture vectors in memory and merges matches by meaning with hits found by words.
 * Loading fills two parallel stores, so row i of the file list owns the 512 floats that start at i
 * * 512 in the flat array. Ranking scores the rows against one query, splits them by score, then
 * fills one answer from three sources that share a set of listed paths and a limit.
 */
#include "local/ClipTable.h"

#include "local/LocalDB.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// Sixteen independent sums let the compiler keep them in vector registers: a single running
// sum would have to be added in order, which it may not reorder into lanes.
constexpr qsizetype kLanes = 16;
// The loop in dot() has no tail: 512 floats make exactly 32 rounds of 16, and a remainder would
// read past the end of both vectors.
static_assert(ClipTable::kDimensions % kLanes == 0);

float dot(const float *a, const float *b)
{
    float lanes[kLanes] = {};
    for (qsizetype j = 0; j < ClipTable::kDimensions; j += kLanes) {
        for (qsizetype k = 0; k < kLanes; ++k)
            lanes[k] += a[j + k] * b[j + k];
    }
    float sum = 0;
    for (const float lane : lanes)
        sum += lane;
    return sum;
}

// The file a word hit stands for: the path of its file address, or the address itself.
QString filePath(const QString &full)
{
    const QUrl url(full, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url.path(QUrl::FullyDecoded) : full;
}

} // namespace

void ClipTable::append(const LocalHit &file, const float *vector)
{
    // Both stores must grow together, because scores() steps through the floats by the number of
    // files.
    files.append(file);
    flat.insert(flat.end(), vector, vector + kDimensions);
}

ClipTable ClipTable::load(LocalDB &db)
{
    ClipTable table;
    // Blob bytes carry no alignment for floats; each vector is copied through this buffer.
    std::vector<float> vector(static_cast<size_t>(kDimensions));
    // The numbers passed to the row readers below are positions in this column list, so the two
    // must change together.
    db.query(QStringLiteral("SELECT path, w, h, size, mtime, video, dur, clip FROM pics WHERE length(clip) = %1 "
                            "ORDER BY mtime DESC")
                 .arg(kVectorBytes),
             {}, [&table, &vector](const LocalDB::Row &r) {
                 if (r.isNull(7))
                     return;
                 const QByteArray blob = r.blob(7);
                 // The copy below reads exactly kVectorBytes, so the size is checked on the blob
                 // actually received.
                 if (blob.size() != kVectorBytes)
                     return;
                 std::memcpy(vector.data(), blob.constData(), size_t(kVectorBytes));
                 table.append({r.text(0), r.int64(1), r.int64(2), r.int64(3), r.real(4), r.int64(5) != 0, r.real(6)},
                              vector.data());
             });
    return table;
}

std::vector<float> ClipTable::scores(const float *query) const
{
    std::vector<float> out(static_cast<size_t>(rows()));
    const float *row = flat.data();
    for (qsizetype i = 0; i < rows(); ++i, row += kDimensions)
        out[size_t(i)] = dot(row, query);
    return out;
}

ClipTable::Answer ClipTable::ranked(const std::vector<float> &query, const QString &kind, const QList<RawHit> &own,
                                    qsizetype limit) const
{
    Answer answer;
    // dot() reads kDimensions floats unchecked, so a query of another length gets an empty answer.
    if (qsizetype(query.size()) != kDimensions)
        return answer;
    const std::vector<float> score = scores(query.data());
    const bool videosOnly = kind == QLatin1String("videos");
    const bool picturesOnly = kind == QLatin1String("pictures");
    std::vector<qsizetype> strong;
    std::vector<qsizetype> weak;
    for (qsizetype i = 0; i < rows(); ++i) {
        const bool video = files.at(i).video;
        if ((videosOnly && !video) || (picturesOnly && video))
            continue;
        // With kStrong at 0.04, a score of 0.05 is strong, 0.01 is weak, and 0 or less is dropped.
        const float s = score[size_t(i)];
        if (s >= kStrong)
            strong.push_back(i);
        else if (s > 0)
            weak.push_back(i);
    }
    const auto better = [&score](qsizetype a, qsizetype b) { return score[size_t(a)] > score[size_t(b)]; };
    // Stable, so rows with equal scores keep their table order, which load() makes newest first.
    std::stable_sort(strong.begin(), strong.end(), better);
    std::stable_sort(weak.begin(), weak.end(), better);
    answer.strong = qsizetype(strong.size());

    QSet<QString> listed;
    const auto add = [&](qsizetype i) {
        const LocalHit &file = files.at(i);
        if (answer.hits.size() >= limit || listed.contains(file.path))
            return;
        listed.insert(file.path);
        answer.hits.append(file.raw(answer.hits.size()));
    };
    for (const qsizetype i : strong)
        add(i);
    // A word hit already listed as strong is skipped, while one that is also a weak match keeps
    // this earlier place: strong A, words B and A, weak B and C give A, B, C with ranks 0, 1, 2.
    for (const RawHit &hit : own) {
        if (answer.hits.size() >= limit)
            break;
        const QString path = filePath(hit.full);
        if (listed.contains(path))
            continue;
        listed.insert(path);
        RawHit kept = hit;
        kept.rank = answer.hits.size();
        answer.hits.append(std::move(kept));
    }
    for (const qsizetype i : weak)
        add(i);
    return answer;
}
