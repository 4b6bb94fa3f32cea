#pragma once

#include <QObject>

#include <array>
#include <chrono>
#include <coroutine>
#include <memory>

class QTimer;

// Waits in a coroutine for a signal's next emission, or until a time-out. The signal reaches
// the wait queued, so the waiting coroutine goes on on a later turn of the loop, never inside
// the code that emitted, and it is resumed once, by whichever comes first: the signal, the
// time-out or the end of the sender. The connections' receiver is an object the wait owns: an
// emission still queued when the wait has ended (a second one, say) dies with it and never
// reaches a wait that is gone. QCoro 0.8's own signal wait receives on the sender, so such an
// emission runs on freed memory there.
//
//     if (!co_await SignalWait(page, &WebPage::navigationFinished, 30s))
//         … the page didn't finish in time, or went away
//
// The connection is made when the wait is made: an emission between that and the co_await
// counts. Main thread, or the thread the waiting coroutine runs on.
class SignalWait final
{
    class Receiver;

public:
    static constexpr std::chrono::milliseconds kForever{-1};

    template<typename Sender, typename Signal>
    SignalWait(const Sender *sender, Signal signal, std::chrono::milliseconds timeout = kForever)
        : m_receiver(std::make_unique<Receiver>())
    {
        if (!sender) {
            m_receiver->ended = true;
            return;
        }
        Receiver *receiver = m_receiver.get();
        // No arguments are taken, so none are copied into the queue, whatever the signal carries.
        receiver->connections[0] = QObject::connect(
            sender, signal, receiver, [receiver] { receiver->end(true); }, Qt::QueuedConnection);
        receiver->watch(sender, timeout);
    }
    ~SignalWait();
    Q_DISABLE_COPY_MOVE(SignalWait)

    // What co_await holds: only the receiver, so the compiler may copy it as it likes.
    class Awaiter
    {
    public:
        [[nodiscard]] bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiting) const noexcept;
        // True when the signal came; false when the time-out passed or the sender went away first.
        [[nodiscard]] bool await_resume() const noexcept;

        Receiver *receiver;
    };
    [[nodiscard]] Awaiter operator co_await() const noexcept { return Awaiter{m_receiver.get()}; }

private:
    class Receiver final : public QObject
    {
    public:
        // The sender's end and the time-out, each also queued to the receiver.
        void watch(const QObject *sender, std::chrono::milliseconds timeout);
        void end(bool signalled);

        // The signal's, the sender's end's and the time-out's.
        std::array<QMetaObject::Connection, 3> connections;
        QTimer *timer = nullptr;
        std::coroutine_handle<> waiting;
        bool ended = false;
        bool signalled = false;
    };

    std::unique_ptr<Receiver> m_receiver;
};
