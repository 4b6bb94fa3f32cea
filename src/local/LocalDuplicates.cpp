// Groups of copies among the indexed pictures, and the comparison data the rule needs.

#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "runtime/Pool.h"
#include "runtime/Log.h"
#include "runtime/Web.h"

#include <functional>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <bit>
#include <tuple>
#include <mutex>

// Work for the database queue is a named local handed over by reference: GCC 12 destroys a
// capturing lambda twice when it is a temporary inside a co_await expression.

namespace {

// Length a gradient hash must have, in bytes: fineHashes() ignores a cached hash of another length
// and neither returns nor stores a computed one.
constexpr qsizetype kFineBytes = 64;
// Fewest bytes a stored print may have before usablePrint() turns it into floats.
constexpr qsizetype kSmallestPrint = 64;

// One indexed picture as duplicates() reads it. Its position in the list of rows, not `id`, is
// what pairs, groups and items refer to.
struct Row {
    qint64 id = 0; // the row's own number in the index, the quickest way back to it
    QString path;
    qint64 w = 0;
    qint64 h = 0;
    qint64 size = 0;
    double mtime = 0;
    quint64 dhash = 0;
};

QString fileName(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A null or too short blob gives nullopt, which leaves the item without a print instead of with a
// broken one.
std::optional<std::vector<float>> usablePrint(const LocalDB::Row &row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    const QByteArray bytes = row.blob(column);
    if (bytes.size() < kSmallestPrint)
        return std::nullopt;
    return LocalAnalyzer::floats(bytes);
}

// The last two components of the file's folder, the root not counted.
QString site(const QString &path)
{
    // The lower bound matters for a path without a slash: left(-1) would return the whole string,
    // while left(0) gives an empty folder and so an empty site.
    const QString folder = path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    // "/home/a/Pics/x.jpg" has the parts home, a and Pics; starting at 3 - 2 = 1 gives "a/Pics".
    // With a single folder the start is 0 and that one name is returned.
    return parts.mid(std::max<qsizetype>(0, parts.size() - 2)).join(u'/');
}

RawHit rawHit(const Row &row, qint64 rank, qint64 group, bool keep)
{
    RawHit hit;
    hit.full = QUrl::fromLocalFile(row.path).toString(QUrl::FullyEncoded);
    hit.thumb = hit.full;
    hit.title = fileName(row.path);
    hit.site = site(row.path);
    hit.format = Web::format(hit.full, QString());
    hit.width = row.w;
    hit.height = row.h;
    hit.bytes = row.size;
    hit.rank = rank;
    // duplicates() reads only rows with video = 0, so here the extension alone can still make a
    // hit a video.
    hit.kind = LocalAnalyzer::videoExtensions().contains(QFileInfo(row.path).suffix().toLower()) ? HitKind::video
                                                                                              : HitKind::copy;
    hit.group = group;
    hit.keep = keep;
    return hit;
}

// One slot per file, filled by the workers that compute gradient hashes.
struct Box {
    // Guards the writes to `got`, which has its full size before the first worker starts.
    std::mutex lock;
    std::vector<std::optional<QByteArray>> got;
};
using Computed = QList<std::tuple<QString, double, QByteArray>>;

// One pool for pairing, grouping and hashing, created on first use. Tasks that fan out use a pool
// of their own, since waitForDone() called from a thread of this pool would wait for the caller
// itself.
QThreadPool &comparePool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

// Reads the hashed pictures, lets Duplicates::candidates() find close pairs, loads prints and
// gradient hashes only for pictures in a pair, then groups them and turns each group into hits.
// The work moves between the database queue and comparePool(); every list keeps the order of
// `rows`, so an index stays valid throughout.
QCoro::Task<QList<RawHit>> LocalLibrary::duplicates()
{
    QElapsedTimer clock;
    clock.start();
    // The library may be destroyed during any co_await; the pointer is then null, and members must
    // not be touched.
    QPointer<LocalLibrary> self(this);
    LocalDB *db = m_db.get();
    const auto readingRows = [](LocalDB &d) {
        QList<Row> found;
        d.query(QStringLiteral("SELECT rowid, path, w, h, size, mtime, dhash FROM pics WHERE dhash IS NOT NULL AND video = 0"),
                {}, [&found](const LocalDB::Row &r) {
                    // SQLite integers are signed, so the hash is stored as qint64; the cast keeps
                    // all 64 bits, and -1 comes back as a hash with every bit set.
                    found.append({r.int64(0), r.text(1), r.int64(2), r.int64(3), r.int64(4), r.real(5),
                                  quint64(r.int64(6))});
                });
        return found;
    };
    const QList<Row> rows = co_await db->on(std::cref(readingRows));
    // Same order as `rows`, so the numbers in the pairs are row indexes.
    QList<quint64> hashes;
    for (const Row &row : rows)
        hashes << row.dhash;
    const QFuture<QList<Duplicates::Pair>> pairing =
        Pool::run(comparePool(), [hashes] { return Duplicates::candidates(hashes); });
    QList<Duplicates::Pair> pairs = co_await pairing;
    // A file is never its own copy.
    pairs.removeIf([](const Duplicates::Pair &p) { return p.first == p.second; });

    // A picture may be in several pairs but needs its data read once: pairs (0,3) and (3,5) leave
    // 0, 3 and 5.
    QSet<qint64> involved;
    for (const Duplicates::Pair &p : std::as_const(pairs))
        involved << p.first << p.second;
    QList<qint64> order(involved.cbegin(), involved.cend());
    // A set has no defined order; sorting fixes one, which printArgs and fineArgs then follow
    // entry by entry.
    std::sort(order.begin(), order.end());
    QList<LocalDB::Args> printArgs;
    QList<std::pair<QString, double>> fineArgs;
    for (qint64 i : std::as_const(order)) {
        printArgs.append(LocalDB::Args{rows.at(i).id});
        fineArgs.append({rows.at(i).path, rows.at(i).mtime});
    }
    if (!self)
        co_return {};
    const auto readingPrints = [printArgs, order](LocalDB &d) {
        QHash<qint64, std::vector<float>> found;
        d.select(QStringLiteral("SELECT print FROM pics WHERE rowid = ?"), printArgs,
                 [&found, &order](qsizetype at, const LocalDB::Row &r) {
                     // `at` is the position in printArgs, and order.at(at) turns it back into the
                     // row index: with the order 0, 3, 5, position 1 stands for row 3.
                     if (auto print = usablePrint(r, 0))
                         found.insert(order.at(at), std::move(*print));
                 });
        return found;
    };
    const QHash<qint64, std::vector<float>> prints = co_await db->on(std::cref(readingPrints));
    // fineHashes() is a member that reads m_db, so the library has to exist still.
    if (!self)
        co_return {};
    QCoro::Task<QHash<QString, QByteArray>> hashing = fineHashes(fineArgs);
    const QHash<QString, QByteArray> fine = co_await std::move(hashing);

    QList<Duplicates::Item> items;
    items.reserve(rows.size());
    // Every row gets an item, even one without a pair, because groups and pairs address items by
    // row index. Print and fine hash stay unset where none was found.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        Duplicates::Item item;
        item.dhash = row.dhash;
        if (const auto p = prints.constFind(i); p != prints.constEnd())
            item.print = *p;
        if (const auto f = fine.constFind(row.path); f != fine.constEnd())
            item.fine = *f;
        // A 4000 by 3000 picture has the aspect 1.33 and 12,000,000 pixels; an unknown height
        // gives 0 instead of a division by zero.
        item.aspect = row.h > 0 ? double(row.w) / double(row.h) : 0;
        item.pixels = row.w * row.h;
        item.bytes = row.size;
        item.mtime = row.mtime;
        item.name = fileName(row.path);
        items.append(std::move(item));
    }
    // The groups, and where each member's file really is (empty when it is gone): thousands
    // of file checks, made side by side and away from the main thread.
    using Grouped = std::pair<QList<Duplicates::Group>, QHash<qint64, QString>>;
    // The lists are captured by value, so the task doesn't depend on the coroutine's frame.
    const QFuture<Grouped> grouping = Pool::run(comparePool(), [items, pairs, rows] {
        Grouped grouped{Duplicates::groups(items, pairs), {}};
        QList<qint64> members;
        for (const Duplicates::Group &group : std::as_const(grouped.first))
            members.append(group);
        // Sized before the tasks start: each writes only its own slots and the vector never
        // reallocates, so no lock is needed.
        std::vector<QString> real(static_cast<size_t>(members.size()));
        QThreadPool fan;
        constexpr qsizetype kChecks = 256;
        // 600 members make three tasks, starting at 0, 256 and 512; std::min ends the last one at
        // 600.
        for (qsizetype first = 0; first < members.size(); first += kChecks)
            fan.start([&real, &members, &rows, first] {
                for (qsizetype k = first; k < std::min(members.size(), first + kChecks); ++k) {
                    const QFileInfo info(rows.at(members.at(k)).path);
                    // The same file under two spellings of its folder is one file, not two copies.
                    real[size_t(k)] = info.exists() ? info.canonicalFilePath() : QString();
                }
            });
        // The tasks hold references to locals of this lambda, so they must finish before it reads
        // `real` or returns.
        fan.waitForDone();
        for (qsizetype k = 0; k < members.size(); ++k)
            grouped.second.insert(members.at(k), real[size_t(k)]);
        return grouped;
    });
    const auto [groups, files] = co_await grouping;

    QList<RawHit> hits;
    qint64 number = 0;
    // The first member whose file still exists becomes the kept copy, so the order inside a group
    // decides which one it is. If the first file is gone, the next takes its place.
    for (const Duplicates::Group &group : groups) {
        QList<qint64> kept;
        QSet<QString> seen;
        for (qint64 i : group) {
            const QString real = files.value(i);
            if (real.isEmpty() || seen.contains(real))
                continue;
            if (!kept.isEmpty()) {
                // A group joined through a chain of near pairs may hold pictures that are not
                // copies of the one kept; only the kept copy's own copies are offered as extras.
                const Duplicates::Item &best = items.at(kept.first());
                const Duplicates::Item &other = items.at(i);
                // The XOR leaves a 1 wherever the two hashes differ, and popcount counts them:
                // 1011 against 0010 gives 1001, a distance of 2.
                if (!Duplicates::same(best, other, std::popcount(best.dhash ^ other.dhash)))
                    continue;
            }
            seen.insert(real);
            kept << i;
        }
        // Missing files and rejected members can leave a single picture, which is no duplicate;
        // such a group uses up no number.
        if (kept.size() < 2)
            continue;
        ++number;
        // The rank runs on across groups: a group of three and one of two get ranks 0 to 4 and
        // group numbers 1, 1, 1, 2, 2.
        for (qsizetype k = 0; k < kept.size(); ++k)
            hits.append(rawHit(rows.at(kept.at(k)), hits.size(), number, k == 0));
    }
    Log::write(QString::asprintf("duplicates: %lld groups (%lld pictures) among %lld, %lld close pairs, in %.1fs",
                                 qint64(number), qint64(hits.size()), qint64(rows.size()), qint64(pairs.size()),
                                 clock.elapsed() / 1000.0));
    co_return hits;
}

// Returns gradient hashes by path, from the `fine` table where the entry is current and computed
// otherwise. A file without a usable hash is simply absent from the result, so callers must look
// it up rather than assume it.
QCoro::Task<QHash<QString, QByteArray>> LocalLibrary::fineHashes(QList<std::pair<QString, double>> files)
{
    if (files.isEmpty())
        co_return {};
    QPointer<LocalLibrary> self(this);
    LocalDB *db = m_db.get();
    QList<LocalDB::Args> args;
    for (const std::pair<QString, double> &file : files)
        args.append({file.first});
    const auto readingCache = [args, files](LocalDB &d) {
        QHash<QString, QByteArray> cached;
        d.select(QStringLiteral("SELECT mtime, hash FROM fine WHERE path = ?"), args,
                 [&cached, &files](qsizetype at, const LocalDB::Row &r) {
                     const QByteArray hash = r.blob(1);
                     // A cached hash counts only while the file's time is less than a second from
                     // the stored one: 100.0 matches 100.9 but not 101.0.
                     if (std::abs(r.real(0) - files.at(at).second) < 1.0 && hash.size() == kFineBytes)
                         cached.insert(files.at(at).first, hash);
                 });
        return cached;
    };
    QHash<QString, QByteArray> hashes = co_await db->on(std::cref(readingCache));
    QList<std::pair<QString, double>> missing;
    for (const auto &file : std::as_const(files))
        if (!hashes.contains(file.first))
            missing.append(file);
    // With the library gone, the cached hashes are still returned but nothing new is computed.
    if (missing.isEmpty() || !self)
        co_return hashes;

    const QFuture<Computed> computing = Pool::run(comparePool(), [missing] {
        auto box = std::make_shared<Box>();
        box->got.resize(missing.size());
        QThreadPool fan;
        for (qsizetype i = 0; i < missing.size(); ++i)
            fan.start([box, i, path = missing.at(i).first] {
                // Hashing happens before the lock is taken, so the workers run side by side and
                // wait only to store a result.
                auto hash = LocalAnalyzer::fineHash(QUrl::fromLocalFile(path));
                const std::lock_guard guard(box->lock);
                box->got[i] = std::move(hash);
            });
        fan.waitForDone();
        Computed stored;
        // A failed hash isn't stored, so that file is tried again on the next call.
        for (qsizetype i = 0; i < missing.size(); ++i)
            if (box->got[i] && box->got[i]->size() == kFineBytes)
                stored.append({missing.at(i).first, missing.at(i).second, *box->got[i]});
        return stored;
    });
    const Computed computed = co_await computing;
    if (!self)
        co_return hashes;
    QList<LocalDB::Args> rows;
    for (const std::tuple<QString, double, QByteArray> &one : computed) {
        // Path, time and hash follow the placeholders of the INSERT below. The time is the
        // caller's, the one the next cache lookup compares with.
        rows.append({std::get<0>(one), std::get<1>(one), std::get<2>(one)});
        hashes.insert(std::get<0>(one), std::get<2>(one));
    }
    if (!rows.isEmpty()) {
        const auto storing = [rows](LocalDB &d) {
            d.run(QStringLiteral("INSERT OR REPLACE INTO fine (path, mtime, hash) VALUES (?, ?, ?)"), rows);
        };
        co_await db->on(std::cref(storing));
    }
    co_return hashes;
}

// Builds comparison items for the given paths from the index alone. A path without a row is absent
// from the result, and `fine` stays unset because no gradient hash is looked up here.
QCoro::Task<QHash<QString, Duplicates::Item>> LocalLibrary::fingerprints(QStringList paths)
{
    QList<LocalDB::Args> args;
    for (const QString &path : paths)
        args.append({path});
    const auto reading = [args, paths](LocalDB &d) {
        QHash<QString, Duplicates::Item> items;
        d.select(QStringLiteral("SELECT w, h, size, mtime, dhash, print FROM pics WHERE path = ?"), args,
                 [&items, &paths](qsizetype at, const LocalDB::Row &r) {
                     Duplicates::Item item;
                     const qint64 w = r.int64(0);
                     const qint64 h = r.int64(1);
                     item.dhash = quint64(r.int64(4));
                     item.print = usablePrint(r, 5);
                     item.aspect = h > 0 ? double(w) / double(h) : 0;
                     item.pixels = w * h;
                     item.bytes = r.int64(2);
                     item.mtime = r.real(3);
                     item.name = fileName(paths.at(at));
                     items.insert(paths.at(at), std::move(item));
                 });
        return items;
    };
    co_return co_await m_db->on(std::cref(reading));
}
