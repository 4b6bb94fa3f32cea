/*
 * Fills in the missing CLIP vectors of the library's pictures and videos in the background. A kick
 * starts one job, a coroutine that selects the rows without a vector, encodes them in batches on a
 * single low-priority thread and writes each batch back through the database queue. It pauses
 * while the user scrolls or the library is indexing. Each job has a token that cancels it and a
 * number that keeps an outdated job from touching the state of a newer one.
 */
#include "clip/ClipPass.h"

#include "clip/Clip.h"
#include "clip/PhotoEngine.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "runtime/Log.h"
#include "runtime/Pool.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <functional>

// Work for the database queue is a named local handed over by reference: GCC 12 destroys a
// capturing lambda twice when it is a temporary inside a co_await expression.

namespace {

// NULL means not handled yet. A picture that gave no vector is stored as an empty blob, so it
// isn't selected again.
const QString kSelect = QStringLiteral("SELECT path, mtime, video FROM pics WHERE clip IS NULL ORDER BY mtime DESC");
// The mtime must still match, so a vector made from an older state of a file isn't stored once its
// row has moved on to a newer one.
const QString kUpdate = QStringLiteral("UPDATE pics SET clip = ? WHERE path = ? AND mtime = ?");

struct Row {
    QString path;
    double mtime = 0;
    bool video = false;
};

// Files that no longer exist get no update, so their rows stay NULL; run() keeps their paths
// aside.
struct Batch {
    QList<LocalDB::Args> updates;
    QStringList missing;
};

// One thread, so opening the model and encoding batches never overlap. The pool belongs to the
// application object, which must exist before the first call.
QThreadPool &passPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(1);
        made->setThreadPriority(QThread::LowPriority);
        return made;
    }();
    return *pool;
}

// Runs on the pool thread and touches only what it is given. Cancelling is noticed between rows;
// the partial batch that comes back is then dropped by run().
Batch encode(const std::shared_ptr<Clip> &clip, const QList<Row> &rows, const std::atomic<bool> &cancelled,
             const ClipPass::BeforeEncoding &before)
{
    Batch batch;
    for (const Row &row : rows) {
        if (cancelled)
            break;
        if (!QFileInfo::exists(row.path)) {
            batch.missing << row.path;
            continue;
        }
        std::optional<QImage> image;
        if (row.video) {
            if (auto frame = LocalAnalyzer::videoFrame(QUrl::fromLocalFile(row.path), ClipPass::kSide))
                image = frame->image;
        } else {
            image = ClipPass::picture(row.path);
        }
        QByteArray blob;
        if (image && !image->isNull()) {
            if (before)
                before(row.path);
            if (const std::optional<Clip::Vector> vector = clip->embedImage(*image)) {
                // 512 little-endian floats: the machine's own order on the platforms we build for.
                blob = QByteArray(reinterpret_cast<const char *>(vector->data()), ClipPass::kVectorBytes);
            }
        }
        // Empty bytes are bound as a 0-byte blob: handled, no vector.
        batch.updates.append({blob, row.path, row.mtime});
    }
    return batch;
}

} // namespace

ClipPass::ClipPass(PhotoEngine &engine, std::function<LocalLibrary &()> library, QObject *parent)
    : QObject(parent), m_engine(engine), m_library(std::move(library))
{
    setClock({});
}

// An empty clock brings back the current UTC time. Holds are both set and checked against this
// clock.
void ClipPass::setClock(Clock clock)
{
    m_now = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

ClipPass::~ClipPass()
{
    // Work still on the pool thread doesn't know this object is gone; the token, which it shares,
    // tells it to stop.
    if (m_token)
        m_token->cancelled = true;
}

ClipPass &ClipPass::shared()
{
    return PhotoEngine::shared().pass();
}

std::optional<QImage> ClipPass::picture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // Multiplied in 64 bits, as the product of two large sides can overflow an int. The check
        // relies on the size the reader reports, so a file that reports none is decoded without
        // it.
        if (qint64(size.width()) * size.height() > kMostPixels)
            return std::nullopt;
        // Decoded scaled where the format allows it, so a large photo never sits whole in memory.
        if (size.width() > kSide || size.height() > kSide)
            reader.setScaledSize(size.scaled(kSide, kSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches pictures whose size wasn't known before decoding.
    if (image.width() > kSide || image.height() > kSide)
        image = image.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool ClipPass::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application, so a wheel turn over any widget holds the pass for a
    // second. The event itself is passed on.
    if (event->type() == QEvent::Wheel)
        hold(1);
    return QObject::eventFilter(watched, event);
}

void ClipPass::hold(double seconds)
{
    const QDateTime until = m_now().addMSecs(qint64(seconds * 1000));
    // A hold can only be extended: a wheel turn right after hold(5) doesn't cut the five seconds
    // down to one.
    if (!m_holdUntil.isValid() || until > m_holdUntil)
        m_holdUntil = until;
}

void ClipPass::kick(double seconds)
{
    if (!m_engine.installed())
        return;
    if (!m_monitor && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_monitor = true;
    }
    // However many kicks arrive during a job, they add up to a single follow-up, started a second
    // after it ends.
    if (m_job) {
        m_again = true;
        return;
    }
    m_again = false;
    // The number, flag and token are set before job() is called, because the coroutine starts at
    // once and runs up to its first real wait inside this call.
    const int id = ++m_jobID;
    m_job = true;
    m_token = std::make_shared<Token>();
    job(QPointer<ClipPass>(this), id, seconds, m_token);
}

QMetaObject::Connection ClipPass::follow(LocalLibrary &library)
{
    return connect(&library, &LocalLibrary::chainEnded, this, [this] { kick(0); });
}

void ClipPass::cancel()
{
    if (m_token)
        m_token->cancelled = true;
    // The state is freed at once, without waiting for the old coroutine, so a new kick can start
    // straight away. The old job still holds its own reference to the token and sees the
    // cancellation there.
    m_token.reset();
    m_job = false;
    m_again = false;
}

// The coroutine can outlive the object, so it works through a QPointer and its own share of the
// token, and looks at both again after waiting.
QCoro::Task<> ClipPass::job(QPointer<ClipPass> self, int id, double delay, std::shared_ptr<Token> token)
{
    if (delay > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(delay * 1000)));
    if (self && !token->cancelled) {
        QCoro::Task<> running = run(self, token);
        co_await std::move(running);
    }
    // Only the current job may clean up. If job 3 is cancelled and a kick starts job 4, job 3
    // wakes to find a different number and leaves; without a new kick, the cleared flag stops it.
    // A cancelled job therefore never emits jobEnded.
    if (!self || self->m_jobID != id || !self->m_job)
        co_return;
    self->m_job = false;
    self->m_token.reset();
    self->m_engine.setPassProgress(0, 0);
    emit self->jobEnded();
    if (self->m_again && self->m_engine.installed())
        self->kick(1);
}

// Checks every kWaitStep until no hold is running and the library isn't indexing. False means the
// job was cancelled or its object is gone, and the caller must stop.
QCoro::Task<bool> ClipPass::wait(QPointer<ClipPass> self, std::shared_ptr<Token> token)
{
    for (;;) {
        if (!self || token->cancelled)
            co_return false;
        const bool held = self->m_holdUntil.isValid() && self->m_now() < self->m_holdUntil;
        if (!held && !self->m_library().indexing())
            co_return true;
        co_await QCoro::sleepFor(kWaitStep);
    }
}

QCoro::Task<> ClipPass::run(QPointer<ClipPass> self, std::shared_ptr<Token> token)
{
    // Missing files stay NULL in the table and would come back with every select. Without this set
    // the loop below would never run out of rows.
    QSet<QString> skip;
    // Each round selects afresh, so pictures added during a sweep are picked up by the next one.
    // The job ends when a select brings nothing new.
    for (;;) {
        if (token->cancelled || !co_await wait(self, token))
            co_return;
        const std::shared_ptr<Clip> clip = self->m_engine.clip();
        if (!clip)
            co_return;
        LocalDB &db = self->m_library().db();
        const auto selecting = [](LocalDB &d) {
            QList<Row> rows;
            d.query(kSelect, {}, [&rows](const LocalDB::Row &row) {
                rows.append({row.text(0), row.real(1), row.int64(2) != 0});
            });
            return rows;
        };
        QList<Row> rows = co_await db.on(std::cref(selecting));
        if (!self)
            co_return;
        rows.removeIf([&skip](const Row &row) { return skip.contains(row.path); });
        if (rows.isEmpty()) {
            // Nothing left: the image model's memory is given back until the next job.
            if (!token->cancelled) {
                if (const std::shared_ptr<Clip> now = self->m_engine.clip())
                    now->unload(true, false);
            }
            co_return;
        }
        // Loading the model can take a while, so it happens on the pool thread. The captured
        // pointer keeps the Clip alive even if the engine lets go of it meanwhile.
        const QFuture<bool> opening = Pool::run(passPool(), [clip] { return clip->imageReady(); });
        const bool ready = co_await opening;
        if (!self || token->cancelled)
            co_return;
        if (!ready) {
            Log::write(QStringLiteral("photo search: the picture model didn't start"));
            co_return;
        }
        const int n = int(rows.size());
        Log::write(QStringLiteral("photo search: %1 pictures to get ready").arg(n));
        self->m_engine.setPassProgress(0, n);
        QElapsedTimer sweep;
        sweep.start();
        std::optional<QElapsedTimer> told;
        for (int lo = 0; lo < n; lo += kBatch) {
            // Asked before every batch, so scrolling or indexing stops the pass after the batch in
            // hand at the latest.
            if (token->cancelled || !co_await wait(self, token))
                co_return;
            const int hi = std::min(n, lo + kBatch);
            // The task gets copies of its rows and callback and a share of the token, so nothing
            // in it depends on this object still existing.
            const QFuture<Batch> encoding = Pool::run(passPool(), [clip, part = rows.mid(lo, hi - lo), token,
                                                                   before = self->m_beforeEncoding] {
                return encode(clip, part, token->cancelled, before);
            });
            const Batch batch = co_await encoding;
            // A job cancelled meanwhile (the engine's removal) stores and publishes nothing:
            // its vectors and its progress belong to an engine that is gone.
            if (!self || token->cancelled)
                co_return;
            for (const QString &path : batch.missing)
                skip.insert(path);
            if (!batch.updates.isEmpty()) {
                const auto writing = [updates = batch.updates](LocalDB &d) { d.run(kUpdate, updates); };
                co_await db.on(std::cref(writing));
                if (!self || token->cancelled)
                    co_return;
            }
            // Reported after the first batch, then no more often than kProgressEvery, and always
            // after the last, so the count ends at n of n.
            if (!told || told->elapsed() > kProgressEvery.count() || hi >= n) {
                told.emplace();
                told->start();
                self->m_engine.setPassProgress(hi, n);
                self->m_library().advanceClipGeneration();
            }
        }
        Log::write(QString::asprintf("photo search: %d pictures ready in %.0f s", n, double(sweep.elapsed()) / 1000.0));
        if (token->cancelled)
            co_return;
    }
}
