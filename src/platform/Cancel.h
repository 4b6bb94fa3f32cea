#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// Thrown where a cancelled run notices that it was cancelled.
class Cancelled final : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// The flag a scheduler raises to stop one run. Every suspension of the run checks it, and
// sleeps wake at once when it is raised, so a cancelled run ends within one turn of the loop.
class CancelToken final
{
public:
    CancelToken();

    void cancel() const;
    [[nodiscard]] bool isCancelled() const;
    // Throws Cancelled when the token was raised.
    void check() const;

    // Runs `run` in `context`'s thread on the turn after the token is raised, while `context`
    // lives (an answer to abort, say).
    QMetaObject::Connection whenRaised(const QObject *context, std::function<void()> run) const;

    // Sleeps, throwing Cancelled when the token is raised before or during the sleep.
    QCoro::Task<> sleep(std::chrono::milliseconds duration) const;

    // A token that is never raised, for work that isn't part of a cancellable run.
    static CancelToken none();

    class State;

private:
    std::shared_ptr<State> m_state;
};

class CancelToken::State final : public QObject
{
    Q_OBJECT
public:
    bool cancelled = false;

Q_SIGNALS:
    void raised();
};
