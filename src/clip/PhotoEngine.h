#pragma once

#include "clip/EnginePiece.h"
#include "clip/PhotoEngineState.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clip;
class ClipPass;
class EngineLoader;
class LocalLibrary;

// The one observable model of the downloadable photo-search engine: where it stands (phase,
// problem, bytes on disk, download speed, retry countdown, the CLIP pass's progress), the
// operations that move it (launch check, download, pause, cancel, removal, warm-up) and the
// locked box holding the encoders of the ready engine. Published fields change on the main
// thread only; every change is announced by stateChanged().
class PhotoEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoEngine)
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)

public:
    using Phase = EnginePhase;
    using Problem = EngineProblem;

    // What an engine is made of; `library` is asked only when the engine needs the index.
    struct Setup {
        QList<EnginePiece> pieces;
        QString dir;
        std::function<LocalLibrary &()> library;
    };

    explicit PhotoEngine(Setup setup, QObject *parent = nullptr);
    ~PhotoEngine() override;

    static PhotoEngine &shared();
    // The table of pieces and the engine folder ("engines/photo-search" in the support folder).
    [[nodiscard]] static const QList<EnginePiece> &defaultPieces();
    [[nodiscard]] static const QString &defaultDir();

    [[nodiscard]] const QList<EnginePiece> &pieces() const { return m_pieces; }
    [[nodiscard]] const QString &dir() const { return m_dir; }
    [[nodiscard]] qint64 total() const;

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] std::optional<Problem> problem() const { return m_problem; }
    [[nodiscard]] qint64 have() const { return m_have; }
    [[nodiscard]] double speed() const { return m_speed; }
    [[nodiscard]] int retryIn() const { return m_retryIn; }
    [[nodiscard]] bool justReady() const { return m_justReady; }
    [[nodiscard]] int passDone() const { return m_passDone; }
    [[nodiscard]] int passTotal() const { return m_passTotal; }
    // The companion application could search the user's pictures when the engine was made.
    [[nodiscard]] bool otherAppSearches() const { return m_otherAppSearches; }

    // Ready, and its runtime did load.
    [[nodiscard]] bool installed() const;
    // A download run is fetching, waiting to retry or checking.
    [[nodiscard]] bool downloading() const;
    [[nodiscard]] bool wantsAttention() const;
    // A download service publishes every piece: a download can be started at all.
    [[nodiscard]] bool downloadable() const;

    // The encoders of the ready engine, read under the box's lock; null when there are none.
    [[nodiscard]] std::shared_ptr<Clip> clip() const;

    [[nodiscard]] EngineLoader &loader() { return *m_loader; }
    [[nodiscard]] ClipPass &pass();

    // The launch check; acts only while the phase is `starting`.
    void prepare();
    // Starts or resumes the download, unless one runs or the engine is installed.
    void download();
    // Stops a running download; the engine then shows `paused` (or `absent`).
    void pause();
    // Stops the download and deletes every engine file.
    void cancelDownload();
    // Stops the CLIP pass, drops the encoders and deletes every engine file.
    void remove();
    // Opens the text side in the background so the first search by meaning answers quickly.
    void warm();

    // The CLIP pass's progress (written by the pass).
    void setPassProgress(int done, int total);
    // The waits before the pass starts once the runtime has loaded: after a download, at launch.
    void setPassDelays(double fresh, double atLaunch);

    // A state to show without any download behind it, so the engine's views can be drawn in
    // every state.
    struct Shown {
        Phase phase = Phase::absent;
        qint64 have = 0;
        double speed = 0;
        int retryIn = 0;
        std::optional<Problem> problem;
        bool justReady = false;
        int passDone = 0;
        int passTotal = 0;
    };
    // Publishes `shown` as the engine's state; only in a test home (false elsewhere, and
    // nothing changes).
    bool show(const Shown &shown);

signals:
    void stateChanged();
    void installedChanged();

private:
    void handle(int kind, qint64 have, double speed, int seconds, Problem problem);
    void becameReady(bool fresh);
    // No service publishes the pieces: the engine has failed for good, with the problem that says so.
    void unpublishedNow();
    static QCoro::Task<> launchCheck(QPointer<PhotoEngine> self);
    static QCoro::Task<> loadRuntime(QPointer<PhotoEngine> self, std::shared_ptr<Clip> clip, bool fresh);
    void setClip(std::shared_ptr<Clip> clip);
    void changed();
    LocalLibrary &library() const;
    [[nodiscard]] static bool runtimeTrusted(const QList<EnginePiece> &pieces, const QString &dir);

    const QList<EnginePiece> m_pieces;
    const QString m_dir;
    const std::function<LocalLibrary &()> m_library;
    std::unique_ptr<EngineLoader> m_loader;
    std::unique_ptr<ClipPass> m_pass;

    Phase m_phase = Phase::starting;
    std::optional<Problem> m_problem;
    qint64 m_have = 0;
    double m_speed = 0;
    int m_retryIn = 0;
    bool m_justReady = false;
    int m_passDone = 0;
    int m_passTotal = 0;
    bool m_wasInstalled = false;
    bool m_otherAppSearches = false;
    double m_freshDelay = 1;
    double m_launchDelay = 8;

    mutable QMutex m_clipLock;
    std::shared_ptr<Clip> m_clipBox;
};
