#pragma once

#include "platform/Cancel.h"
#include "runtime/EngineFlow.h"
#include "runtime/EngineInfo.h"
#include "runtime/EngineState.h"
#include "runtime/Query.h"
#include "runtime/RawHit.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class EngineDriver;

// Runs the engines of one search: queues them first in, first out, runs at most eight at
// once, each on its own engine page, and reports their results, their states and the end of
// the search. Engines whose robot check went unanswered sit out for twenty minutes.
// Main thread only. Everything a run of a cancelled or replaced search does later is dropped.
class WebSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebSearch)
public:
    using Clock = std::chrono::steady_clock;
    // Picks an engine's search function for a query; none leaves the engine out.
    using FlowPicker = std::function<std::optional<EngineFlow>(const QString &key, const Query &query, bool withHome)>;

    static constexpr int kMaxRunning = 8;
    static constexpr std::chrono::seconds kRobotPause{1200};

    explicit WebSearch(QObject *parent = nullptr);
    ~WebSearch() override;

    // The scheduler of the main search, made on first use.
    static WebSearch &shared();
    // When true, pages are never reset to the placeholder after a run.
    static inline bool keepPages = false;

    // Replaces any search in progress; answers the keys queued, in order.
    QStringList start(const Query &query, const QList<EngineInfo> &engines);
    // Adds engines to the search in progress; answers the keys queued.
    QStringList add(const QList<EngineInfo> &engines);
    // Stops the search in progress; no callback is called.
    void cancel();
    // While held, queued engines wait and none starts: the launch holds the home feed's
    // engines until the window has drawn what it keeps, since the first engine page starts the
    // whole web engine and the application is busy for a good moment. Releasing starts them.
    void setHeld(bool held);
    [[nodiscard]] bool held() const { return m_held; }

    // The engine's driver, made on first use and placed in the page host; none for a key
    // that isn't in the engine table.
    EngineDriver *driver(const QString &key);
    [[nodiscard]] bool isPaused(const QString &key);
    [[nodiscard]] const Query &query() const { return m_query; }

    std::function<void(const QString &key, const QList<RawHit> &hits)> onFound;
    std::function<void(const QString &key, const EngineState &state)> onState;
    std::function<void()> onAllDone;

    // Where the engines' search functions come from. The scheduler knows no engine itself:
    // the search model connects the real dispatch, tests their made-up engines. Without a
    // picker no engine runs.
    void setFlowPicker(FlowPicker picker);
    [[nodiscard]] bool hasFlowPicker() const { return bool(m_pick); }
    // The clock the robot pause is measured with.
    void setClock(std::function<Clock::time_point()> now);

private:
    struct Waiting {
        EngineInfo row;
        EngineFlow flow;
    };
    struct Running {
        EngineDriver *driver;
        CancelToken token;
    };

    EngineDriver *driverFor(const EngineInfo &row);
    void state(const QString &key, const EngineState &state) const;
    void next();
    QCoro::Task<> runEngine(EngineInfo row, EngineFlow flow, EngineDriver *driver, CancelToken token, quint64 generation);

    QHash<QString, EngineDriver *> m_drivers;
    QHash<QString, Running> m_tasks;
    QList<Waiting> m_waiting;
    Query m_query = Query::initial();
    quint64 m_generation = 0;
    bool m_held = false;
    QHash<QString, Clock::time_point> m_paused;
    FlowPicker m_pick;
    std::function<Clock::time_point()> m_now;
};
