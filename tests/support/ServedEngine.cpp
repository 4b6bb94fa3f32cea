/*
 * Builds photo-search engines for tests, either fed by a local HTTP server or put into a state by
 * hand. The pieces are made once per process in a shared folder, and each served fixture reads
 * them into its own server before an engine asks for them. Engines reach the fixture's library
 * through a callback that captures the fixture, so they must not outlive it.
 */
#include "support/ServedEngine.h"

#include "clip/EngineLoader.h"
#include "local/LocalLibrary.h"
#include "platform/Classifier.h"
#include "support/EngineTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace test {

namespace {
QTemporaryDir &sourceDir()
{
    // Never destroyed, so the folder outlasts every other static object.
    static QTemporaryDir *dir = new QTemporaryDir;
    return *dir;
}
} // namespace

bool ServedEngine::available()
{
    // A failure is remembered too: later calls don't try again.
    static const bool made = makeFullEngine(sourceDir().path());
    return made;
}

QString ServedEngine::source()
{
    return sourceDir().path();
}

ServedEngine::ServedEngine()
    : m_library(std::make_unique<LocalLibrary>(m_home.filePath(QStringLiteral("index.sqlite"))))
{
    if (!available())
        return;
    for (const QString &name : engineNames()) {
        QFile file(QDir(source()).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        m_server.answer(("/mvm-" + name + ".bin").toUtf8(), {200, file.readAll(), "application/octet-stream", {}, std::nullopt, false});
    }
}

ServedEngine::~ServedEngine()
{
    // Members are destroyed only after this body, so the engine is dropped here to be gone before
    // the classifier is cleared.
    m_engine.reset();
    Classifier::use(nullptr);
}

QString ServedEngine::dir() const
{
    return m_home.filePath(QStringLiteral("engines/photo-search"));
}

PhotoEngine &ServedEngine::make(const std::function<void(QList<EnginePiece> &)> &edit)
{
    // Assigning alone would build the new engine while the old one still held the same folder and
    // library. References from earlier calls end here.
    m_engine.reset();
    QList<EnginePiece> pieces = piecesOf(source(), m_server.base() + u'/');
    if (edit)
        edit(pieces);
    m_engine = std::make_unique<PhotoEngine>(
        PhotoEngine::Setup{std::move(pieces), dir(), [this]() -> LocalLibrary & { return *m_library; }});
    m_engine->setPassDelays(0, 0);
    m_engine->loader().setWaits({1, 1}, std::chrono::milliseconds(20));
    return *m_engine;
}

PhotoEngine &ServedEngine::prepared(const std::function<void(QList<EnginePiece> &)> &edit)
{
    PhotoEngine &made = make(edit);
    made.prepare();
    // Any phase but `starting` ends the wait, so the caller checks which one came.
    waitForEngine(made, [&made] { return made.phase() != EnginePhase::starting; });
    return made;
}

ShownEngine::ShownEngine(const QList<qint64> &sizes)
    : m_library(std::make_unique<LocalLibrary>(m_home.filePath(QStringLiteral("index.sqlite"))))
{
    QList<EnginePiece> pieces;
    // Names count from 0: two sizes give piece-0 and piece-1.
    for (const qint64 size : sizes)
        pieces << EnginePiece{QStringLiteral("piece-%1").arg(pieces.size()), {}, size, {}};
    m_engine = std::make_unique<PhotoEngine>(
        PhotoEngine::Setup{pieces, m_home.filePath(QStringLiteral("engine")), [this]() -> LocalLibrary & { return *m_library; }});
}

ShownEngine::~ShownEngine() = default;

PhotoEngine &ShownEngine::operator()(const PhotoEngine::Shown &shown)
{
    EXPECT_TRUE(m_engine->show(shown));
    return *m_engine;
}

bool waitForEngine(PhotoEngine &engine, const std::function<bool()> &done, int ms)
{
    QSignalSpy changes(&engine, &PhotoEngine::stateChanged);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        // `done` is looked at again only after an announcement or when the remaining time is up:
        // 45000 ms into 60000, this waits at most 15000.
        changes.wait(std::max<int>(1, ms - int(clock.elapsed())));
    }
    return true;
}

} // namespace test
