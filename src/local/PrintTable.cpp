/*
 * Loads the stored prints of pictures into parallel arrays and ranks them against one query print
 * by measuring every row. load() fills a table through append(), which keeps entry i of each list
 * and the floats from flat[i * dims] on describing the same picture. nearest() relies on that
 * alignment: it sorts row numbers rather than rows, then builds hits from the closest ones.
 */
#include "local/PrintTable.h"

#include "local/LocalDB.h"
#include "local/LocalHit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

void PrintTable::append(const QString &path, qint64 width, qint64 height, qint64 bytes, quint64 hash, const float *print)
{
    paths << path;
    w << width;
    h << height;
    size << bytes;
    dhash << hash;
    // dims must be set before the first append, since it decides how many floats are copied here
    // and where nearest() looks for a row.
    flat.insert(flat.end(), print, print + dims);
}

PrintTable PrintTable::load(LocalDB &db, qsizetype dims)
{
    PrintTable table;
    table.dims = dims;
    // The count first, so the arrays grow once.
    qint64 count = 0;
    db.query(QStringLiteral("SELECT COUNT(*) FROM pics WHERE print IS NOT NULL AND video = 0"), {},
             [&count](const LocalDB::Row &r) { count = r.int64(0); });
    if (count > 0) {
        table.paths.reserve(count);
        table.w.reserve(count);
        table.h.reserve(count);
        table.size.reserve(count);
        table.dhash.reserve(count);
        table.flat.reserve(size_t(count) * size_t(dims));
    }
    const qsizetype bytes = dims * qsizetype(sizeof(float));
    // Blob bytes carry no alignment for floats; each print is copied through this buffer.
    std::vector<float> floats(static_cast<size_t>(dims));
    db.query(QStringLiteral("SELECT path, w, h, size, dhash, print FROM pics WHERE print IS NOT NULL AND video = 0"), {},
             [&table, &floats, bytes](const LocalDB::Row &r) {
                 if (r.isNull(5))
                     return;
                 const QByteArray print = r.blob(5);
                 // A blob of another length would shift every later row in flat. With 4-byte
                 // floats and dims 512, only blobs of 2048 bytes pass.
                 if (print.size() != bytes || bytes == 0)
                     return;
                 std::memcpy(floats.data(), print.constData(), size_t(bytes));
                 table.append(r.text(0), r.int64(1), r.int64(2), r.int64(3), quint64(r.int64(4)), floats.data());
             });
    return table;
}

QList<RawHit> PrintTable::nearest(const std::vector<float> &print, quint64 hash) const
{
    // An empty table also leaves here, because order.front() below needs at least one row.
    if (qsizetype(print.size()) != dims || dims == 0 || rows() == 0)
        return {};
    const qsizetype n = rows();
    std::vector<float> distance(static_cast<size_t>(n), 0.0f);
    const float *q = print.data();
    for (qsizetype i = 0; i < n; ++i) {
        const float *row = flat.data() + i * dims;
        float sum = 0;
        for (qsizetype k = 0; k < dims; ++k) {
            const float d = q[k] - row[k];
            sum += d * d;
        }
        // A damaged print must not upset the ordering: it lies farther than any other.
        distance[size_t(i)] = std::isnan(sum) ? std::numeric_limits<float>::infinity() : std::sqrt(sum);
    }
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so rows at equal distance keep the table's order.
    std::stable_sort(order.begin(), order.end(),
                     [&distance](qsizetype a, qsizetype b) { return distance[size_t(a)] < distance[size_t(b)]; });
    // A nearest distance of 0.3 gives 0.54 and leaves the cut-off at 0.9; a nearest distance of
    // 0.6 raises it to 1.08.
    const float cutOff = std::max(kCutOff, kCutOffScale * distance[size_t(order.front())]);

    QList<RawHit> hits;
    const qsizetype walked = std::min(n, kNearest);
    for (qsizetype at = 0; at < walked; ++at) {
        const qsizetype i = order[size_t(at)];
        const float d = distance[size_t(i)];
        // Rows past the cut-off still fill the list up to 60 hits, so a table of 40 rows returns
        // all 40.
        if (d > cutOff && hits.size() >= kAtLeast)
            continue;
        RawHit hit = LocalHit{paths.at(i), w.at(i), h.at(i), size.at(i)}.raw(hits.size());
        if (hit.kind != HitKind::video) {
            // The XOR leaves a 1 for each differing bit: 1011 and 0110 give 1101, three bits
            // apart, which counts as a copy.
            const bool copy = d < kCopyDistance || (hash != 0 && std::popcount(dhash.at(i) ^ hash) <= kCopyBits);
            hit.kind = copy ? HitKind::copy : HitKind::similar;
        }
        hits.append(std::move(hit));
    }
    return hits;
}
