#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LocalLibrary;
class PhotoEngine;

// The background job that gives every indexed picture and video its CLIP vector, stored in the
// column `clip` of `pics`: NULL not handled yet, 2,048 bytes the 512 floats, 0 bytes handled
// without a vector. It sweeps the rows still NULL, newest first, in batches of 8, and gives way
// while the user scrolls, for a while after a search by meaning, and while the indexer works.
// Main thread; the decoding and encoding run on a pool, the SQL on the index's queue.
class ClipPass final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClipPass)

public:
    static constexpr int kBatch = 8;
    static constexpr int kSide = 512;
    static constexpr std::chrono::milliseconds kWaitStep{300};
    static constexpr std::chrono::milliseconds kProgressEvery{500};
    // Pictures whose stored size is beyond this many pixels are not decoded at all.
    static constexpr qint64 kMostPixels = qint64(200) * 1000 * 1000;
    static constexpr qsizetype kVectorBytes = 2048;

    ClipPass(PhotoEngine &engine, std::function<LocalLibrary &()> library, QObject *parent = nullptr);
    ~ClipPass() override;

    // The engine's pass.
    static ClipPass &shared();

    // Starts a job after `seconds`, or asks the running job for another run.
    void kick(double seconds);
    // The pass waits until at least `seconds` from now.
    void hold(double seconds);
    // The clock the holds are measured by (UTC); tests hand in their own.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    // Called on the pass's own thread with each decoded picture just before the encoder gets
    // it; tests hold a batch there to make the engine's removal land in the middle of it.
    using BeforeEncoding = std::function<void(const QString &path)>;
    void setBeforeEncoding(BeforeEncoding before) { m_beforeEncoding = std::move(before); }
    // Cancels the running job and forgets it (the engine's removal).
    void cancel();
    // Kicks the pass (at once) after the last indexing run of each chain of `library`.
    QMetaObject::Connection follow(LocalLibrary &library);
    // A job is present.
    [[nodiscard]] bool running() const { return m_job; }

    // A picture file decoded for the encoder: at most kSide pixels on its longer side,
    // orientation applied; none when it can't be read.
    [[nodiscard]] static std::optional<QImage> picture(const QString &path);

signals:
    // A job has ended (its number still current).
    void jobEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Token {
        std::atomic<bool> cancelled{false};
    };
    static QCoro::Task<> job(QPointer<ClipPass> self, int id, double delay, std::shared_ptr<Token> token);
    static QCoro::Task<> run(QPointer<ClipPass> self, std::shared_ptr<Token> token);
    static QCoro::Task<bool> wait(QPointer<ClipPass> self, std::shared_ptr<Token> token);

    PhotoEngine &m_engine;
    const std::function<LocalLibrary &()> m_library;
    bool m_job = false;
    std::shared_ptr<Token> m_token;
    int m_jobID = 0;
    QDateTime m_holdUntil;
    Clock m_now;
    BeforeEncoding m_beforeEncoding;
    bool m_monitor = false;
    bool m_again = false;
};
