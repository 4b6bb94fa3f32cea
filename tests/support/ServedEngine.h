#pragma once

#include "clip/PhotoEngine.h"
#include "support/LocalHttpServer.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class LocalLibrary;

namespace test {

// A real photo-search engine for tests of the views around it: its pieces (the tiny models, the
// real merges file and runtime library) served by a local server, its folder and local index in
// a temporary home. Short retry waits, and the CLIP pass starts at once.
class ServedEngine final
{
public:
    ServedEngine();
    ~ServedEngine();

    // Whether the engine's pieces could be made (Python with onnx is needed); made once per process.
    [[nodiscard]] static bool available();
    // The folder holding one copy of every piece.
    [[nodiscard]] static QString source();

    // A fresh engine over the served pieces (the table changed by `edit` when given); an earlier
    // one is dropped first.
    PhotoEngine &make(const std::function<void(QList<EnginePiece> &)> &edit = {});
    [[nodiscard]] PhotoEngine &engine() const { return *m_engine; }
    [[nodiscard]] LocalHttpServer &server() { return m_server; }
    [[nodiscard]] LocalLibrary &library() const { return *m_library; }
    [[nodiscard]] QString dir() const;
    // Makes a fresh engine and waits for its launch check.
    PhotoEngine &prepared(const std::function<void(QList<EnginePiece> &)> &edit = {});

private:
    QTemporaryDir m_home;
    LocalHttpServer m_server;
    std::unique_ptr<LocalLibrary> m_library;
    std::unique_ptr<PhotoEngine> m_engine;
};

// An engine with pieces of the given sizes and nothing behind them, whose state a test sets
// directly (PhotoEngine::show) to look at the views in every state.
class ShownEngine final
{
public:
    explicit ShownEngine(const QList<qint64> &sizes);
    ~ShownEngine();

    [[nodiscard]] PhotoEngine &engine() const { return *m_engine; }
    [[nodiscard]] LocalLibrary &library() const { return *m_library; }
    [[nodiscard]] QString home() const { return m_home.path(); }
    // Publishes `shown`; a failed test when the engine refuses it.
    PhotoEngine &operator()(const PhotoEngine::Shown &shown);

private:
    QTemporaryDir m_home;
    std::unique_ptr<LocalLibrary> m_library;
    std::unique_ptr<PhotoEngine> m_engine;
};

// Waits on the engine's announcements until `done` holds; false when it didn't within `ms`.
bool waitForEngine(PhotoEngine &engine, const std::function<bool()> &done, int ms = 60000);

} // namespace test
