#include "platform/Cancel.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

CancelToken CancelToken::none()
{
    return {};
}

void CancelToken::cancel() const
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    Q_EMIT m_state->raised();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

QMetaObject::Connection CancelToken::whenRaised(const QObject *context, std::function<void()> run) const
{
    // Queued, as the sleeps wake: raising a token never runs a run's code inside the raiser.
    return QObject::connect(m_state.get(), &State::raised, context, std::move(run), Qt::QueuedConnection);
}

void CancelToken::check() const
{
    if (m_state->cancelled)
        throw Cancelled();
}

namespace {
// Wakes a sleeper either when its time is up or when the token is raised.
class Waker final : public QObject
{
    Q_OBJECT
public:
Q_SIGNALS:
    void woke();
};
} // namespace

QCoro::Task<> CancelToken::sleep(std::chrono::milliseconds duration) const
{
    check();
    const std::shared_ptr<State> state = m_state;
    auto waker = std::make_unique<Waker>();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, waker.get(), &Waker::woke);
    // Queued, so raising a token never resumes a run in the middle of the code that raised it.
    QObject::connect(state.get(), &State::raised, waker.get(), &Waker::woke, Qt::QueuedConnection);
    timer.start(duration);
    co_await qCoro(waker.get(), &Waker::woke);
    if (state->cancelled)
        throw Cancelled();
}

#include "Cancel.moc"
