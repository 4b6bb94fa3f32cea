/*
 * Drives one phase value through the launch check, download, readiness and removal, and publishes
 * the result through changed(). Slow work at launch runs on a small pool and the loader reports
 * from its own thread; both come back to the main thread before the state fields are touched. A
 * complete launch check and a finished download meet in becameReady(), which puts new encoders in
 * the locked box and starts loadRuntime(), and that installs the classifier and kicks the pass.
 * The boxed pointer also tells whether a result is still current: if it changed during a wait, the
 * result is dropped.
 */
#include "clip/PhotoEngine.h"

#include "clip/Clip.h"
#include "clip/ClipClassifier.h"
#include "clip/ClipPass.h"
#include "clip/EngineLoader.h"
#include "local/LocalLibrary.h"
#include "local/Nuvarra.h"
#include "platform/Classifier.h"
#include "platform/Paths.h"
#include "runtime/Log.h"
#include "runtime/Pool.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QMutexLocker>
#include <QThreadPool>

namespace {

QThreadPool &utility()
{
    // Built on first use and owned by the application object, whose destruction deletes the pool
    // and so waits for its running tasks. With two threads, a long runtime load still leaves one
    // for warm().
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

} // namespace

PhotoEngine::PhotoEngine(Setup setup, QObject *parent)
    : QObject(parent),
      m_pieces(std::move(setup.pieces)),
      m_dir(std::move(setup.dir)),
      m_library(std::move(setup.library))
{
    EngineLoader::makeDir(m_dir);
    m_loader = std::make_unique<EngineLoader>(m_pieces, m_dir);
    // Events arrive on the loader's thread; each is applied on the main thread, in order. The
    // loader's thread ends before this object does, so nothing lands on a dead engine.
    m_loader->setOnEvent([this](const EngineLoader::Event &event) {
        // The event is captured by value because the queued call runs after the loader's callback
        // has returned, when the reference may no longer be valid.
        QMetaObject::invokeMethod(
            this, [this, event] { handle(int(event.kind), event.have, event.speed, event.seconds, event.problem); },
            Qt::QueuedConnection);
    });
}

PhotoEngine::~PhotoEngine()
{
    // Members would otherwise be destroyed in reverse order of declaration, so the box, its lock
    // and the state fields would go before the pass and the loader, which are both given access to
    // this engine.
    m_pass.reset();
    m_loader.reset();
}

PhotoEngine &PhotoEngine::shared()
{
    static PhotoEngine *const instance = [] {
        auto *made = new PhotoEngine(
            Setup{defaultPieces(), defaultDir(), []() -> LocalLibrary & { return LocalLibrary::shared(); }},
            QCoreApplication::instance());
        // Sampled once, here only; an engine constructed directly keeps false.
        made->m_otherAppSearches = Nuvarra::shared().installed();
        return made;
    }();
    return *instance;
}

const QList<EnginePiece> &PhotoEngine::defaultPieces()
{
    static const QList<EnginePiece> pieces = EnginePieces::load();
    return pieces;
}

const QString &PhotoEngine::defaultDir()
{
    static const QString dir = QDir(Paths::support()).filePath(QStringLiteral("engines/photo-search"));
    return dir;
}

qint64 PhotoEngine::total() const
{
    return EnginePieces::total(m_pieces);
}

bool PhotoEngine::installed() const
{
    // Already true between becameReady() and the end of loadRuntime(), since no problem is set
    // yet. If the runtime then fails to load, cantStart turns it false while the phase stays
    // `ready`.
    return m_phase == Phase::ready && !(m_problem && m_problem->kind == Problem::Kind::cantStart);
}

bool PhotoEngine::downloading() const
{
    return m_phase == Phase::downloading || m_phase == Phase::retrying || m_phase == Phase::checking;
}

bool PhotoEngine::wantsAttention() const
{
    // An engine nobody publishes yet has nothing for the user to do.
    if (m_problem && m_problem->kind == Problem::Kind::unpublished)
        return false;
    // The test for `unpublished` has to come first, because unpublishedNow() also sets `failed`,
    // which would count here.
    return m_phase == Phase::absent || m_phase == Phase::paused || m_phase == Phase::failed
           || (m_problem && m_problem->kind == Problem::Kind::cantStart);
}

bool PhotoEngine::downloadable() const
{
    return EnginePieces::published(m_pieces);
}

// Leaves the announcement to its callers, which run changed() afterwards.
void PhotoEngine::unpublishedNow()
{
    m_problem = Problem::unpublished();
    m_phase = Phase::failed;
}

std::shared_ptr<Clip> PhotoEngine::clip() const
{
    // The caller gets its own reference, so the encoders outlive a remove() that empties the box
    // in the meantime.
    const QMutexLocker locked(&m_clipLock);
    return m_clipBox;
}

void PhotoEngine::setClip(std::shared_ptr<Clip> clip)
{
    const QMutexLocker locked(&m_clipLock);
    m_clipBox = std::move(clip);
}

// Made on first use, on the main thread; even remove() goes through here to cancel.
ClipPass &PhotoEngine::pass()
{
    if (!m_pass)
        m_pass = std::make_unique<ClipPass>(*this, m_library);
    return *m_pass;
}

LocalLibrary &PhotoEngine::library() const
{
    return m_library();
}

void PhotoEngine::changed()
{
    emit stateChanged();
    // installed() is derived from two fields, so its signal comes from comparing it with the last
    // announced value. That value is stored before the signal goes out, so a slot that leads back
    // into changed() does not announce the same change twice.
    if (installed() != m_wasInstalled) {
        m_wasInstalled = installed();
        emit installedChanged();
    }
}

void PhotoEngine::setPassProgress(int done, int total)
{
    m_passDone = done;
    m_passTotal = total;
    changed();
}

void PhotoEngine::setPassDelays(double fresh, double atLaunch)
{
    m_freshDelay = fresh;
    m_launchDelay = atLaunch;
}

bool PhotoEngine::show(const Shown &shown)
{
    if (!Paths::home())
        return false;
    // Only the published fields are replaced; the loader and the box stay as they are, so a shown
    // `ready` can make installed() true while clip() is null.
    m_phase = shown.phase;
    m_have = shown.have;
    m_speed = shown.speed;
    m_retryIn = shown.retryIn;
    m_problem = shown.problem;
    m_justReady = shown.justReady;
    m_passDone = shown.passDone;
    m_passTotal = shown.passTotal;
    changed();
    return true;
}

void PhotoEngine::prepare()
{
    if (m_phase != Phase::starting)
        return;
    launchCheck(QPointer<PhotoEngine>(this));
}

QCoro::Task<> PhotoEngine::launchCheck(QPointer<PhotoEngine> self)
{
    // The worker gets copies of the table and the folder, because the engine may be destroyed
    // while the disk is being read.
    const QFuture<EngineLoader::DiskState> checking =
        Pool::run(utility(), [pieces = self->m_pieces, dir = self->m_dir] {
            return EngineLoader::diskState(pieces, dir, false);
        });
    const EngineLoader::DiskState state = co_await checking;
    // Both facts may have changed during the wait: the engine can be gone, or another operation
    // can have moved the phase. A second prepare() made before the first check finished also ends
    // here.
    if (!self || self->m_phase != Phase::starting)
        co_return;
    self->m_have = state.have;
    // Known at launch: with no service publishing the pieces, nothing invites a download that
    // can't start.
    const bool unpublished = !state.complete && !self->downloadable();
    // A complete engine is used even when no service publishes it. Otherwise 0 bytes on disk gives
    // `absent`, and 1 byte or more gives `paused`, from which download() resumes.
    if (state.complete)
        self->becameReady(false);
    else if (unpublished)
        self->unpublishedNow();
    else
        self->m_phase = state.have < 1 ? Phase::absent : Phase::paused;
    self->changed();
    if (state.complete)
        Log::write(QStringLiteral("photo search: installed"));
    else if (unpublished)
        Log::write(QStringLiteral("photo search: the engine can't be downloaded yet: no download service publishes it"));
    else if (state.have >= 1)
        Log::write(QStringLiteral("photo search: part-way (%1 bytes)").arg(state.have));
    else
        Log::write(QStringLiteral("photo search: not downloaded"));
}

void PhotoEngine::download()
{
    // An engine that is `ready` with cantStart is not installed(), so it gets past this test and a
    // new run can be started for it.
    if (downloading() || installed())
        return;
    m_justReady = false;
    m_speed = 0;
    if (!downloadable()) {
        // Nothing publishes the pieces yet: say so plainly rather than spin on a download that
        // can't start.
        unpublishedNow();
        Log::write(QStringLiteral("photo search: the engine can't be downloaded yet: no download service publishes it"));
        changed();
        return;
    }
    m_problem.reset();
    m_phase = Phase::downloading;
    changed();
    m_loader->start();
}

void PhotoEngine::pause()
{
    // The phase is left alone here; it moves when the loader's `stopped` event reaches handle().
    if (downloading())
        m_loader->stop();
}

void PhotoEngine::cancelDownload()
{
    // Set before the loader is stopped, so that handle() ignores the `stopped` event instead of
    // showing `paused` for files about to be deleted.
    m_phase = Phase::removing;
    changed();
    m_loader->stop([this, pieces = m_pieces, dir = m_dir] {
        EngineLoader::deleteAll(pieces, dir, false);
        // Queued to this object, so the fields are reset on the main thread whichever thread
        // deleted the files.
        QMetaObject::invokeMethod(this, [this] {
            m_have = 0;
            m_phase = Phase::absent;
            m_problem.reset();
            changed();
        }, Qt::QueuedConnection);
    });
}

void PhotoEngine::remove()
{
    // The users of the encoders are detached first: the pass is cancelled, the box emptied and the
    // classifier withdrawn. Emptying the box also makes a loadRuntime() still waiting drop its
    // result. The local pointer keeps the encoders alive until the callback closes them, ahead of
    // the deletion of their files.
    pass().cancel();
    const std::shared_ptr<Clip> clip = this->clip();
    setClip(nullptr);
    Classifier::use(nullptr);
    m_phase = Phase::removing;
    m_problem.reset();
    m_justReady = false;
    changed();
    m_loader->stop([this, clip, pieces = m_pieces, dir = m_dir] {
        if (clip)
            clip->close();
        EngineLoader::deleteAll(pieces, dir, false);
        QMetaObject::invokeMethod(this, [this] {
            m_have = 0;
            m_phase = Phase::absent;
            m_passDone = 0;
            m_passTotal = 0;
            library().advanceClipGeneration();
            Log::write(QStringLiteral("photo search: removed"));
            changed();
        }, Qt::QueuedConnection);
    });
}

void PhotoEngine::warm()
{
    if (!installed())
        return;
    std::shared_ptr<Clip> clip = this->clip();
    if (!clip)
        return;
    // The task holds its own reference, so a removal during the warm-up does not destroy the
    // encoders under it.
    utility().start([clip] { clip->textReady(); });
}

void PhotoEngine::handle(int kind, qint64 have, double speed, int seconds, Problem problem)
{
    using Kind = EngineLoader::Event::Kind;
    switch (Kind(kind)) {
    case Kind::progress:
        // Progress after a retry wait or a check means fetching has resumed. Other phases are
        // kept, so a late progress event can't turn `removing` back into `downloading`.
        if (m_phase == Phase::retrying || m_phase == Phase::checking)
            m_phase = Phase::downloading;
        m_have = have;
        m_speed = speed;
        break;
    case Kind::retrying:
        m_phase = Phase::retrying;
        m_retryIn = seconds;
        break;
    case Kind::failed:
        m_problem = problem;
        m_phase = Phase::failed;
        // The byte count is read from the disk again rather than taken from the event.
        m_have = EngineLoader::diskState(m_pieces, m_dir, true).have;
        break;
    case Kind::stopped:
        // Returns without changed(): the removal has announced its phase already, and its own
        // callback ends it.
        if (m_phase == Phase::removing)
            return;
        m_have = have;
        m_phase = have < 1 ? Phase::absent : Phase::paused;
        break;
    case Kind::checking:
        m_phase = Phase::checking;
        break;
    case Kind::done:
        Log::write(QStringLiteral("photo search: downloaded and checked"));
        becameReady(true);
        break;
    }
    changed();
}

bool PhotoEngine::runtimeTrusted(const QList<EnginePiece> &pieces, const QString &dir)
{
    // Code from the engine folder runs in this process: it is loaded only from a folder that
    // nobody else may write, and only after its digest has been checked once more.
    for (const EnginePiece &piece : pieces) {
        // One piece that fails refuses the whole engine. All pieces need a private file, but only
        // the runtime library is hashed, and an empty digest in the table counts as a mismatch.
        const QString file = QDir(dir).filePath(piece.name);
        if (!EngineLoader::privateFile(file)) {
            Log::write(QStringLiteral("photo search: ") + piece.name + QStringLiteral(" may be changed by others; not loaded"));
            return false;
        }
        if (piece.name == Clip::kRuntimeFile && (piece.sha256.isEmpty() || EngineLoader::sha256(file) != piece.sha256)) {
            Log::write(QStringLiteral("photo search: ") + piece.name + QStringLiteral(" didn't match its checksum; not loaded"));
            return false;
        }
    }
    return true;
}

void PhotoEngine::becameReady(bool fresh)
{
    auto clip = std::make_shared<Clip>(m_dir);
    // Checked once per encoders object, on whichever thread first asks for the runtime.
    auto verdict = std::make_shared<std::optional<bool>>();
    // Shared pointers let copies of the callback use one verdict and one lock, as a QMutex can't
    // be copied.
    auto verdictLock = std::make_shared<QMutex>();
    clip->setRuntimeCheck([pieces = m_pieces, dir = m_dir, verdict, verdictLock] {
        const QMutexLocker locked(verdictLock.get());
        // Tests whether an answer exists, not what it is, so a refusal is remembered as well. The
        // lock is held during the check, so a second thread waits for the answer instead of
        // hashing again.
        if (!*verdict)
            *verdict = runtimeTrusted(pieces, dir);
        return **verdict;
    });
    // Must precede loadRuntime(), which compares the box with the pointer it was given.
    setClip(clip);
    m_have = total();
    m_phase = Phase::ready;
    m_justReady = fresh;
    changed();
    loadRuntime(QPointer<PhotoEngine>(this), clip, fresh);
    library().advanceClipGeneration();
}

// Static, with parameters by value, because the coroutine can outlive both its caller and the
// engine.
QCoro::Task<> PhotoEngine::loadRuntime(QPointer<PhotoEngine> self, std::shared_ptr<Clip> clip, bool fresh)
{
    const QFuture<bool> loading = Pool::run(utility(), [clip] { return clip->runtime(); });
    const bool loaded = co_await loading;
    if (!self)
        co_return;
    if (loaded) {
        // After a removal or a newer becameReady() the box holds something else; without this test
        // the classifier would return for encoders already dropped.
        if (self->clip() == clip) {
            Classifier::use(std::make_shared<ClipClassifier>(clip));
            // With the default delays this passes 1 after a download and 8 at launch.
            self->pass().kick(fresh ? self->m_freshDelay : self->m_launchDelay);
        }
        co_return;
    }
    if (self->clip() != clip)
        co_return;
    self->m_problem = Problem::cantStart();
    Log::write(QStringLiteral("photo search: installed but could not start"));
    self->changed();
}
