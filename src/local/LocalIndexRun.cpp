// The indexing run of LocalLibrary: walk the folders, compare with the rows, delete the gone
// ones, read new and changed files a few at a time and write them in batches.

#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "runtime/Pool.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

#include <functional>
#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>

struct LocalLibrary::Found {
    QString real; // where the file lies, links resolved on the way to the folder
    QString path; // under the folder's own spelling
    qint64 size = 0;
    double mtime = 0;
};

// Work for the database queue is a named local handed over by reference: GCC 12 destroys a
// capturing lambda twice when it is a temporary inside a co_await expression.

namespace {

const QString kInsert = QStringLiteral(
    "INSERT OR REPLACE INTO pics (path, name, folder, size, mtime, w, h, labels, text, print, dhash, added, ocr, "
    "video, dur) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
const QString kRememberUnread = QStringLiteral("INSERT OR REPLACE INTO unread (path, size, mtime) VALUES (?,?,?)");
const QString kForgetUnread = QStringLiteral("DELETE FROM unread WHERE path = ?");
constexpr qsizetype kBatch = 64;
constexpr qint64 kSmallestFile = 4096;
constexpr qint64 kProgressMs = 500;

// Folders that the file manager shows as one document; their contents are never entered.
const QSet<QString> &packageExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("app"),    QStringLiteral("bundle"),
                                          QStringLiteral("framework"), QStringLiteral("plugin"),
                                          QStringLiteral("photoslibrary"), QStringLiteral("kext")};
    return extensions;
}

QThreadPool &walkPool()
{
    static QThreadPool pool;
    return pool;
}

QThreadPool &readPool()
{
    // Owned by the application, whose end waits for a reader still decoding.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(std::min(6, std::max(2, QThread::idealThreadCount() / 2)));
        return p;
    }();
    return *pool;
}

struct Walk {
    QStringList failed;           // folders that couldn't be opened, in the folder's spelling
    QStringList unsure;           // media files whose values couldn't be read this time
    QList<std::tuple<QString, QString, qint64, double>> found;
};

QString mapped(const QString &p, const QString &real, const QString &realPrefix, const QString &folder,
               const QString &folderPrefix)
{
    if (p.startsWith(realPrefix))
        return folderPrefix + p.mid(realPrefix.size());
    if (p == real)
        return folder;
    return p;
}

void walkDir(const QString &dir, const QString &real, const QString &realPrefix, const QString &folder,
             const QString &folderPrefix, Walk &walk)
{
    const QDir d(dir);
    if (!d.isReadable()) {
        walk.failed << mapped(dir, real, realPrefix, folder, folderPrefix);
        return;
    }
    // Without QDir::Hidden, dot files and dot folders are left out as the file manager does.
    const QFileInfoList entries = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString p = entry.filePath();
        if (entry.isSymLink())
            continue; // neither a regular file nor a folder to descend into
        if (entry.isDir()) {
            if (!packageExtensions().contains(entry.suffix().toLower()))
                walkDir(p, real, realPrefix, folder, folderPrefix, walk);
            continue;
        }
        if (!LocalAnalyzer::mediaExtensions().contains(entry.suffix().toLower()))
            continue;
        QFileInfo fresh(p);
        if (!fresh.exists()) {
            // Listed a moment ago but unreadable now: a passing failure says nothing about
            // whether the file is gone, so its row is kept.
            walk.unsure << mapped(p, real, realPrefix, folder, folderPrefix);
            continue;
        }
        if (!fresh.isFile())
            continue;
        const qint64 size = fresh.size();
        if (size < kSmallestFile)
            continue;
        const QDateTime modified = fresh.lastModified();
        const double mtime = modified.isValid() ? modified.toMSecsSinceEpoch() / 1000.0 : 0;
        walk.found.append({p, mapped(p, real, realPrefix, folder, folderPrefix), size, mtime});
    }
}

Walk walkFolder(const QString &folder)
{
    Walk walk;
    char buffer[PATH_MAX];
    const QByteArray local = QFile::encodeName(folder);
    const QString real = ::realpath(local.constData(), buffer) ? QFile::decodeName(buffer) : folder;
    walkDir(real, real, LocalLibrary::prefix(real), folder, LocalLibrary::prefix(folder), walk);
    return walk;
}

struct Summary {
    qint64 size = 0;
    double mtime = 0;
    qint64 ocr = 0;
};

// The rows of the index and the files remembered as unreadable, under the walked folders.
struct Summaries {
    QHash<QString, Summary> indexed;
    QHash<QString, Summary> unread;
};

// What the reading has learned since the last write: rows to store, files that turned out
// unreadable, and formerly unreadable files that now read.
struct Pending {
    QList<LocalDB::Args> rows;
    QList<LocalDB::Args> unreadable;
    QList<LocalDB::Args> readable;

    qsizetype size() const { return rows.size() + unreadable.size(); }
    void write(LocalDB &d) const
    {
        if (!rows.isEmpty())
            d.run(kInsert, rows);
        if (!unreadable.isEmpty()) {
            // A file changed into one that no longer reads keeps no row of what it was.
            QList<LocalDB::Args> paths;
            for (const LocalDB::Args &file : unreadable)
                paths.append({file.first()});
            d.run(QStringLiteral("DELETE FROM pics WHERE path = ?"), paths);
            d.run(kRememberUnread, unreadable);
        }
        if (!readable.isEmpty())
            d.run(kForgetUnread, readable);
    }
};

LocalDB::Args batchRow(const LocalRow &row, const QString &path)
{
    const double added = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    return {path,   row.name,  row.folder, row.size,  row.mtime, row.w,   row.h,  row.labels,
            row.text, row.print, row.dhash, added,     row.ocr,   row.video, row.dur};
}

} // namespace

QCoro::Task<bool> LocalLibrary::run(QPointer<LocalLibrary> self, QStringList folders, bool readText, LocalDB *db)
{
    // Step 1: the walk.
    QList<Found> found;
    QStringList walked;
    QStringList failed;
    QSet<QString> unsure;
    QSet<QString> walkedReal;
    for (const QString &folder : folders) {
        if (!self || self->stopSeen())
            co_return false;
        const QFileInfo info(folder);
        if (!info.exists() || !info.isDir())
            continue;
        // The same folder under two spellings (a link and its target) is walked once; the
        // first spelling in the user's order names its rows.
        const QString real = info.canonicalFilePath();
        if (walkedReal.contains(real))
            continue;
        walkedReal.insert(real);
        walked << folder;
        self->setPhase(QStringLiteral("Looking for pictures in ") + QFileInfo(folder).fileName() + QStringLiteral("…"));
        const QFuture<Walk> walking = Pool::run(walkPool(), [folder] { return walkFolder(folder); });
        Walk walk = co_await walking;
        failed << walk.failed;
        for (const QString &p : std::as_const(walk.unsure))
            unsure.insert(p);
        for (const auto &file : std::as_const(walk.found))
            found.append({std::get<0>(file), std::get<1>(file), std::get<2>(file), std::get<3>(file)});
    }
    if (!self)
        co_return false;

    // Step 2: the comparison.
    const auto summarising = [walked](LocalDB &d) {
        Summaries rows;
        for (const QString &folder : walked) {
            const std::pair<QString, QString> span = range(folder);
            d.query(QStringLiteral("SELECT path, size, mtime, ocr FROM pics WHERE path >= ? AND path < ?"),
                    {span.first, span.second},
                    [&rows](const LocalDB::Row &row) {
                        rows.indexed.insert(row.text(0), {row.int64(1), row.real(2), row.int64(3)});
                    });
            d.query(QStringLiteral("SELECT path, size, mtime FROM unread WHERE path >= ? AND path < ?"),
                    {span.first, span.second},
                    [&rows](const LocalDB::Row &row) { rows.unread.insert(row.text(0), {row.int64(1), row.real(2), 0}); });
        }
        return rows;
    };
    const Summaries summaries = co_await db->on(std::cref(summarising));
    const QHash<QString, Summary> &summary = summaries.indexed;
    QSet<QString> seen;
    QSet<QString> seenReal;
    QList<Found> toRead;
    for (const Found &file : std::as_const(found)) {
        // A file met again, under the same spelling or through a link to where it lies, is
        // read once; the spelling met first keeps its row.
        if (seen.contains(file.path) || seenReal.contains(file.real))
            continue;
        seen.insert(file.path);
        seenReal.insert(file.real);
        const auto row = summary.constFind(file.path);
        const bool unchanged = row != summary.constEnd() && row->size == file.size
                               && std::abs(file.mtime - row->mtime) < 1.0 && !(readText && row->ocr < 2);
        // A file no reader could make sense of is tried again only once it has changed.
        const auto failure = summaries.unread.constFind(file.path);
        const bool unreadable = row == summary.constEnd() && failure != summaries.unread.constEnd()
                                && failure->size == file.size && std::abs(file.mtime - failure->mtime) < 1.0;
        if (!unchanged && !unreadable)
            toRead.append(file);
    }
    QStringList unopened;
    for (const QString &dir : std::as_const(failed))
        unopened << prefix(dir);
    QList<LocalDB::Args> gone;
    for (auto it = summary.constBegin(); it != summary.constEnd(); ++it) {
        const QString &path = it.key();
        if (seen.contains(path) || unsure.contains(path))
            continue;
        if (std::any_of(unopened.cbegin(), unopened.cend(), [&path](const QString &p) { return path.startsWith(p); }))
            continue;
        gone.append({path});
    }
    QList<LocalDB::Args> forgotten;
    for (auto it = summaries.unread.constBegin(); it != summaries.unread.constEnd(); ++it) {
        if (!seen.contains(it.key()) && !unsure.contains(it.key()))
            forgotten.append({it.key()});
    }

    // Step 3: logs and deletions.
    if (!failed.isEmpty())
        Log::write(QStringLiteral("local index: couldn't open %1 (kept as they were): %2")
                       .arg(Text::counted(failed.size(), u"folder", u"folders"), failed.mid(0, 3).join(QStringLiteral(", "))));
    if (!gone.isEmpty() || !forgotten.isEmpty()) {
        const auto deleting = [gone, forgotten](LocalDB &d) {
            d.run(QStringLiteral("DELETE FROM pics WHERE path = ?"), gone);
            d.run(kForgetUnread, forgotten);
        };
        co_await db->on(std::cref(deleting));
    }
    Log::write(QStringLiteral("local index: %1 in %2, %3 to read, %4 gone")
                   .arg(Text::counted(found.size(), u"picture", u"pictures"), Text::counted(walked.size(), u"folder", u"folders"))
                   .arg(toRead.size())
                   .arg(gone.size()));
    if (!self)
        co_return !gone.isEmpty();
    self->setTodo(toRead.size());

    // Step 4: the reading, a few files at a time; results are taken in the order handed out.
    const int width = readPool().maxThreadCount();
    std::deque<std::pair<Found, QFuture<std::optional<LocalRow>>>> children;
    qsizetype next = 0;
    auto feed = [&] {
        if (next >= toRead.size())
            return;
        const Found file = toRead.at(next++);
        children.emplace_back(file, Pool::run(readPool(), [file, readText] {
            return LocalAnalyzer::analyze(QUrl::fromLocalFile(file.real), file.path, file.size, file.mtime, readText);
        }));
    };
    for (int i = 0; i < width; ++i)
        feed();
    QElapsedTimer progress;
    progress.start();
    qint64 done = 0;
    Pending pending;
    while (!children.empty()) {
        const Found file = children.front().first;
        QFuture<std::optional<LocalRow>> child = children.front().second;
        children.pop_front();
        const std::optional<LocalRow> row = co_await child;
        ++done;
        if (row) {
            pending.rows.append(batchRow(*row, row->path));
            if (summaries.unread.contains(file.path))
                pending.readable.append({file.path});
        } else {
            pending.unreadable.append({file.path, file.size, file.mtime});
        }
        if (!self)
            break;
        // Rows go 64 to a transaction; the unreadable files learned meanwhile ride along.
        if (pending.rows.size() >= kBatch) {
            const auto writing = [batch = pending](LocalDB &d) { batch.write(d); };
            co_await db->on(std::cref(writing));
            const qsizetype rows = pending.rows.size();
            pending = {};
            if (!self)
                break;
            emit self->batchWritten(rows);
        }
        if (progress.elapsed() > kProgressMs) {
            progress.restart();
            self->setDone(done);
        }
        if (self->stopSeen())
            break;
        feed();
    }
    // The analyses still under way after a stop are let finish, their rows dropped: the run
    // ends only once no reader of it is left decoding on the pool (a picture library's own
    // state must not go away under a reader when the program ends).
    while (!children.empty()) {
        QFuture<std::optional<LocalRow>> child = children.front().second;
        children.pop_front();
        co_await child;
    }
    if (self && pending.size() > 0) {
        const auto writingRest = [batch = pending](LocalDB &d) { batch.write(d); };
        co_await db->on(std::cref(writingRest));
        if (self)
            emit self->batchWritten(pending.rows.size());
    }
    if (self)
        self->setDone(done);
    Log::write(QStringLiteral("local index: %1 of %2 read").arg(done).arg(toRead.size()));
    co_return done > 0 || !gone.isEmpty();
}
