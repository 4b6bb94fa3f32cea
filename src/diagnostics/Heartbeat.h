#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// Measures how long the main thread stays away from its event loop: a timer due every 20 ms
// beats on the main thread, and whatever a beat comes later than that is an extra pause.
// report() sums up the beats since the previous report and starts a fresh count.
class Heartbeat final
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds kPeriod{20};

    // The one meter of the process, made on first use and not started.
    static Heartbeat &shared();

    // A meter that reads the time from `clock` (the steady clock when none is given).
    explicit Heartbeat(Clock clock = {});
    ~Heartbeat();
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // Starts the timer once; later calls change nothing. Main thread only.
    void start();
    // "HEARTBEAT <label>: …" for the beats since the previous report; then counts afresh.
    [[nodiscard]] QString report(const QString &label);

    // One beat: what the timer does each time it fires.
    void beat();

    [[nodiscard]] bool running() const { return m_timer != nullptr; }
    [[nodiscard]] int beats() const { return m_beats; }

private:
    Clock m_clock;
    std::unique_ptr<QTimer> m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_worst = 0; // milliseconds
    int m_over50 = 0;
    int m_over100 = 0;
    int m_beats = 0;
};
