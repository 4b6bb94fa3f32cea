#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// The one way CPU work leaves the main thread: run on a pool, awaited as a future.
namespace Pool {

// Runs the work on the pool and hands its value back through a future that can be awaited.
template<typename Work>
QFuture<std::invoke_result_t<Work>> run(QThreadPool &pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace Pool
