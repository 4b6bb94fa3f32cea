#include "platform/DesktopApps.h"

#include "platform/DesktopAppsWatch.h"
#include "platform/Environment.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QFile>
#include <QMimeDatabase>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace {

// A value with the key file's escapes read: \s, \n, \t, \r and \\. Others stay as written
// (a list's "\;" is the list's to read).
QString unescaped(const QString &value)
{
    if (!value.contains(u'\\'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[i + 1].unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += c;
            out += value[i + 1];
            break;
        }
        ++i;
    }
    return out;
}

} // namespace

QHash<QString, QString> DesktopApps::keys(const QString &path, const QString &group)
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
            keys.insert(key, unescaped(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

namespace {

// The words of an Exec line, its quotes taken off; none when a quote doesn't close.
std::optional<QStringList> execWords(const QString &exec)
{
    static const QString escapable = QStringLiteral("\"`$\\");
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else if (c == u'\\' && i + 1 < exec.size() && escapable.contains(exec[i + 1]))
                word += exec[++i];
            else
                word += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            if (c == u'"')
                quoted = true;
            else
                word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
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

namespace {

// The folders of the users' and the system's mimeapps.list besides the data folders.
QStringList configFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
}

// The watch follows what was read last; it lives on the GUI thread, with the views that hear it.
void watch(const QStringList &folders)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        DesktopAppsWatch::shared().follow(folders + configFolders());
}

// A file's times move in ticks of its file system's clock (whole seconds on some): written again
// with the same length within one tick, it keeps its size and times. So a read made this close to
// the file's times is no proof of what it holds, and the file is read again the next time.
constexpr qint64 kTickMs = 2000;

// One entry file as it was last read, kept while the file is as it was then: the menus ask for
// the desktop's applications each time they open, and a desktop has hundreds of entries.
struct Read {
    qint64 size = -1;
    qint64 modified = 0;
    qint64 changed = 0;
    qint64 readAt = 0;
    std::optional<DesktopApps::App> app;
    QStringList types;

    [[nodiscard]] bool isOf(const QFileInfo &file) const
    {
        return size == file.size() && modified == file.lastModified().toMSecsSinceEpoch()
            && changed == file.metadataChangeTime().toMSecsSinceEpoch() && std::max(modified, changed) < readAt - kTickMs;
    }
};

struct Reads {
    QMutex lock;
    QHash<QString, Read> byPath;
};

Reads &reads()
{
    static Reads value;
    return value;
}

// The entry of the file, read again only when it has changed; the caller holds the lock.
const Read &entryOf(Reads &known, const QFileInfo &file)
{
    Read &read = known.byPath[file.filePath()];
    if (!read.isOf(file)) {
        read.size = file.size();
        read.modified = file.lastModified().toMSecsSinceEpoch();
        read.changed = file.metadataChangeTime().toMSecsSinceEpoch();
        read.readAt = QDateTime::currentMSecsSinceEpoch();
        read.types.clear();
        read.app = DesktopApps::read(file.filePath(), &read.types);
    }
    return read;
}

} // namespace

std::optional<DesktopApps::App> DesktopApps::find(const QString &id)
{
    const QStringList searched = folders();
    watch(searched);
    for (const QString &folder : searched) {
        const QFileInfo file(QDir(folder).filePath(id));
        if (file.exists()) {
            Reads &known = reads();
            const QMutexLocker locked(&known.lock);
            return entryOf(known, file).app;
        }
    }
    return std::nullopt;
}

QStringList DesktopApps::folders()
{
    // The base folders of the freedesktop data, read through Environment so a test can point
    // them at entries of its own.
    QString home = Environment::value("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = Environment::value("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{QDir::cleanPath(home) + QStringLiteral("/applications")};
    for (const QString &base : system.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(base))
            folders << QDir::cleanPath(base) + QStringLiteral("/applications");
    }
    folders.removeDuplicates();
    return folders;
}

std::optional<DesktopApps::App> DesktopApps::read(const QString &path, QStringList *types)
{
    const QHash<QString, QString> keys = DesktopApps::keys(path, QStringLiteral("Desktop Entry"));
    const auto yes = [&](const QString &key) { return keys.value(key) == u"true"; };
    if (keys.value(QStringLiteral("Type")) != u"Application" || yes(QStringLiteral("NoDisplay"))
        || yes(QStringLiteral("Hidden")) || keys.value(QStringLiteral("Exec")).isEmpty())
        return std::nullopt;
    if (types)
        *types = keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    return App{QFileInfo(path).fileName(),
               keys.value(QStringLiteral("Name")),
               keys.value(QStringLiteral("Exec")),
               keys.value(QStringLiteral("Icon")),
               path,
               keys.value(QStringLiteral("Keywords")).split(u';', Qt::SkipEmptyParts)};
}

std::optional<DesktopApps::App> DesktopApps::preferred(const QString &mime)
{
    QStringList lists;
    for (const QString &folder : configFolders())
        lists << QDir(folder).filePath(QStringLiteral("mimeapps.list"));
    for (const QString &folder : folders())
        lists << QDir(folder).filePath(QStringLiteral("mimeapps.list"));
    for (const QString &list : std::as_const(lists)) {
        const QStringList ids =
            DesktopApps::keys(list, QStringLiteral("Default Applications")).value(mime).split(u';', Qt::SkipEmptyParts);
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

namespace {

// The shown applications whose types pass `wanted`, by name; an entry earlier in the folders
// hides one of the same id further on.
QList<DesktopApps::App> listed(const std::function<bool(const QStringList &types)> &wanted)
{
    QList<DesktopApps::App> apps;
    QSet<QString> seen;
    const QStringList folders = DesktopApps::folders();
    watch(folders);
    Reads &known = reads();
    const QMutexLocker locked(&known.lock);
    QHash<QString, Read> kept;
    for (const QString &folder : folders) {
        for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            if (seen.contains(file.fileName()))
                continue;
            seen.insert(file.fileName());
            const Read &read = entryOf(known, file);
            kept.insert(file.filePath(), read);
            if (read.app && wanted(read.types))
                apps << *read.app;
        }
    }
    // What is no longer there is forgotten.
    known.byPath = std::move(kept);
    // By name as a person reads a list: "document scanner" before "GNU Image Manipulation Program".
    QCollator byName;
    byName.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(),
                     [&byName](const DesktopApps::App &a, const DesktopApps::App &b) { return byName.compare(a.name, b.name) < 0; });
    return apps;
}

} // namespace

QList<DesktopApps::App> DesktopApps::forType(const QString &mime)
{
    const QString kind = mime.section(u'/', 0, 0) + QStringLiteral("/*");
    return listed([&](const QStringList &types) { return types.contains(mime) || types.contains(kind); });
}

QList<DesktopApps::App> DesktopApps::all()
{
    return listed([](const QStringList &) { return true; });
}

QStringList DesktopApps::command(const QString &exec, const QList<QUrl> &files)
{
    QStringList paths;
    QStringList urls;
    for (const QUrl &file : files) {
        paths << (file.isLocalFile() ? file.toLocalFile() : file.toString(QUrl::FullyEncoded));
        urls << file.toString(QUrl::FullyEncoded);
    }
    const std::optional<QStringList> words = execWords(exec);
    if (!words)
        return {};
    QStringList out;
    bool takesFiles = false;
    for (const QString &word : *words) {
        if (word == u"%f" || word == u"%u") {
            const QStringList &list = word == u"%f" ? paths : urls;
            if (!list.isEmpty())
                out << list.first();
            takesFiles = true;
        } else if (word == u"%F" || word == u"%U") {
            out << (word == u"%F" ? paths : urls);
            takesFiles = true;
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
    // A line that names no file still gets one, last, as other desktops start it: without it
    // the application would come up empty.
    if (!takesFiles && !out.isEmpty() && !paths.isEmpty())
        out << paths.first();
    return out;
}

bool DesktopApps::launch(const App &app, const QList<QUrl> &files)
{
    // An application that takes one file at a time is started once for each.
    if (!takesMany(app) && files.size() > 1) {
        bool all = true;
        for (const QUrl &file : files)
            all = launch(app, {file}) && all;
        return all;
    }
    QStringList arguments = command(app.exec, files);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return starter()(program, arguments);
}

bool DesktopApps::takesMany(const App &app)
{
    const QStringList words = execWords(app.exec).value_or(QStringList());
    return words.contains(QStringLiteral("%F")) || words.contains(QStringLiteral("%U"));
}

QString DesktopApps::programName(const QString &exec)
{
    QStringList words = execWords(exec).value_or(QStringList());
    if (!words.isEmpty() && QFileInfo(words.first()).fileName() == u"env") {
        words.removeFirst();
        while (!words.isEmpty() && words.first().contains(u'='))
            words.removeFirst();
    }
    return words.isEmpty() ? QString() : QFileInfo(words.first()).fileName();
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
