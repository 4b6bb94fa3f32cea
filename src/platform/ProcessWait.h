#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

class QProcess;

// Awaiting a child process from a coroutine. These wait on a relay of their own, queued, so the
// coroutine goes on (and may destroy the process) only once QProcess has finished handling the
// change itself.
class ProcessWait final
{
public:
    ProcessWait() = delete;

    // Until `process` has left the starting state: it started, or failed to.
    [[nodiscard]] static QCoro::Task<> started(QProcess &process);
    // Until `process` is not running.
    [[nodiscard]] static QCoro::Task<> finished(QProcess &process);
    // Until `process` is not running or `limit` has passed; whether it ended. The process is
    // left as it is: the caller decides what a child that outlived its limit gets.
    [[nodiscard]] static QCoro::Task<bool> finished(QProcess &process, std::chrono::milliseconds limit);
};
