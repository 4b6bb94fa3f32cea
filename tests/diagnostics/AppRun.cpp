/*
 * Runs the built application as a child process and gathers its output and exit code for the
 * tests. runApp makes a temporary home and passes it to runAppIn, which builds an environment
 * around it for runAppWith, where the process is started and awaited. A home prepared by
 * keepOnlyEngines must go to runAppIn, since runApp makes a new one at each call.
 */
#include "diagnostics/AppRun.h"

#include "engines/Engines.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace test {

QStringList AppRun::lines() const
{
    // Output that ends in a line break leaves an empty last piece: "a\nb\n" splits into "a", "b"
    // and "", and the last is dropped.
    QStringList all = out.split(u'\n');
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

QString AppRun::lineStarting(const QString &start) const
{
    for (const QString &line : lines()) {
        if (line.startsWith(start))
            return line;
    }
    return {};
}

QString appPath()
{
    const QString other = qEnvironmentVariable("MVI_APP_UNDER_TEST");
    return other.isEmpty() ? QStringLiteral(MVI_APP_PATH) : other;
}

QProcessEnvironment appEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MVI_HOME"), home);
    return environment;
}

bool keepOnlyEngines(const QString &home, const QStringList &keys)
{
    QJsonArray off;
    for (const EngineInfo &engine : Engines::all()) {
        if (!keys.contains(engine.key))
            off << engine.key;
    }
    QFile settings(QDir(home).filePath(QStringLiteral("settings.json")));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    return settings.write(QJsonDocument(QJsonObject{{"enginesOff", off}}).toJson()) > 0 && settings.flush();
}

AppRun runApp(const QStringList &arguments, int timeoutMs)
{
    // Each run has its own home, so its web profile and log never meet another run's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mvi-app-XXXXXX"));
    return runAppIn(home.path(), arguments, timeoutMs);
}

AppRun runAppIn(const QString &home, const QStringList &arguments, int timeoutMs)
{
    return runAppWith(appEnvironment(home), arguments, timeoutMs);
}

AppRun runAppWith(const QProcessEnvironment &environment, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(appPath(), arguments);
    AppRun run;
    // A process that never started returns the defaults, unfinished with code -1.
    if (!process.waitForStarted(30000))
        return run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        // Killing only asks for the end, so a second wait lets the process go before its output is
        // read.
        process.kill();
        process.waitForFinished(10000);
    }
    // An exit code means something only after a normal exit; a crash or a kill gives -1.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace test
