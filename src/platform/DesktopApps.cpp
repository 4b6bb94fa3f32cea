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

bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

DesktopApps::Starter &starter()
{
    static DesktopApps::Starter value = &startDetached;
    return value;
}

} // namespace

void DesktopApps::setStarter(Starter value)
{
    starter() = value ? std::move(value) : Starter(&startDetached);
}

std::optional<DesktopApps::App> DesktopApps::find(const QString &id)
{
    for (const QString &folder : folders()) {
        const QString path = QDir(folder).filePath(id);
        if (QFileInfo::exists(path))
            return read(path);
    }
    return std::nullopt;
}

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
            if (std::optional<App> app = find(id))
                return app;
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
    return starter()(program, arguments);
}

bool DesktopApps::takesMany(const App &app)
{
    const QStringList words = QProcess::splitCommand(app.exec);
    return words.contains(QStringLiteral("%F")) || words.contains(QStringLiteral("%U"));
}

bool DesktopApps::mailSafe(const QString &text)
{
    static const QString unsafe = QStringLiteral("'\",=&?#%;`$\\<>|");
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return unsafe.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QList<QUrl> DesktopApps::mailable(const QList<QUrl> &files, const QString &folder)
{
    QList<QUrl> out;
    for (const QUrl &file : files) {
        const QString path = file.toLocalFile();
        if (path.isEmpty())
            continue;
        if (mailSafe(path)) {
            out << file;
            continue;
        }
        QString name = QFileInfo(path).fileName();
        for (QChar &c : name) {
            if (!mailSafe(QString(c)))
                c = u'_';
        }
        while (name.startsWith(u'-') || name.startsWith(u'.'))
            name.remove(0, 1);
        if (name.isEmpty())
            name = QStringLiteral("picture");
        const QString copy = QDir(folder).filePath(name);
        if (!mailSafe(copy))
            continue;
        // The copy's path is safe and the file's isn't, so they are never the same file.
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            continue;
        out << QUrl::fromLocalFile(copy);
    }
    return out;
}

QString DesktopApps::mailableLink(const QString &address)
{
    QString out;
    // Only what ends or splits a quoted field: the rest of an address means the same either way.
    for (const QChar c : address) {
        if (c == u'\'' || c == u'"' || c == u',' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        else
            out += c;
    }
    return out;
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
    return starter()(QStringLiteral("xdg-email"), mailArguments(files, subject, body));
}
