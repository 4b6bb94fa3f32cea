/*
 * Lets coroutines wait for a child process's state, re-reading it after every wake-up, so that a
 * change other than the awaited one, such as starting to running, just leads to another wait.
 */
#include "platform/ProcessWait.h"

#include "platform/SignalWait.h"

#include <QProcess>
#include <QTimer>

namespace {
class Relay final : public QObject
{
    Q_OBJECT
public:
    explicit Relay(QProcess &process)
    {
        connect(&process, &QProcess::stateChanged, this, &Relay::changed, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void changed();
};
} // namespace

QCoro::Task<> ProcessWait::started(QProcess &process)
{
    Relay relay(process);
    while (process.state() == QProcess::Starting)
        co_await SignalWait(&relay, &Relay::changed);
}

QCoro::Task<> ProcessWait::finished(QProcess &process)
{
    Relay relay(process);
    while (process.state() != QProcess::NotRunning)
        co_await SignalWait(&relay, &Relay::changed);
}

QCoro::Task<bool> ProcessWait::finished(QProcess &process, std::chrono::milliseconds limit)
{
    Relay relay(process);
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire a twentieth early: the limit is the least time the child gets.
    deadline.setTimerType(Qt::PreciseTimer);
    // The deadline sets off the same relay signal as a state change, so one wait covers both and
    // the loop's condition tells them apart.
    QObject::connect(&deadline, &QTimer::timeout, &relay, &Relay::changed);
    deadline.start(limit);
    while (process.state() != QProcess::NotRunning && deadline.isActive())
        co_await SignalWait(&relay, &Relay::changed);
    // The state decides, not the timer: a child that ended just as the limit passed still gives
    // true.
    co_return process.state() == QProcess::NotRunning;
}

#include "ProcessWait.moc"
