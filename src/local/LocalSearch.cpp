// The searches of the local index: the dispatch of a query, the search by words, the folder
// listing and the search by a similar picture.

#include "clip/Clip.h"
#include "clip/ClipPass.h"
#include "clip/PhotoEngine.h"
#include "local/ClipTable.h"
#include "local/FeaturePrint.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalHit.h"
#include "local/LocalLibrary.h"
#include "local/PrintTable.h"
#include "runtime/Log.h"
#include "runtime/Pool.h"
#include "runtime/Query.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <vector>

// Work for the database queue is a named local handed over by reference, and tasks are made
// in statements of their own: GCC 12 destroys the temporaries of a co_await expression twice
// when they own anything.

struct LocalLibrary::TableLoad {
    QFuture<SharedTable> done;
};

namespace {

constexpr qsizetype kWordLimit = 3000;
constexpr qsizetype kWordRows = 50000;
constexpr qsizetype kNewest = 3000;
constexpr qsizetype kFolderLimit = 5000;
constexpr qsizetype kMergedLimit = 3000;
// The background pass gives way for this long after a search by meaning, so that a user who
// searches again finds the encoders free.
constexpr double kPassHold = 4;

QThreadPool &searchPool()
{
    static QThreadPool pool;
    return pool;
}

QString kindFilter(const QString &kind)
{
    if (kind == QLatin1String("videos"))
        return QStringLiteral(" AND video = 1");
    if (kind == QLatin1String("pictures"))
        return QStringLiteral(" AND video = 0");
    return {};
}

// A LIKE pattern that finds the word itself: its wildcards and the escape character are
// escaped, so "50%" or "my_trip" match those very characters and nothing else.
QString containing(const QString &word)
{
    QString pattern;
    pattern.reserve(word.size() + 2);
    pattern += u'%';
    for (const QChar c : word) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    pattern += u'%';
    return pattern;
}

// The first seven columns of a listing: path, w, h, size, mtime, video, dur.
LocalHit indexRow(const LocalDB::Row &r)
{
    return {r.text(0), r.int64(1), r.int64(2), r.int64(3), r.real(4), r.int64(5) != 0, r.real(6)};
}

// One row of the own word search and where its words were found.
struct Found {
    LocalHit file;
    qint64 score = 0;
};

// 4 points for a word in the name, 3 in the labels, 2 in the folder, 1 in the text.
qint64 score(const QStringList &words, const QString &name, const QString &folder, const QString &labels,
             const QString &text)
{
    qint64 points = 0;
    for (const QString &word : words) {
        if (name.contains(word))
            points += 4;
        if (labels.contains(word))
            points += 3;
        if (folder.contains(word))
            points += 2;
        if (text.contains(word))
            points += 1;
    }
    return points;
}

QList<Found> wordRows(LocalDB &db, const QStringList &words, const QString &filter)
{
    QStringList conditions;
    LocalDB::Args args;
    for (const QString &word : words) {
        conditions << QStringLiteral("(name || ' ' || folder || ' ' || labels || ' ' || text) LIKE ? ESCAPE '\\'");
        args << containing(word);
    }
    const QString sql =
        QStringLiteral("SELECT path, w, h, size, mtime, video, dur, name, folder, labels, text FROM pics WHERE ")
        + conditions.join(QStringLiteral(" AND ")) + u' ' + filter
        + QStringLiteral(" ORDER BY mtime DESC LIMIT %1").arg(kWordRows);
    QList<Found> found;
    db.query(sql, args, [&found, &words](const LocalDB::Row &r) {
        found.append({indexRow(r), score(words, r.text(7), r.text(8), r.text(9), r.text(10))});
    });
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.file.mtime > b.file.mtime;
    });
    if (found.size() > kWordLimit)
        found.resize(kWordLimit);
    return found;
}

QList<Found> newestRows(LocalDB &db, const QString &filter)
{
    QList<Found> found;
    db.query(QStringLiteral("SELECT path, w, h, size, mtime, video, dur FROM pics WHERE 1 ") + filter
                 + QStringLiteral(" ORDER BY mtime DESC LIMIT ?"),
             {kNewest}, [&found](const LocalDB::Row &r) { found.append({indexRow(r), 0}); });
    return found;
}

// The own word search on the database queue, its rows already made results.
QList<RawHit> ownHits(LocalDB &db, const QStringList &words, const QString &filter)
{
    const QList<Found> found = words.isEmpty() ? newestRows(db, filter) : wordRows(db, words, filter);
    QList<RawHit> hits;
    hits.reserve(found.size());
    for (qsizetype i = 0; i < found.size(); ++i)
        hits.append(found.at(i).file.raw(i));
    return hits;
}

// Standard base64 only: its alphabet, padded to whole groups of four, nothing in between.
std::optional<QByteArray> decodedPicture(const QString &b64)
{
    if (b64.isEmpty() || b64.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(b64.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// What the search by a picture compares: the query's feature print and difference hash.
struct Probe {
    std::vector<float> print;
    quint64 hash = 0;
};

std::optional<Probe> probe(const QByteArray &bytes)
{
    const std::optional<QImage> picture = LocalAnalyzer::cgImage(bytes);
    if (!picture)
        return std::nullopt;
    // The print exactly as the indexer's look() makes it; its labels would only cost a
    // classifier pass here.
    Probe probe{FeaturePrint::of(*picture), LocalAnalyzer::dhash(*picture).value_or(0)};
    if (probe.print.empty())
        return std::nullopt;
    return probe;
}

QCoro::Task<> fillTable(LocalDB *db, qsizetype dims, std::shared_ptr<QPromise<std::shared_ptr<const PrintTable>>> promise)
{
    const auto loading = [dims](LocalDB &d) { return std::make_shared<const PrintTable>(PrintTable::load(d, dims)); };
    QCoro::Task<std::shared_ptr<const PrintTable>> reading = db->on(std::cref(loading));
    std::shared_ptr<const PrintTable> table = co_await std::move(reading);
    promise->addResult(std::move(table));
    promise->finish();
}

} // namespace

QStringList LocalLibrary::words(const QString &text)
{
    const QString folded = LocalAnalyzer::folded(text);
    QStringList list;
    QString word;
    // Every character of the White_Space property is in the basic plane, where isSpace()
    // answers exactly for them.
    for (const QChar c : folded) {
        if (c.isSpace() || c == u',') {
            if (!word.isEmpty())
                list << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        list << word;
    return list;
}

PhotoEngine &LocalLibrary::photoEngine() const
{
    return m_engine ? *m_engine : PhotoEngine::shared();
}

Nuvarra &LocalLibrary::companion() const
{
    return m_companion ? *m_companion : Nuvarra::shared();
}

QList<RawHit> LocalLibrary::hits(const QList<Nuvarra::Found> &found)
{
    QList<RawHit> list;
    list.reserve(found.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        const Nuvarra::Found &one = found.at(i);
        list.append(LocalHit{one.path, one.w, one.h}.raw(i));
    }
    return list;
}

QCoro::Task<QList<RawHit>> LocalLibrary::search(Query query)
{
    QPointer<LocalLibrary> self(this);
    if (query.duplicates) {
        QCoro::Task<QList<RawHit>> groups = duplicates();
        co_return co_await std::move(groups);
    }
    if (!query.folder.isEmpty()) {
        QCoro::Task<QList<RawHit>> listing = folderItems(query.folder, query.deep, query.kind);
        co_return co_await std::move(listing);
    }
    if (std::optional<QByteArray> picture = decodedPicture(query.b64)) {
        // The companion application, when it answers, knows the pictures better than the
        // index's prints do.
        QCoro::Task<std::optional<QList<Nuvarra::Found>>> asking = companion().similar(*picture);
        const std::optional<QList<Nuvarra::Found>> answered = co_await std::move(asking);
        if (!self)
            co_return {};
        if (answered && !answered->isEmpty())
            co_return hits(*answered);
        QCoro::Task<QList<RawHit>> alike = self->similar(std::move(*picture));
        co_return co_await std::move(alike);
    }
    const QStringList list = words(query.text);
    QCoro::Task<QList<RawHit>> byWords = ownSearch(list, query.kind);
    QList<RawHit> own = co_await std::move(byWords);
    if (list.isEmpty() || !self)
        co_return own;
    QCoro::Task<std::optional<QList<RawHit>>> byMeaning = self->clipSearch(query.text, query.kind, own);
    std::optional<QList<RawHit>> meant = co_await std::move(byMeaning);
    if (meant)
        co_return std::move(*meant);
    // The companion is never asked about videos.
    if (query.kind == QLatin1String("videos") || !self)
        co_return own;
    QCoro::Task<std::optional<QList<Nuvarra::Found>>> asking = self->companion().search(query.text);
    const std::optional<QList<Nuvarra::Found>> answered = co_await std::move(asking);
    if (!answered || answered->isEmpty())
        co_return own;
    co_return merged(*answered, own);
}

QList<RawHit> LocalLibrary::merged(const QList<Nuvarra::Found> &answered, const QList<RawHit> &own)
{
    QSet<QString> answeredPaths;
    for (const Nuvarra::Found &one : answered)
        answeredPaths.insert(one.path);
    QList<RawHit> list = hits(answered);
    for (const RawHit &hit : own) {
        if (list.size() >= kMergedLimit)
            break;
        const QUrl url(hit.full, QUrl::StrictMode);
        const QString path = url.isValid() ? url.path(QUrl::FullyDecoded) : QString();
        if (answeredPaths.contains(path))
            continue;
        RawHit kept = hit;
        kept.rank = list.size();
        list.append(std::move(kept));
    }
    if (list.size() > kMergedLimit)
        list.resize(kMergedLimit);
    return list;
}

QCoro::Task<std::optional<QList<RawHit>>> LocalLibrary::clipSearch(QString text, QString kind, QList<RawHit> own)
{
    QPointer<LocalLibrary> self(this);
    PhotoEngine &engine = photoEngine();
    if (!engine.installed())
        co_return std::nullopt;
    const std::shared_ptr<Clip> clip = engine.clip();
    if (!clip)
        co_return std::nullopt;
    engine.pass().hold(kPassHold);

    const QFuture<std::optional<Clip::Vector>> encoding = Pool::run(searchPool(), [clip, text] { return clip->query(text); });
    const std::optional<Clip::Vector> query = co_await encoding;
    if (!query || !self)
        co_return std::nullopt;

    std::shared_ptr<const ClipTable> table;
    if (self->m_clipTable && self->m_clipTableAt == self->m_clipGeneration) {
        table = self->m_clipTable;
    } else {
        const qint64 generation = self->m_clipGeneration;
        const auto loading = [](LocalDB &d) { return std::make_shared<const ClipTable>(ClipTable::load(d)); };
        QCoro::Task<std::shared_ptr<const ClipTable>> reading = self->m_db->on(std::cref(loading));
        table = co_await std::move(reading);
        if (!self)
            co_return std::nullopt;
        self->m_clipTable = table;
        self->m_clipTableAt = generation;
    }
    if (!table || table->rows() == 0)
        co_return std::nullopt;

    const QFuture<ClipTable::Answer> ranking =
        Pool::run(searchPool(), [table, query, kind, own] { return table->ranked(*query, kind, own); });
    ClipTable::Answer answer = co_await ranking;
    Log::write(QStringLiteral("photo search \"%1\": %2 by meaning, %3 by name or label, of %4")
                   .arg(text, QString::number(answer.strong), QString::number(own.size()),
                        QString::number(table->rows())));
    co_return std::move(answer.hits);
}

QCoro::Task<QList<RawHit>> LocalLibrary::ownSearch(QStringList words, QString kind)
{
    LocalDB *db = m_db.get();
    const QString filter = kindFilter(kind);
    const auto searching = [words, filter](LocalDB &d) { return ownHits(d, words, filter); };
    QCoro::Task<QList<RawHit>> reading = db->on(std::cref(searching));
    co_return co_await std::move(reading);
}

QCoro::Task<QList<RawHit>> LocalLibrary::folderItems(QString folder, bool deep, QString kind)
{
    LocalDB *db = m_db.get();
    const std::pair<QString, QString> span = range(folder);
    const QString sql = QStringLiteral("SELECT path, w, h, size, mtime, video, dur FROM pics WHERE path >= ? AND path < ? ")
                        + kindFilter(kind) + QStringLiteral(" ORDER BY mtime DESC");
    const auto listing = [span, deep, sql](LocalDB &d) {
        QList<RawHit> hits;
        // Every path in the range begins with the prefix, so what follows it starts here.
        const qsizetype rest = span.first.size();
        d.query(sql, {span.first, span.second}, [&hits, deep, rest](const LocalDB::Row &r) {
            if (hits.size() >= kFolderLimit)
                return;
            const LocalHit file = indexRow(r);
            if (!deep && file.path.indexOf(u'/', rest) >= 0)
                return;
            hits.append(file.raw(hits.size()));
        });
        return hits;
    };
    QCoro::Task<QList<RawHit>> reading = db->on(std::cref(listing));
    co_return co_await std::move(reading);
}

QCoro::Task<QList<RawHit>> LocalLibrary::similar(QByteArray bytes)
{
    QPointer<LocalLibrary> self(this);
    // Decoding a large picture takes a while, so it leaves the main thread with the rest.
    const QFuture<std::optional<Probe>> probing = Pool::run(searchPool(), [bytes] { return probe(bytes); });
    const std::optional<Probe> query = co_await probing;
    if (!query || !self)
        co_return {};
    QCoro::Task<SharedTable> loading = printTable(self, qsizetype(query->print.size()));
    const SharedTable table = co_await std::move(loading);
    if (!table || table->rows() == 0)
        co_return {};
    const QFuture<QList<RawHit>> measuring =
        Pool::run(searchPool(), [table, query] { return table->nearest(query->print, query->hash); });
    co_return co_await measuring;
}

QCoro::Task<LocalLibrary::SharedTable> LocalLibrary::printTable(QPointer<LocalLibrary> self, qsizetype dims)
{
    // A load begun by another search may be for prints of another length; then one more
    // round loads the table this search can use.
    for (int round = 0; round < 2 && self; ++round) {
        if (self->m_table && self->m_table->dims == dims) {
            // A copy: QCoro's co_return moves even from an lvalue, which would empty the cache.
            SharedTable cached = self->m_table;
            co_return cached;
        }
        if (!self->m_tablesWatched) {
            self->m_tablesWatched = true;
            LocalLibrary *library = self.data();
            connect(library, &LocalLibrary::tablesCleared, library, [library] {
                library->m_table.reset();
                library->m_tableLoad.reset();
            });
        }
        if (!self->m_tableLoad) {
            auto promise = std::make_shared<QPromise<SharedTable>>();
            promise->start();
            self->m_tableLoad = std::make_shared<TableLoad>(TableLoad{promise->future()});
            fillTable(self->m_db.get(), dims, promise);
        }
        const std::shared_ptr<TableLoad> load = self->m_tableLoad;
        const QFuture<SharedTable> done = load->done;
        SharedTable table = co_await done;
        if (!self)
            co_return SharedTable();
        // Only the first of the waiting searches keeps the table, and only while the rows
        // have not changed since the load began (a change drops the load under way).
        if (self->m_tableLoad == load) {
            self->m_table = table;
            self->m_tableLoad.reset();
        }
        if (table && table->dims == dims)
            co_return table;
    }
    co_return SharedTable();
}
