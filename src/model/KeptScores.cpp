/*
 * Looks up, adds and writes scores in one binary file, with a table in memory between. find() and
 * keep() queue tasks on a pool of one thread, and the first of these to run loads the file through
 * parse(); after that they work on the table alone. keep() also starts a timer, whose end queues a
 * write that turns the table into bytes with serialize() and replaces the file. No lock guards the
 * table: only tasks on that thread reach it, and they share ownership of the store, so they can
 * outlive the object.
 */
#include "model/KeptScores.h"

#include "platform/PlainFile.h"
#include "runtime/Log.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

const QByteArray kMagic = QByteArrayLiteral("MVSCORES");
constexpr quint32 kVersion = 1;
// The header's fields follow one another without gaps: 8 bytes of magic, 4 of version, 4 of count,
// 16 of stamp digest, 8 of checksum, together the 40 of kHeaderBytes. parse() and serialize() both
// go by these offsets.
constexpr qint64 kMagicAt = 0;
constexpr qint64 kVersionAt = 8;
constexpr qint64 kCountAt = 12;
constexpr qint64 kStampAt = 16;
constexpr qint64 kChecksumAt = 32;
constexpr qint64 kStampBytes = 16;
constexpr qint64 kChecksumBytes = 8;

QByteArray digest(const QByteArray &bytes, qsizetype length)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(length);
}

} // namespace

const QString KeptScores::kFileName = QStringLiteral("sensitive-scores");

size_t qHash(const KeptScores::Key &key, size_t seed) noexcept
{
    // The key is a digest already: any of its bits are as good as a hash.
    return size_t(key.low) ^ seed;
}

KeptScores::KeptScores(QString file, QByteArray stamp, QObject *parent)
    : QObject(parent)
    , m_store(std::make_shared<Store>(Store{std::move(file), std::move(stamp), {}}))
    , m_thread(new QThreadPool)
{
    // One thread runs the tasks one by one in the order they were queued, so they need no lock,
    // and a find() sees the score of a keep() queued before it.
    m_thread->setMaxThreadCount(1);
    m_thread->setObjectName(QStringLiteral("MirvoImages.sensitive.kept"));
    m_writing.setSingleShot(true);
    m_writing.setInterval(kWriteDelayMs);
    connect(&m_writing, &QTimer::timeout, this, &KeptScores::writeNow);
}

KeptScores::~KeptScores()
{
    // A running timer means scores came since the last write was queued. Their write must be
    // queued before the wait below, or it would not be waited for.
    if (m_writing.isActive()) {
        m_writing.stop();
        writeNow();
    }
    // Deleting a QThreadPool waits for its tasks without limit, so that happens only once they are
    // done. The pool has no QObject parent for the same reason.
    if (m_thread->waitForDone(kEndWaitMs)) {
        delete m_thread;
        return;
    }
    // The thread holds the store it writes and ends with the process; waiting on would hold
    // the quit for as long as the disk doesn't answer.
    Log::write(QStringLiteral("sensitive check: the kept scores were still being written at the end; not waited for"));
}

KeptScores::Key KeptScores::keyOf(const QString &path, qint64 size, qint64 modified)
{
    // Keys in files already written rest on this exact layout: another separator, width or byte
    // order would leave the kept scores unfindable.
    QByteArray bytes = path.toUtf8();
    bytes.append('\0');
    char numbers[16];
    qToLittleEndian(quint64(size), numbers);
    qToLittleEndian(quint64(modified), numbers + 8);
    bytes.append(numbers, sizeof numbers);
    const QByteArray hashed = digest(bytes, 16);
    return Key{qFromBigEndian<quint64>(hashed.constData()), qFromBigEndian<quint64>(hashed.constData() + 8)};
}

std::optional<KeptScores::Key> KeptScores::keyOf(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return std::nullopt;
    // For a link, size and time are the target's but the path stays the link's own, so a file and
    // a link to it have separate keys.
    return keyOf(file.absoluteFilePath(), file.size(), file.lastModified().toMSecsSinceEpoch());
}

QCoro::Task<KeptScores::Found> KeptScores::find(QString path)
{
    const auto finding = Pool::run(*m_thread, [store = m_store, path = std::move(path)] {
        readInto(*store);
        Found found;
        found.key = keyOf(path);
        if (found.key) {
            if (const auto kept = store->table.scores.constFind(*found.key); kept != store->table.scores.constEnd())
                found.score = *kept;
        }
        return found;
    });
    co_return co_await finding;
}

void KeptScores::keep(Key key, float score)
{
    m_thread->start([store = m_store, key, score] {
        // Read first, or the next write would leave out what the file held.
        readInto(*store);
        insert(store->table, key, score);
        store->table.dirty = true;
    });
    // A running timer is not started again, so a steady stream of scores can't put the write off:
    // scores at 0 s and 1.5 s both go out at 2 s, and one at 2.1 s starts a new wait.
    if (!m_writing.isActive())
        m_writing.start();
}

void KeptScores::writeNow()
{
    // The task gets copies and not the object, which may be gone by the time it runs.
    m_thread->start([store = m_store, before = m_beforeWrite] {
        if (before)
            before();
        write(*store);
    });
}

void KeptScores::readInto(Store &store)
{
    Table &table = store.table;
    const QString &file = store.file;
    const QByteArray &stamp = store.stamp;
    if (table.read)
        return;
    // Set before the read, so a file that is absent or refused is tried once and not again at each
    // lookup.
    table.read = true;
    const std::optional<QByteArray> bytes = PlainFile::read(file, kMostBytes);
    const auto scores = bytes ? parse(*bytes, stamp) : std::nullopt;
    if (!scores) {
        if (QFileInfo::exists(file))
            Log::write(QStringLiteral("sensitive check: the kept scores don't read (another classifier's, another "
                                      "version's or damaged); pictures are scored anew"));
        return;
    }
    // parse() gives the oldest first, so inserting in turn rebuilds the order of age. The table
    // isn't marked dirty, as the file holds these already.
    for (const auto &[key, score] : *scores)
        insert(table, key, score);
}

void KeptScores::insert(Table &table, Key key, float score)
{
    // A key scored again keeps its place in the order, so its age counts from its first score, and
    // the order names each key once, as the hash does.
    if (const auto kept = table.scores.find(key); kept != table.scores.end()) {
        *kept = score;
        return;
    }
    if (table.scores.size() >= kKept) {
        // The oldest quarter goes at once, so a full store doesn't move all its keys for each new one.
        const auto gone = qsizetype(table.order.size()) - kKept + kKept / 4;
        // With 20,000 keys held, gone is 20,000 - 20,000 + 5,000 = 5,000; 15,000 stay, and the
        // next removal comes only when the table is full again. The hash goes first, since the
        // order still has to name the keys to remove.
        for (auto key = table.order.cbegin(); key != table.order.cbegin() + gone; ++key)
            table.scores.remove(*key);
        table.order.erase(table.order.begin(), table.order.begin() + gone);
    }
    table.scores.insert(key, score);
    table.order.push_back(key);
}

void KeptScores::write(Store &store)
{
    Table &table = store.table;
    const QString &file = store.file;
    const QByteArray &stamp = store.stamp;
    if (!table.dirty)
        return;
    QList<QPair<Key, float>> scores;
    scores.reserve(qsizetype(table.order.size()));
    for (const Key &key : table.order)
        scores.append({key, table.scores.value(key)});
    // A new file renamed over the old one once it is wholly on the disk: a crash meanwhile
    // leaves the old store as it was. The save would write through a link into whatever it
    // names; the link goes instead, and the store takes its place.
    if (QFileInfo(file).isSymLink())
        QFile::remove(file);
    QSaveFile out(file);
    const QByteArray bytes = serialize(scores, stamp);
    // The old file is replaced only by commit(), reached once all bytes were taken; otherwise the
    // QSaveFile drops its temporary file.
    const bool ok = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    if (ok) {
        table.dirty = false;
    } else if (!table.failureLogged) {
        // The table stays dirty after a failure, so the next queued write tries again with all
        // scores; only the first failure is logged.
        table.failureLogged = true;
        Log::write(QStringLiteral("sensitive check: the scores couldn't be kept (") + out.errorString() + u')');
    }
}

std::optional<QList<QPair<KeptScores::Key, float>>> KeptScores::parse(const QByteArray &bytes, const QByteArray &stamp)
{
    if (bytes.size() < kHeaderBytes || bytes.size() > kMostBytes || bytes.first(kMagic.size()) != kMagic)
        return std::nullopt;
    const char *data = bytes.constData();
    const quint32 version = qFromLittleEndian<quint32>(data + kVersionAt);
    const quint32 count = qFromLittleEndian<quint32>(data + kCountAt);
    // The count is bounded before it is used, and the size must fit it exactly: 3 records make 40
    // + 3 * 20 = 100 bytes, and 99 or 101 are refused.
    if (version != kVersion || count > quint32(kKept) || bytes.size() != kHeaderBytes + qint64(count) * kRecordBytes)
        return std::nullopt;
    if (bytes.mid(kStampAt, kStampBytes) != digest(stamp, kStampBytes))
        return std::nullopt;
    const QByteArray records = bytes.mid(kHeaderBytes);
    if (bytes.mid(kChecksumAt, kChecksumBytes) != digest(records, kChecksumBytes))
        return std::nullopt;
    QList<QPair<Key, float>> scores;
    scores.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const char *record = records.constData() + qsizetype(i) * kRecordBytes;
        const Key key{qFromBigEndian<quint64>(record), qFromBigEndian<quint64>(record + 8)};
        const quint32 bits = qFromLittleEndian<quint32>(record + 16);
        float score = 0;
        std::memcpy(&score, &bits, sizeof score);
        // One score that is infinite or not a number refuses the whole file, not just its record.
        if (!std::isfinite(score))
            return std::nullopt;
        scores.append({key, score});
    }
    return scores;
}

QByteArray KeptScores::serialize(const QList<QPair<Key, float>> &scores, const QByteArray &stamp)
{
    // Keeps the end of the list, where the newest are: of 20,003 scores the first 3 are left out.
    // parse() would refuse a larger count.
    const QList<QPair<Key, float>> kept = scores.mid(std::max<qsizetype>(0, scores.size() - kKept));
    QByteArray records(kept.size() * kRecordBytes, Qt::Uninitialized);
    char *out = records.data();
    for (const auto &[key, score] : kept) {
        // Big-endian, as keyOf() read the halves, so a record begins with the 16 digest bytes in
        // their own order.
        qToBigEndian(key.high, out);
        qToBigEndian(key.low, out + 8);
        quint32 bits = 0;
        std::memcpy(&bits, &score, sizeof bits);
        qToLittleEndian(bits, out + 16);
        out += kRecordBytes;
    }
    QByteArray header(kHeaderBytes, '\0');
    char *head = header.data();
    std::memcpy(head + kMagicAt, kMagic.constData(), size_t(kMagic.size()));
    qToLittleEndian(kVersion, head + kVersionAt);
    qToLittleEndian(quint32(kept.size()), head + kCountAt);
    std::memcpy(head + kStampAt, digest(stamp, kStampBytes).constData(), kStampBytes);
    std::memcpy(head + kChecksumAt, digest(records, kChecksumBytes).constData(), kChecksumBytes);
    return header + records;
}
