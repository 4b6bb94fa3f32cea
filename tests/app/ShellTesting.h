#pragma once

// What the tests of the application shell share: a private session bus, the application
// run as a process of its own, and a delegate over the shared model with quiet engines.

#include "app/AppDelegate.h"
#include "model/SearchModel.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace test {

// A session bus of the test's own, so nothing reaches the user's bus: a dbus-daemon started
// for the test and stopped with this object. Not running where dbus-daemon isn't installed.
class SessionBus final
{
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    [[nodiscard]] bool running() const { return !m_address.isEmpty(); }
    [[nodiscard]] const QString &address() const { return m_address; }
    // A connection of this process to the bus under its own name, closed with the bus.
    QDBusConnection connect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// The built application running in the test home `home` until it is stopped, with the
// session bus at `busAddress` (an address nothing listens on means no bus).
class AppProcess final
{
public:
    AppProcess(const QString &home, const QString &busAddress);
    ~AppProcess();
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    [[nodiscard]] QProcessEnvironment environment() const { return m_environment; }
    // Sets a variable of the environment the next start runs in.
    void setEnvironment(const QString &name, const QString &value);
    bool start(const QStringList &arguments);
    // The test home's application log so far.
    [[nodiscard]] QString log() const;
    // What the starts in this home wrote to standard error so far.
    [[nodiscard]] QString errors() const;
    // Waits until the log holds `text`.
    bool waitForLog(const QString &text, int ms = 60000) const;
    // Asks the application to end as the system does and waits; the exit code, -1 when it
    // crashed or didn't end.
    int terminate(int ms = 60000);
    // Runs the application once more with `arguments` in `home` as another start would, and
    // waits for it to end; its exit code, -1 when it didn't end in time.
    int runAnother(const QString &home, const QStringList &arguments, const QString &workingDir, int ms = 60000) const;

private:
    QString m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

// An address where no bus listens.
QString noBus(const QString &home);

} // namespace test
