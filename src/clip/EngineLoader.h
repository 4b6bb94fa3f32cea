#pragma once

#include "clip/EnginePiece.h"
#include "clip/PhotoEngineState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>

// Fetches the engine's pieces one after another into the engine folder: each download is
// appended to a part file so a broken one resumes where it ended, checked by size and SHA-256
// away from the loader's own thread, installed by renaming and recorded in "verified.json".
// Broken connections and refused answers are retried after growing waits with a countdown.
// It knows nothing of the interface: everything it does reaches its owner as events, sent on
// the loader's own thread ("MirvoMedia.engine").
//
// The static file operations of the engine folder live here too; they never fail loudly: a
// missing file has size -1, an unreadable one an empty digest, and so on.
class EngineLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineLoader)

public:
    struct Event {
        enum class Kind { progress, retrying, failed, stopped, checking, done };
        Kind kind = Kind::progress;
        qint64 have = 0;     // progress, stopped: bytes on disk
        double speed = 0;    // progress: bytes per second
        int seconds = 0;     // retrying: whole seconds before the next attempt
        EngineProblem problem; // failed
    };

    // Seconds to wait before each of the retries a run allows.
    static const QList<int> kWaits;
    static constexpr qint64 kHashChunk = qint64(4) << 20;

    EngineLoader(QList<EnginePiece> pieces, QString dir, QObject *parent = nullptr);
    ~EngineLoader() override;

    // Set once by the owner before the first start; called on the loader's thread.
    void setOnEvent(std::function<void(const Event &)> onEvent);
    // The retry waits and the length of one countdown step (tests shorten both).
    void setWaits(QList<int> waits, std::chrono::milliseconds step);

    // Each returns at once and does its work on the loader's thread.
    void start();
    // Ends the run; `then` runs on the loader's thread once the request in flight has ended,
    // and a `stopped` event follows it.
    void stop(std::function<void()> then = {});
    // Breaks the request in flight as a dropped connection would (test hook).
    void testDrop();

    [[nodiscard]] const QList<EnginePiece> &pieces() const { return m_pieces; }
    [[nodiscard]] const QString &dir() const { return m_dir; }

    // ---- The engine folder's files (EngineFiles.cpp); callable from any thread.
    struct DiskState {
        bool complete = false;
        qint64 have = 0;
    };
    [[nodiscard]] static qint64 size(const QString &file);
    [[nodiscard]] static QString sha256(const QString &file);
    static void remember(const EnginePiece &piece, const QString &dir);
    // What is on disk; unless `quick`, wrong files are deleted and unrecorded ones hashed.
    [[nodiscard]] static DiskState diskState(const QList<EnginePiece> &pieces, const QString &dir, bool quick);
    static void deleteAll(const QList<EnginePiece> &pieces, const QString &dir, bool partsOnly);
    // Free bytes on the folder's volume (MVM_FREE_BYTES in a test home).
    [[nodiscard]] static qint64 freeSpace(const QString &dir);
    // The bytes on disk as a download counts them: whole pieces, else their part files.
    [[nodiscard]] static qint64 have(const QList<EnginePiece> &pieces, const QString &dir);
    // Makes the folder with its parents and keeps it the user's alone (0700).
    static void makeDir(const QString &dir);
    // The file is the user's own and nobody else may write it, nor its folder.
    [[nodiscard]] static bool privateFile(const QString &file);

private:
    class Work;

    const QList<EnginePiece> m_pieces;
    const QString m_dir;
    QThread m_thread;
    Work *m_work = nullptr;
};
