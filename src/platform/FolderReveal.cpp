#include "platform/FolderReveal.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString kSender = QStringLiteral("dbus-send");

void runProcess(const QString &program, const QStringList &arguments, std::function<void(bool)> done)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto reported = std::make_shared<bool>(false);
    const auto report = [process, done, reported](bool ok) {
        if (*reported)
            return;
        *reported = true;
        done(ok);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus status) {
        report(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false);
    });
    process->start();
}

FolderReveal::Runner &runner()
{
    static FolderReveal::Runner value = &runProcess;
    return value;
}

std::function<void(const QUrl &)> &folderOpener()
{
    static std::function<void(const QUrl &)> value = [](const QUrl &folder) { QDesktopServices::openUrl(folder); };
    return value;
}

} // namespace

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
    // Waiting for the reply makes a missing file manager show up as a failed call.
    return {QStringLiteral("--session"),
            QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QStringLiteral("array:string:") + items.join(u','),
            QStringLiteral("string:")};
}

void FolderReveal::showItems(const QList<QUrl> &files)
{
    if (files.isEmpty())
        return;
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath());
    runner()(kSender, showArguments(files), [folder](bool ok) {
        if (!ok)
            folderOpener()(folder);
    });
}

void FolderReveal::setRunner(Runner value)
{
    runner() = value ? std::move(value) : Runner(&runProcess);
}

void FolderReveal::setFolderOpener(std::function<void(const QUrl &)> opener)
{
    folderOpener() = opener ? std::move(opener) : [](const QUrl &folder) { QDesktopServices::openUrl(folder); };
}
