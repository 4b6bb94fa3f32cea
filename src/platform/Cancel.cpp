#include "platform/Cancel.h"

#include "platform/SignalWait.h"

#include <algorithm>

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

QCoro::Task<> CancelToken::sleep(std::chrono::milliseconds duration) const
{
    check();
    const std::shared_ptr<State> state = m_state;
    // The raise reaches the sleeper queued, so raising a token never resumes a run in the middle
    // of the code that raised it.
    co_await SignalWait(state.get(), &State::raised, std::max(duration, std::chrono::milliseconds::zero()));
    if (state->cancelled)
        throw Cancelled();
}
