#include "runtime/WebSearch.h"

#include "platform/PageHost.h"
#include "platform/SignalWait.h"
#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineTable.h"
#include "runtime/Log.h"
#include "runtime/SiteFault.h"

#include <QPointer>
#include <QWebEnginePage>

using namespace std::chrono_literals;

WebSearch::WebSearch(QObject *parent)
    : QObject(parent)
    , m_now([] { return Clock::now(); })
{
}

WebSearch::~WebSearch()
{
    cancel();
    // A cancelled run goes on to its next suspension on its driver, and its flow still holds
    // it: a driver whose run is in flight outlives the scheduler until that run lets it go.
    for (EngineDriver *engineDriver : std::as_const(m_drivers)) {
        if (!engineDriver->busy())
            continue;
        engineDriver->setParent(nullptr);
        connect(engineDriver, &EngineDriver::released, engineDriver, &QObject::deleteLater);
    }
}

WebSearch &WebSearch::shared()
{
    static WebSearch *instance = new WebSearch;
    return *instance;
}

void WebSearch::setFlowPicker(FlowPicker picker)
{
    m_pick = std::move(picker);
}

void WebSearch::setClock(std::function<Clock::time_point()> now)
{
    m_now = std::move(now);
}

void WebSearch::state(const QString &key, const EngineState &state) const
{
    if (onState)
        onState(key, state);
}

QStringList WebSearch::start(const Query &query, const QList<EngineInfo> &engines)
{
    cancel();
    ++m_generation;
    m_query = query;
    QStringList queued;
    for (const EngineInfo &row : engines) {
        std::optional<EngineFlow> flow = m_pick ? m_pick(row.key, m_query, true) : std::nullopt;
        if (!flow)
            continue;
        if (row.logosOnly && !m_query.logos && !m_query.videos)
            continue;
        if (const auto paused = m_paused.constFind(row.key); paused != m_paused.constEnd()) {
            if (*paused > m_now()) {
                state(row.key, EngineState::paused());
                continue;
            }
            m_paused.remove(row.key);
        }
        m_waiting.append({row, std::move(*flow)});
        state(row.key, EngineState::waiting());
        queued.append(row.key);
    }
    next();
    if (queued.isEmpty() && onAllDone)
        onAllDone();
    return queued;
}

QStringList WebSearch::add(const QList<EngineInfo> &engines)
{
    QStringList queued;
    for (const EngineInfo &row : engines) {
        const bool waiting = std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                                         [&](const Waiting &entry) { return entry.row.key == row.key; });
        if (m_tasks.contains(row.key) || waiting)
            continue;
        std::optional<EngineFlow> flow = m_pick ? m_pick(row.key, m_query, false) : std::nullopt;
        if (!flow)
            continue;
        if (isPaused(row.key)) {
            state(row.key, EngineState::paused());
            continue;
        }
        m_waiting.append({row, std::move(*flow)});
        state(row.key, EngineState::waiting());
        queued.append(row.key);
    }
    next();
    return queued;
}

void WebSearch::cancel()
{
    ++m_generation;
    m_waiting.clear();
    const QHash<QString, Running> running = std::exchange(m_tasks, {});
    for (const Running &run : running) {
        run.token.cancel();
        run.driver->webView().stop();
    }
}

EngineDriver *WebSearch::driver(const QString &key)
{
    if (EngineDriver *existing = m_drivers.value(key))
        return existing;
    const std::optional<EngineInfo> row = Engines::byKey(key);
    return row ? driverFor(*row) : nullptr;
}

EngineDriver *WebSearch::driverFor(const EngineInfo &row)
{
    if (EngineDriver *existing = m_drivers.value(row.key))
        return existing;
    auto *made = new EngineDriver(row, this);
    if (PageHost *host = PageHost::current())
        host->place(made->webView().page());
    m_drivers.insert(row.key, made);
    return made;
}

bool WebSearch::isPaused(const QString &key)
{
    const auto paused = m_paused.constFind(key);
    if (paused == m_paused.constEnd())
        return false;
    if (*paused > m_now())
        return true;
    m_paused.remove(key);
    return false;
}

void WebSearch::setHeld(bool held)
{
    m_held = held;
    if (!held)
        next();
}

void WebSearch::next()
{
    if (m_held)
        return;
    while (m_tasks.size() < kMaxRunning && !m_waiting.isEmpty()) {
        Waiting entry = m_waiting.takeFirst();
        const QString key = entry.row.key;
        // A key that left the table while it waited still runs on a page of its own row.
        EngineDriver *engineDriver = driverFor(entry.row);
        const CancelToken token;
        m_tasks.insert(key, {engineDriver, token});
        state(key, EngineState::searching());
        runEngine(std::move(entry.row), std::move(entry.flow), engineDriver, token, m_generation);
    }
}

QCoro::Task<> WebSearch::runEngine(EngineInfo row, EngineFlow flow, EngineDriver *engineDriver, CancelToken token,
                                   quint64 generation)
{
    // The run may resume after the scheduler has gone (a test's own scheduler, say): the
    // scheduler is reached only through `self`, the driver only while `guard` holds it.
    QPointer<WebSearch> self(this);
    const QPointer<EngineDriver> guard(engineDriver);
    const QString key = row.key;

    // One run per page at a time: a cancelled run of this engine ends before this one starts.
    bool cancelled = false;
    std::optional<EngineError> error;
    try {
        co_await token.sleep(0ms);
        while (guard && guard->busy()) {
            if (!co_await SignalWait(engineDriver, &EngineDriver::released))
                co_return;
            token.check();
        }
    } catch (const Cancelled &) {
        co_return;
    }
    if (!guard)
        co_return;

    engineDriver->setBusy(true);
    engineDriver->token = token;
    engineDriver->only = nullptr;
    engineDriver->onFound = [self, generation, key](const QList<RawHit> &hits) {
        if (self && self->m_generation == generation && self->onFound)
            self->onFound(key, hits);
    };
    engineDriver->onRobot = [self, generation, key](bool waiting) {
        if (self && self->m_generation == generation)
            self->state(key, waiting ? EngineState::robot() : EngineState::searching());
    };

    try {
        co_await flow(*engineDriver, m_query);
    } catch (const Cancelled &) {
        cancelled = true;
    } catch (const EngineError &thrown) {
        error = thrown;
    } catch (const std::exception &thrown) {
        error = EngineError::page(SiteFault::ofError(thrown).words(row));
    } catch (...) {
        error = EngineError::page(QStringLiteral("the engine failed"));
    }
    if (!guard)
        co_return;
    // A run whose page stopped answering failed, also when its flow went on without what it
    // asked of the page (a further page's read, dropped): it found nothing more there.
    if (!cancelled && engineDriver->runFailure())
        error = engineDriver->runFailure();

    engineDriver->onFound = nullptr;
    engineDriver->onRobot = nullptr;
    engineDriver->only = nullptr;
    const bool current = self && self->m_generation == generation;
    // Pages the user isn't looking at give up their processes between runs; one that shows a
    // robot check or a sign-in wall stays live for the user to answer it. A sign-in needed
    // elsewhere (a search page that showed nothing to a signed-out user) is answered in the
    // sign-in window, not on the page.
    const bool waitsOnUser = error
                          && (error->kind() == EngineError::Kind::robot
                              || (error->kind() == EngineError::Kind::signIn && engineDriver->atSignInWall()));
    const bool rests = !engineDriver->watched && !keepPages && !waitsOnUser;
    if (waitsOnUser)
        engineDriver->holdForUser();
    if (current) {
        if (error) {
            Log::write(row.name + QStringLiteral(": ") + error->errorDescription());
            if (error->kind() == EngineError::Kind::robot)
                m_paused.insert(key, m_now() + kRobotPause);
        }
        if (!cancelled)
            state(key, EngineState::finished(error));
        if (!error && !engineDriver->watched && !keepPages)
            engineDriver->idle();
        if (rests)
            engineDriver->rest();
        m_tasks.remove(key);
    } else if (self && rests && !m_tasks.contains(key)) {
        // A run of a replaced search whose engine the new search isn't running: its page is
        // left where it was, without its process.
        engineDriver->rest();
    }
    engineDriver->setBusy(false);
    if (!current)
        co_return;
    next();
    if (m_tasks.isEmpty() && m_waiting.isEmpty() && onAllDone)
        onAllDone();
}
