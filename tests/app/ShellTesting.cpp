/*
 * Runs the helper processes of the shell tests: a private dbus-daemon and the built application,
 * each as a child process. SessionBus starts the daemon, reads its address and opens named
 * connections to it. AppProcess takes such an address with a test home, passes both on through the
 * environment, and is then watched through the files written in that home. Waits have time limits,
 * and failures come back as an empty address, false or -1.
 */
#include "app/ShellTesting.h"

#include "views/window/MainWindowTesting.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>

namespace test {

SessionBus::SessionBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    // Without forking, the daemon stays this object's child, so the destructor can stop it. It
    // prints its address to standard output, descriptor 1, which is read below.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    // The daemon prints its address once it listens.
    while (!m_daemon.canReadLine()) {
        // Output may arrive in pieces, so the loop goes on until a whole line is there. On a
        // timeout or an early exit the address stays empty and running() is false.
        if (!m_daemon.waitForReadyRead(10000))
            return;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

SessionBus::~SessionBus()
{
    // Qt keeps connections by name for the whole process. Left open, "caller" from one test would
    // be handed to the next in place of a connection to its new bus.
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
    }
}

QDBusConnection SessionBus::connect(const QString &name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

AppProcess::AppProcess(const QString &home, const QString &busAddress)
    : m_home(home)
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    // The off-screen platform, the fixture web's proxy and authority come from this process.
    m_environment.insert(QStringLiteral("MVI_HOME"), home);
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    m_process.setProcessEnvironment(m_environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Every start in this home adds to one file, read by errors().
    m_process.setStandardErrorFile(QDir(home).filePath(QStringLiteral("stderr.txt")), QIODevice::Append);
}

AppProcess::~AppProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void AppProcess::setEnvironment(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
    // QProcess holds a copy of the environment, so a change has to be handed to it again; a
    // process already running doesn't see it.
    m_process.setProcessEnvironment(m_environment);
}

bool AppProcess::start(const QStringList &arguments)
{
    m_process.start(QStringLiteral(MVI_APP_PATH), arguments);
    // True means the process exists, not that the application is ready; waitForLog() can tell how
    // far it has come.
    return m_process.waitForStarted(30000);
}

QString AppProcess::log() const
{
    QFile file(QDir(m_home).filePath(QStringLiteral("support/app.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString AppProcess::errors() const
{
    QFile file(QDir(m_home).filePath(QStringLiteral("stderr.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool AppProcess::waitForLog(const QString &text, int ms) const
{
    return waitFor([&] { return log().contains(text); }, ms);
}

int AppProcess::terminate(int ms)
{
    // The process id is 0 when nothing runs, and kill() with 0 would signal the whole process
    // group, the tests included.
    if (m_process.state() == QProcess::NotRunning)
        return -1;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(ms))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int AppProcess::runAnother(const QString &home, const QStringList &arguments, const QString &workingDir, int ms) const
{
    QProcess other;
    // A copy, so the other home stays out of later starts; the bus address is carried over, which
    // puts both processes on one bus.
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("MVI_HOME"), home);
    other.setProcessEnvironment(environment);
    other.setWorkingDirectory(workingDir);
    // Its errors go to the tests' own standard error, so errors() doesn't include them.
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.setStandardOutputFile(QProcess::nullDevice());
    other.start(QStringLiteral(MVI_APP_PATH), arguments);
    if (!other.waitForStarted(30000) || !other.waitForFinished(ms)) {
        other.kill();
        other.waitForFinished(10000);
        return -1;
    }
    return other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
}

QString noBus(const QString &home)
{
    // For the home /tmp/h this gives unix:path=/tmp/h/no-bus, a socket that nothing here creates.
    return QStringLiteral("unix:path=") + QDir(home).filePath(QStringLiteral("no-bus"));
}

} // namespace test
