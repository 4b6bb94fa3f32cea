#include "platform/FolderReveal.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kSender = QStringLiteral("dbus-send");
const QString kOpener = QStringLiteral("xdg-open");

// The runner unless a test replaced it.
void runHelper(const QString &program, const QStringList &arguments, std::function<void(bool)> done)
{
    FolderReveal::runProcess(program, arguments, std::move(done));
}

FolderReveal::Runner &runner()
{
    static FolderReveal::Runner value = &runHelper;
    return value;
}

// xdg-open's exit status tells whether anything opened the folder (the desktop services start
// it and answer only that it started); a desktop without it has its own services.
void openFolder(const QUrl &folder, std::function<void(bool)> done)
{
    if (QStandardPaths::findExecutable(kOpener).isEmpty()) {
        done(QDesktopServices::openUrl(folder));
        return;
    }
    runner()(kOpener, {folder.toLocalFile()}, std::move(done));
}

FolderReveal::Opener &folderOpener()
{
    static FolderReveal::Opener value = &openFolder;
    return value;
}

} // namespace

void FolderReveal::runProcess(const QString &program, const QStringList &arguments, std::function<void(bool)> done, int runningMs)
{
    // The application owns it, so one it never saw end goes with the application.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto reported = std::make_shared<bool>(false);
    const auto report = [done = std::move(done), reported](bool ok) {
        if (*reported)
            return;
        *reported = true;
        done(ok);
    };
    QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus status) {
        report(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            report(false);
            process->deleteLater();
        }
    });
    // Still running, it has started what it opens; it is left to end by itself while the
    // application runs.
    QTimer::singleShot(runningMs, process, [report] { report(true); });
    // xdg-open may wait for the application it started for as long as that runs: the quit ends
    // it rather than leave it behind, and nobody is told any more how it went.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process, [process, reported] {
        *reported = true;
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(kEndingMs)) {
            process->kill();
            process->waitForFinished(kEndingMs);
        }
    });
    process->start();
}

QString FolderReveal::itemAddress(const QUrl &file)
{
    QString address = file.toString(QUrl::FullyEncoded);
    address.replace(u',', QStringLiteral("%2C"));
    return address;
}

QStringList FolderReveal::showArguments(const QList<QUrl> &files)
{
    QStringList items;
    for (const QUrl &file : files)
        items << itemAddress(file);
    // Waiting for the reply makes a missing file manager show up as a failed call; the wait
    // ends well before the runner would take a call still running for one that went through.
    return {QStringLiteral("--session"),
            QStringLiteral("--print-reply"),
            QStringLiteral("--reply-timeout=8000"),
            QStringLiteral("--dest=org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QStringLiteral("array:string:") + items.join(u','),
            QStringLiteral("string:")};
}

void FolderReveal::showItems(const QList<QUrl> &files, std::function<void(bool)> done)
{
    if (files.isEmpty())
        return;
    if (!done)
        done = [](bool) {};
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath());
    runner()(kSender, showArguments(files), [folder, done = std::move(done)](bool ok) {
        if (ok)
            done(true);
        else
            folderOpener()(folder, done);
    });
}

void FolderReveal::setRunner(Runner value)
{
    runner() = value ? std::move(value) : Runner(&runHelper);
}

void FolderReveal::setFolderOpener(Opener opener)
{
    folderOpener() = opener ? std::move(opener) : Opener(&openFolder);
}
