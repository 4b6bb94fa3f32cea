#pragma once

#include "support/Printers.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace test {

namespace detail {
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

// The outcome is shared, so a task that finishes after the waiter gave up writes into
// memory that still exists instead of into a dead stack frame.
template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> outcome)
{
    try {
        co_await std::move(task);
        outcome->value = true;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

template<typename T>
void wait(const std::shared_ptr<Outcome<T>> &outcome, int timeoutMs)
{
    if (outcome->done)
        return;
    QEventLoop loop;
    outcome->loop = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if (!outcome->done)
        throw std::runtime_error("task did not finish in time");
}
} // namespace detail

// Runs a task to its end on this thread's event loop and hands back its value, rethrowing
// what it threw. A task that outlives the time-out fails the test instead of hanging it.
template<typename T>
T await(QCoro::Task<T> task, int timeoutMs = 60000)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::drive<T>(std::move(task), outcome);
    detail::wait(outcome, timeoutMs);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline void await(QCoro::Task<> task, int timeoutMs = 60000)
{
    auto outcome = std::make_shared<detail::Outcome<bool>>();
    detail::driveVoid(std::move(task), outcome);
    detail::wait(outcome, timeoutMs);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

} // namespace test
