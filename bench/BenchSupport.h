#pragma once

// What every benchmark does before and around its measurement: a home of its own, the size
// asked on the command line, and waiting on the event loop for the local index's answers.

#include "local/LocalLibrary.h"
#include "runtime/RawHit.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace bench {

// A run that takes longer than this is stuck, not slow.
inline constexpr int kDeadlineMs = 60 * 60 * 1000;

// Off screen unless a platform was asked for, with the support folder, log and settings in a
// folder of their own, never the user's. None when no such folder can be made.
// It writes the environment, so it runs first thing in main, before any thread starts.
inline std::unique_ptr<QTemporaryDir> home()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/mvi-bench-XXXXXX"));
    if (!dir->isValid())
        return nullptr;
    qputenv("MVI_HOME", dir->path().toUtf8());
    return dir;
}

// The first argument as a count of at least `least`, `fallback` when there is none; none
// (after the usage line) when it isn't one.
inline std::optional<int> count(int argc, char **argv, const char *usage, int fallback, int least)
{
    if (argc < 2)
        return fallback;
    bool ok = false;
    const int value = QString::fromLocal8Bit(argv[1]).toInt(&ok);
    if (ok && value >= least)
        return value;
    std::fprintf(stderr, "usage: %s\n", usage);
    return std::nullopt;
}

// Spins the event loop until `done` says so or the deadline passes.
template<typename Done>
bool spin(QEventLoop &loop, Done done)
{
    if (done())
        return true;
    QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The library's groups of copies, waited for on the event loop; none when they never came.
inline std::optional<QList<RawHit>> duplicates(LocalLibrary &library)
{
    struct Found {
        std::optional<QList<RawHit>> hits;
        QPointer<QEventLoop> loop;
    };
    const auto collect = [](LocalLibrary *from, std::shared_ptr<Found> found) -> QCoro::Task<> {
        found->hits = co_await from->duplicates();
        if (found->loop)
            found->loop->quit();
    };
    auto found = std::make_shared<Found>();
    QEventLoop loop;
    found->loop = &loop;
    collect(&library, found);
    spin(loop, [&found] { return found->hits.has_value(); });
    return found->hits;
}

// How many groups the copies fall into.
inline qsizetype groups(const QList<RawHit> &hits)
{
    QSet<qint64> numbers;
    for (const RawHit &hit : hits)
        numbers.insert(hit.group);
    return numbers.size();
}

} // namespace bench
