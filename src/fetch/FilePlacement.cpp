#include "fetch/FileActions.h"

#include "local/Nuvarra.h"
#include "platform/Paths.h"
#include "platform/ProcessWait.h"
#include "runtime/Log.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>

// The companion's own placement module does the work; ours only hands it the name, the work
// folder and the files as its arguments, so no file name ever becomes program text.
const QString FileActions::kPlacementProgram = QStringLiteral(
    "import sys\n"
    "from nuvcore import placement as P\n"
    "print(P.place(sys.argv[1], sys.argv[3:], work_dir=sys.argv[2]))");

QCoro::Task<FileActions::Placed> FileActions::placeWithNVR(QString name, QList<QUrl> files)
{
    const QString app = Nuvarra::shared().app();
    const QString work = Paths::caches() + QStringLiteral("/placed");
    // A folder that can't be made lets the companion fail with its own words.
    QDir().mkpath(work);
    co_return co_await placement(app, work, name, files);
}

QCoro::Task<FileActions::Placed> FileActions::placement(QString app, QString work, QString name, QList<QUrl> files,
                                                        std::chrono::milliseconds limit)
{
    QStringList arguments{QStringLiteral("-c"), kPlacementProgram, name, work};
    for (const QUrl &file : std::as_const(files))
        arguments << file.toLocalFile();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The companion's own packages, never the user's or another Python's.
    environment.insert(QStringLiteral("PYTHONPATH"), app + QStringLiteral("/app"));
    environment.insert(QStringLiteral("PYTHONNOUSERSITE"), QStringLiteral("1"));
    environment.remove(QStringLiteral("PYTHONHOME"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(app + QStringLiteral("/runtime/python3"));
    process.setArguments(arguments);
    // Nothing is ever typed into it: an interpreter that asks would wait for ever.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // Started or not, it leaves the starting state; a program that isn't there never starts.
    co_await ProcessWait::started(process);
    if (process.error() == QProcess::FailedToStart)
        co_return Placed{false, process.errorString()};
    // QProcess keeps reading both pipes meanwhile, so a talkative child never stalls.
    if (!co_await ProcessWait::finished(process, limit)) {
        // Whatever it was doing, it is given up: the pictures go by the clipboard instead.
        process.kill();
        co_await ProcessWait::finished(process);
        const QString problem = silentProblem(limit);
        Log::write(QStringLiteral("insert into %1: %2").arg(name, problem));
        co_return Placed{false, problem};
    }

    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        co_return Placed{true, output.trimmed()};
    const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
    const QString last = lines.isEmpty() ? QStringLiteral("it couldn't be done") : lines.constLast();
    Log::write(QStringLiteral("insert into %1: %2").arg(name, last));
    co_return Placed{false, placementProblem(last)};
}

QString FileActions::silentProblem(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return QStringLiteral("the companion didn't answer within %1 s").arg(std::max<qint64>(seconds, 1));
}

QString FileActions::placementProblem(QString line)
{
    static const QRegularExpression type(QStringLiteral("^[\\w.]*(Error|Exception): "),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return line.remove(type);
}
