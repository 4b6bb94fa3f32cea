#include "platform/DesktopApps.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace {

// The keys of one group of a freedesktop key file, unlocalised.
QHash<QString, QString> groupKeys(const QString &path, const QString &group)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == u'[' + group + u']';
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

} // namespace

QStringList DesktopApps::folders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<DesktopApps::App> DesktopApps::read(const QString &path, QStringList *types)
{
    const QHash<QString, QString> keys = groupKeys(path, QStringLiteral("Desktop Entry"));
    const auto yes = [&](const QString &key) { return keys.value(key) == u"true"; };
    if (keys.value(QStringLiteral("Type")) != u"Application" || yes(QStringLiteral("NoDisplay"))
        || yes(QStringLiteral("Hidden")) || keys.value(QStringLiteral("Exec")).isEmpty())
        return std::nullopt;
    if (types)
        *types = keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    return App{QFileInfo(path).fileName(), keys.value(QStringLiteral("Name")), keys.value(QStringLiteral("Exec"))};
}

std::optional<DesktopApps::App> DesktopApps::preferred(const QString &mime)
{
    QStringList lists;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << QDir(folder).filePath(QStringLiteral("mimeapps.list"));
    for (const QString &folder : folders())
        lists << QDir(folder).filePath(QStringLiteral("mimeapps.list"));
    for (const QString &list : std::as_const(lists)) {
        const QStringList ids =
            groupKeys(list, QStringLiteral("Default Applications")).value(mime).split(u';', Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            for (const QString &folder : folders()) {
                const QString path = QDir(folder).filePath(id);
                if (QFileInfo::exists(path)) {
                    if (std::optional<App> app = read(path))
                        return app;
                }
            }
        }
    }
    const QList<App> apps = forType(mime);
    if (apps.isEmpty())
        return std::nullopt;
    return apps.first();
}

QList<DesktopApps::App> DesktopApps::forType(const QString &mime)
{
    const QString kind = mime.section(u'/', 0, 0) + QStringLiteral("/*");
    QList<App> apps;
    QSet<QString> seen;
    for (const QString &folder : folders()) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            QStringList types;
            const std::optional<App> app = read(dir.filePath(name), &types);
            if (app && (types.contains(mime) || types.contains(kind)))
                apps << *app;
        }
    }
    std::stable_sort(apps.begin(), apps.end(), [](const App &a, const App &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return apps;
}

QStringList DesktopApps::command(const QString &exec, const QList<QUrl> &files)
{
    QStringList paths;
    QStringList urls;
    for (const QUrl &file : files) {
        paths << (file.isLocalFile() ? file.toLocalFile() : file.toString(QUrl::FullyEncoded));
        urls << file.toString(QUrl::FullyEncoded);
    }
    QStringList out;
    for (const QString &word : QProcess::splitCommand(exec)) {
        if (word == u"%f" || word == u"%u") {
            const QStringList &list = word == u"%f" ? paths : urls;
            if (!list.isEmpty())
                out << list.first();
        } else if (word == u"%F" || word == u"%U") {
            out << (word == u"%F" ? paths : urls);
        } else if (word == u"%i" || word == u"%c" || word == u"%k") {
            continue;
        } else {
            QString text = word;
            // Field codes inside a word are dropped; only "%%" stands for itself.
            QString cleaned;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] == u'%' && i + 1 < text.size()) {
                    if (text[i + 1] == u'%')
                        cleaned += u'%';
                    ++i;
                    continue;
                }
                cleaned += text[i];
            }
            out << cleaned;
        }
    }
    return out;
}

bool DesktopApps::launch(const App &app, const QList<QUrl> &files)
{
    QStringList arguments = command(app.exec, files);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

QStringList DesktopApps::mailArguments(const QList<QUrl> &files, const QString &subject, const QString &body)
{
    QStringList arguments;
    if (!subject.isEmpty())
        arguments << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    for (const QUrl &file : files)
        arguments << QStringLiteral("--attach") << file.toLocalFile();
    return arguments;
}

bool DesktopApps::mail(const QList<QUrl> &files, const QString &subject, const QString &body)
{
    return QProcess::startDetached(QStringLiteral("xdg-email"), mailArguments(files, subject, body));
}
