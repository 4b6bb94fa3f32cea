/*
 * Runs one command against the local picture index and prints what came of it. The application's
 * start calls work, which awaits run and then ends the process; run takes the command from the
 * first argument and hands the rest on. Indexing, searching and listing duplicates go through the
 * shared LocalLibrary, while compare works on the named files with LocalAnalyzer and Duplicates
 * directly. The static line builders take plain values and return text, so they can be called
 * without a library or an event loop.
 */
#include "diagnostics/LocalProbeDelegate.h"

#include "fetch/Picture.h"
#include "local/Duplicates.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "runtime/Log.h"
#include "runtime/Query.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

// Work for the database queue is a named local handed over by reference, and tasks are made
// in statements of their own: GCC 12 destroys the temporaries of a co_await expression twice
// when they own anything.

namespace {
using Clock = std::chrono::steady_clock;

const QString kRowAnswer = QStringLiteral("SELECT labels, substr(text, 1, 60) FROM pics WHERE path = ?");
const QString kUnreadable = QStringLiteral("can't read the picture");

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The first `count` user-perceived characters.
QString graphemes(const QString &text, qsizetype count)
{
    // A letter followed by a combining accent is one boundary step, so the cut can't part them. A
    // text with fewer than `count` characters runs out of boundaries and comes back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++taken == count)
            return text.left(finder.position());
    }
    return text;
}

QString kindName(HitKind kind)
{
    // There is no default label, so a compiler with switch warnings on can point out a kind added
    // to HitKind later; the return below the switch covers a value outside the four.
    switch (kind) {
    case HitKind::copy:
        return QStringLiteral("copy");
    case HitKind::similar:
        return QStringLiteral("similar");
    case HitKind::web:
        return QStringLiteral("web");
    case HitKind::video:
        return QStringLiteral("video");
    }
    return QStringLiteral("similar");
}

QString size(const RawHit &hit)
{
    return QString::number(hit.width) + u'x' + QString::number(hit.height);
}

// What the index holds about one file: its labels and the start of its text; empty when the
// file has no row.
QCoro::Task<QString> rowAnswer(QString path)
{
    // The path is taken by value, so the work depends on nothing that belongs to the caller while
    // it waits.
    const auto reading = [path](LocalDB &db) {
        QString answer;
        // The callback runs per row found; without a row it doesn't run and the answer stays
        // empty.
        db.query(kRowAnswer, {path}, [&answer](const LocalDB::Row &row) {
            answer = row.text(0) + QStringLiteral(" | ") + row.text(1);
        });
        return answer;
    };
    // The queue gets a reference to `reading`, which lives in this coroutine's frame. The task
    // must therefore be awaited before the function returns.
    QCoro::Task<QString> asking = LocalLibrary::shared().db().on(std::cref(reading));
    co_return co_await std::move(asking);
}

// One file of "compare", analysed the way the indexer reads it.
struct Compared {
    QString path; // as typed
    std::optional<LocalRow> row;
    // The outer optional tells whether the hash was tried, the inner one whether there is a hash.
    // A file that yields none is thus not tried again for each further pair.
    std::optional<std::optional<QByteArray>> fine; // worked out on first use
};

// The reference points into `file`, so it holds as long as that object stays where it is.
const std::optional<QByteArray> &fineOf(Compared &file)
{
    if (!file.fine)
        file.fine = LocalAnalyzer::fineHash(QUrl::fromLocalFile(QFileInfo(file.path).absoluteFilePath()));
    return *file.fine;
}

Duplicates::Item item(const LocalRow &row, const std::optional<QByteArray> &fine)
{
    Duplicates::Item item;
    item.dhash = quint64(row.dhash);
    // A row without a print leaves the item's print as it was made.
    if (row.print)
        item.print = LocalAnalyzer::floats(*row.print);
    item.fine = fine;
    // A height of 0 counts as 1 to keep the division defined; 4000 by 3000 gives about 1.333.
    item.aspect = double(row.w) / double(std::max<qint64>(row.h, 1));
    item.pixels = row.w * row.h;
    item.bytes = row.size;
    // All items get the same time, so it can't tell two compared files apart.
    item.mtime = 0;
    item.name = row.name;
    return item;
}

std::vector<float> printOf(const LocalRow &row)
{
    // A missing print becomes an empty vector, which printDistance answers with infinity.
    return row.print ? LocalAnalyzer::floats(*row.print) : std::vector<float>();
}
} // namespace

LocalProbeDelegate::LocalProbeDelegate(QStringList args, std::chrono::milliseconds indexingLimit)
    : DiagnosticDelegate(std::move(args))
    , m_indexingLimit(indexingLimit)
{
}

QString LocalProbeDelegate::shortUsage()
{
    return QStringLiteral("usage: --local index <folder>... | search \"<words>\" | similar <file>");
}

// Modes::help cuts the leading "usage: " off this text, so shortUsage has to keep beginning with
// it.
QString LocalProbeDelegate::longUsage()
{
    return shortUsage() + QStringLiteral(" | dupes | compare <file> <file>...");
}

QString LocalProbeDelegate::filePath(const QString &full)
{
    const QUrl url(full, QUrl::StrictMode);
    return url.isValid() ? url.path(QUrl::FullyDecoded) : full;
}

QString LocalProbeDelegate::resultLine(const RawHit &hit, const QString &answer)
{
    return QStringLiteral("  [") + kindName(hit.kind) + QStringLiteral("] ") + hit.title + u' ' + size(hit) + u' ' +
           hit.site + QStringLiteral(" | ") + graphemes(answer, kAnswerChars);
}

QStringList LocalProbeDelegate::groupLines(const QList<RawHit> &hits)
{
    // Hits of one group must stand next to each other, since a header is written whenever the
    // number changes: groups 1, 1, 2 give a header, two pictures, a header and one picture.
    QStringList lines;
    qint64 group = 0;
    for (const RawHit &hit : hits) {
        if (hit.group != group) {
            lines << QStringLiteral("group ") + QString::number(hit.group) + u':';
            group = hit.group;
        }
        lines << QStringLiteral("   ") + (hit.keep ? QStringLiteral("KEEP") : QStringLiteral("    ")) + u' ' + size(hit) +
                     u' ' + QString::number(hit.bytes) + u' ' + filePath(hit.full);
    }
    return lines;
}

double LocalProbeDelegate::printDistance(const std::vector<float> &a, const std::vector<float> &b)
{
    // The length check also keeps b[i] in the loop below within bounds.
    if (a.empty() || a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    // Euclidean distance: (0, 0) and (3, 4) sum to 9 + 16 = 25 and give 5.
    float sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

QString LocalProbeDelegate::compareLine(const QString &a, const QString &b, qint64 bits, qint64 fine, double distance,
                                        bool same)
{
    return QFileInfo(a).fileName() + QStringLiteral(" ~ ") + QFileInfo(b).fileName() +
           QString::asprintf(": bits %lld, fine %lld, print %.3f, same ", bits, fine, distance) +
           (same ? QStringLiteral("YES") : QStringLiteral("no"));
}

void LocalProbeDelegate::applicationDidFinishLaunching()
{
    // The index's own lines ("local index: …") then reach standard error.
    Log::setEcho(true);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and carries on
    // from the event loop after its first wait.
    work();
}

QCoro::Task<> LocalProbeDelegate::work()
{
    // Each early co_return in run leads back here, so a usage line or an unreadable picture ends
    // the process the same way as a finished command.
    co_await run();
    end(kDone);
}

QCoro::Task<> LocalProbeDelegate::run()
{
    if (args().isEmpty()) {
        print(shortUsage());
        co_return;
    }
    const QString command = args().first();
    if (command == QLatin1String("index")) {
        co_await index(args().mid(1), m_indexingLimit);
    } else if (command == QLatin1String("search")) {
        Query query;
        // Just one argument is read, so several words need quotes around them; without any, value
        // gives an empty text instead of failing.
        query.text = args().value(1);
        query.local = true;
        query.more = true;
        co_await search(std::move(query));
    } else if (command == QLatin1String("similar")) {
        // at() needs an index that exists, so the count is checked first.
        if (args().size() < 2) {
            print(kUnreadable);
            co_return;
        }
        QFile file(args().at(1));
        if (!file.open(QIODevice::ReadOnly)) {
            print(kUnreadable);
            co_return;
        }
        const std::optional<Picture::QueryPicture> picture = Picture::query(file.readAll());
        if (!picture) {
            print(kUnreadable);
            co_return;
        }
        // The picture's size stays behind: the search by a picture reads only the bytes.
        Query query;
        query.b64 = QString::fromLatin1(picture->jpeg.toBase64());
        query.local = true;
        query.more = true;
        co_await search(std::move(query));
    } else if (command == QLatin1String("dupes")) {
        co_await dupes();
    } else if (command == QLatin1String("compare")) {
        compare(args().mid(1));
    } else {
        print(longUsage());
    }
}

QCoro::Task<> LocalProbeDelegate::index(QStringList folders, std::chrono::milliseconds limit)
{
    // The clock starts before the folders are set, so the printed times cover the whole run.
    const auto start = Clock::now();
    LocalLibrary &library = LocalLibrary::shared();
    // The paths go in as typed: the library's run is what decides about each.
    library.setFolders(folders);
    library.update();
    // Each look at the run but the first comes after a second's sleep and prints where the
    // run stands then, so a run that ended meanwhile has its finished state printed once.
    bool first = true;
    // The closure refers to locals of this coroutine; they stay alive because waitWhile is awaited
    // before the function goes on.
    std::function<bool()> indexing = [&library, &first, start] {
        if (!first)
            print(QString::asprintf("%5.0fs  ", secondsSince(start)) + library.status());
        first = false;
        return library.indexing();
    };
    // A function rather than a finished text, so the status in it is the one at the moment it is
    // asked for.
    std::function<QString()> awaited = [&library] { return QStringLiteral("the indexing to end (%1)").arg(library.status()); };
    co_await waitWhile(std::move(indexing), std::chrono::seconds(1), limit, std::move(awaited));
    // The counts are refreshed once the wait is over, because the line below reports count().
    QCoro::Task<> counting = library.refreshCounts();
    co_await std::move(counting);
    print(QString::asprintf("indexed: %lld pictures in %.1fs", library.count(), secondsSince(start)));
}

QCoro::Task<> LocalProbeDelegate::search(Query query)
{
    const auto start = Clock::now();
    // The time printed covers the search alone; the index rows are looked up afterwards, one at a
    // time.
    QCoro::Task<QList<RawHit>> searching = LocalLibrary::shared().search(std::move(query));
    const QList<RawHit> hits = co_await std::move(searching);
    print(QString::asprintf("%lld results in %.2fs", qint64(hits.size()), secondsSince(start)));
    // The line above counts every hit, while at most kListed of them are listed.
    for (const RawHit &hit : hits.mid(0, kListed)) {
        QCoro::Task<QString> asking = rowAnswer(filePath(hit.full));
        const QString answer = co_await std::move(asking);
        print(resultLine(hit, answer));
    }
}

QCoro::Task<> LocalProbeDelegate::dupes()
{
    const auto start = Clock::now();
    QCoro::Task<QList<RawHit>> finding = LocalLibrary::shared().duplicates();
    const QList<RawHit> hits = co_await std::move(finding);
    // This counts pictures, not groups: a group of two and one of three print 5.
    print(QString::asprintf("%lld pictures in duplicate groups, in %.2fs", qint64(hits.size()), secondsSince(start)));
    for (const QString &line : groupLines(hits))
        print(line);
}

void LocalProbeDelegate::compare(const QStringList &files)
{
    QList<Compared> analysed;
    for (const QString &path : files) {
        const QFileInfo info(path);
        // Anything that isn't a regular file goes in with 0 bytes.
        const qint64 bytes = info.isFile() ? info.size() : 0;
        analysed.append({path, LocalAnalyzer::analyze(QUrl::fromLocalFile(info.absoluteFilePath()), path, bytes, 0,
                                                      false),
                         std::nullopt});
    }
    // Each pair is taken once, with b after a: three files give 1-2, 1-3 and 2-3, and a single
    // file gives no line.
    for (qsizetype a = 0; a < analysed.size(); ++a) {
        for (qsizetype b = a + 1; b < analysed.size(); ++b) {
            // References, so that a fine hash worked out for one pair is kept for the next. The
            // list must not grow inside these loops, or they would dangle.
            Compared &first = analysed[a];
            Compared &second = analysed[b];
            // This must come before the rows are dereferenced below. One file without a row costs
            // only the pairs it is in.
            if (!first.row || !second.row) {
                print(QStringLiteral("can't read ") + first.path + QStringLiteral(" or ") + second.path);
                continue;
            }
            const double distance = printDistance(printOf(*first.row), printOf(*second.row));
            const std::optional<QByteArray> &fineA = fineOf(first);
            const std::optional<QByteArray> &fineB = fineOf(second);
            const Duplicates::Item one = item(*first.row, fineA);
            const Duplicates::Item other = item(*second.row, fineB);
            // XOR leaves a 1 wherever the hashes differ and popcount adds these up: 1011 and 0010
            // give 1001, so 2. The result lies between 0 and 64.
            const qint64 bits = std::popcount(quint64(first.row->dhash) ^ quint64(second.row->dhash));
            // -1 stands for a fine hash missing on either side, which no count of bits could be
            // mistaken for.
            const qint64 fine = fineA && fineB ? LocalAnalyzer::bits(*fineA, *fineB) : -1;
            print(compareLine(first.path, second.path, bits, fine, distance, Duplicates::same(one, other, bits)));
        }
    }
}
