#include "diagnostics/Heartbeat.h"

#include <QTimer>

Heartbeat &Heartbeat::shared()
{
    static Heartbeat meter;
    return meter;
}

Heartbeat::Heartbeat(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_last(m_clock())
{
}

Heartbeat::~Heartbeat() = default;

void Heartbeat::start()
{
    if (m_timer)
        return;
    auto timer = std::make_unique<QTimer>();
    // A precise timer keeps Qt from bunching the beats, which would read as pauses.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kPeriod);
    m_last = m_clock();
    // The timer belongs to the meter, so no beat can outlive it.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this] { beat(); });
    timer->start();
    m_timer = std::move(timer);
}

void Heartbeat::beat()
{
    const auto now = m_clock();
    // In milliseconds straight from the clock's ticks, so a gap of exactly 70 ms is 50 over.
    const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
    m_last = now;
    ++m_beats;
    const double extra = gap - double(kPeriod.count());
    if (extra > m_worst)
        m_worst = extra;
    if (extra > 50)
        ++m_over50;
    if (extra > 100)
        ++m_over100;
}

QString Heartbeat::report(const QString &label)
{
    const QString line =
        QStringLiteral("HEARTBEAT ") + label +
        QString::asprintf(": %d beats, longest extra pause %.0f ms, %d over 50 ms, %d over 100 ms", m_beats, m_worst,
                          m_over50, m_over100);
    m_worst = 0;
    m_over50 = 0;
    m_over100 = 0;
    m_beats = 0;
    return line;
}
