#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The explicit-content scores of this machine's files, kept across starts in one small file of
// the caches folder, so that a second start doesn't run the classifier again over pictures it
// has already seen. A score belongs to its file's path, size and modification time: a file
// changed since (or put in another's place) has another key and is scored again. It belongs to
// the classifier too: the file names the classifier's own files as they were (the stamp), and a
// store made with another classifier reads as empty. Scores of web pictures are not kept: an
// address says nothing of whether its picture changed.
//
// The file is a header and fixed-size records (a key's digest and its score) with a checksum;
// anything else (torn, foreign, too large, from another version) reads as empty, and the next
// write replaces it. Writes go to a new file renamed over the old one, so a crash mid-write
// leaves the old store whole. It holds at most kKept scores, the newest.
//
// Used on the main thread; the file is read, looked up and written on the store's own thread.
// At quit the store writes what it holds and waits for that a short while only: a disk that
// doesn't answer doesn't hold the quit, and the write goes on without the store.
class KeptScores final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptScores)

public:
    // A file as it was scored: its path, size and modification time, as one digest.
    struct Key {
        quint64 high = 0;
        quint64 low = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    // What find() knows of a file: its key now (none when it is no plain file) and its score
    // under that key (none when it has none).
    struct Found {
        std::optional<Key> key;
        std::optional<float> score;
    };

    static const QString kFileName;
    static constexpr qsizetype kKept = 20'000;
    // A new score is written this long after it came, with the others that came meanwhile.
    static constexpr int kWriteDelayMs = 2000;
    static constexpr qint64 kHeaderBytes = 40;
    static constexpr qint64 kRecordBytes = 20;
    static constexpr qint64 kMostBytes = kHeaderBytes + kKept * kRecordBytes;
    // How long the store's end waits for its thread.
    static constexpr int kEndWaitMs = 3000;

    // The store in `file`, for scores of the classifier that `stamp` names. Nothing is read yet.
    KeptScores(QString file, QByteArray stamp, QObject *parent = nullptr);
    // Writes what isn't written yet, and waits for it, kEndWaitMs at most.
    ~KeptScores() override;

    // The key of a file of that path, size (bytes) and modification time (milliseconds since
    // 1970).
    [[nodiscard]] static Key keyOf(const QString &path, qint64 size, qint64 modified);
    // The key of the file at `path` as it is now: none when it is no plain file. Any thread.
    [[nodiscard]] static std::optional<Key> keyOf(const QString &path);

    // The file's key as it is now, and its kept score. The first call reads the store.
    QCoro::Task<Found> find(QString path);
    // Keeps a score under a key (from find()); written a little later.
    void keep(Key key, float score);

    // The store's scores in the file's bytes, oldest first; none for bytes that aren't a store
    // of this version for `stamp`, whole and within kMostBytes.
    [[nodiscard]] static std::optional<QList<QPair<Key, float>>> parse(const QByteArray &bytes, const QByteArray &stamp);
    // The bytes of a store of these scores for `stamp`; at most kKept of them, the last ones.
    [[nodiscard]] static QByteArray serialize(const QList<QPair<Key, float>> &scores, const QByteArray &stamp);

    // Runs on the store's thread before each write (tests hold the thread with it). Set before
    // the first keep().
    void setBeforeWrite(std::function<void()> before) { m_beforeWrite = std::move(before); }

private:
    // What the store's thread alone touches.
    struct Table {
        bool read = false;
        bool dirty = false;
        QHash<Key, float> scores;
        std::vector<Key> order; // oldest first
        bool failureLogged = false;
    };

    // What the thread works on; shared with it, so a write the end stopped waiting for still
    // has its scores and its file.
    struct Store {
        QString file;
        QByteArray stamp;
        Table table;
    };

    void writeNow();
    static void readInto(Store &store);
    static void insert(Table &table, Key key, float score);
    static void write(Store &store);

    std::shared_ptr<Store> m_store;
    // Runs while scores wait to be written.
    QTimer m_writing;
    std::function<void()> m_beforeWrite;
    // Let go of at the end when its write outlasts the wait.
    QThreadPool *m_thread;
};

size_t qHash(const KeptScores::Key &key, size_t seed = 0) noexcept;
