#include "platform/SignalWait.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

SignalWait::~SignalWait() = default;

bool SignalWait::Awaiter::await_ready() const noexcept
{
    return receiver->ended;
}

void SignalWait::Awaiter::await_suspend(std::coroutine_handle<> waiting) const noexcept
{
    receiver->waiting = waiting;
}

bool SignalWait::Awaiter::await_resume() const noexcept
{
    return receiver->signalled;
}

void SignalWait::Receiver::watch(const QObject *sender, std::chrono::milliseconds timeout)
{
    connections[1] = QObject::connect(sender, &QObject::destroyed, this, [this] { end(false); }, Qt::QueuedConnection);
    if (timeout < std::chrono::milliseconds::zero())
        return;
    timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer may fire a twentieth early: the time-out is the least time the signal gets.
    timer->setTimerType(Qt::PreciseTimer);
    // Queued as the signal is, so the two ends meet on the receiver and the first one counts.
    connections[2] = QObject::connect(timer, &QTimer::timeout, this, [this] { end(false); }, Qt::QueuedConnection);
    timer->start(timeout);
}

void SignalWait::Receiver::end(bool signalledNow)
{
    if (std::exchange(ended, true))
        return;
    signalled = signalledNow;
    if (timer)
        timer->stop();
    // Nothing else of this wait is to run: the other ends, and further emissions.
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // The coroutine may end the wait, and with it this receiver, whose slot this is: Qt allows
    // an object's deletion in its own slot, and nothing here is touched after the resume.
    if (waiting)
        std::exchange(waiting, {}).resume();
}
