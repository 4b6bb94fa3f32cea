#include "platform/ProcessWait.h"

#include <QCoro/QCoroSignal>
#include <QProcess>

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
        co_await qCoro(&relay, &Relay::changed);
}

QCoro::Task<> ProcessWait::finished(QProcess &process)
{
    Relay relay(process);
    while (process.state() != QProcess::NotRunning)
        co_await qCoro(&relay, &Relay::changed);
}

#include "ProcessWait.moc"
