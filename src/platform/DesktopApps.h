#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The desktop's applications as their freedesktop entries describe them: which ones open a
// type of file, starting one on files, and writing an e-mail with files attached through
// xdg-email. Programs are started with argument lists, never through a shell.
//
// The readers of the data folders (forType, preferred, all, find) read an entry file again only
// once it has changed, and on the GUI thread have the shared DesktopAppsWatch follow the folders
// they read, so views hear of an application installed or removed while the program runs.
class DesktopApps final
{
public:
    DesktopApps() = delete;

    struct App {
        QString id; // the entry's file name, e.g. "org.gnome.eog.desktop"
        QString name;
        QString exec; // the Exec line, its value's escapes read
        QString icon = {}; // the Icon key: a theme's icon name or a file's path
        QString path = {}; // the entry file it was read from
        QStringList keywords = {}; // the Keywords key: words to find it by besides its name
    };

    // The applications whose entries list `mime` (or its kind, "image/*"), by name; an entry
    // earlier in the data folders hides one of the same id further on.
    [[nodiscard]] static QList<App> forType(const QString &mime);
    // The user's default application for the type, from the mimeapps.list files; else the
    // first application for it; none when nothing opens it.
    [[nodiscard]] static std::optional<App> preferred(const QString &mime);
    // Every shown application of the data folders, by name; an entry earlier in the folders
    // hides one of the same id further on.
    [[nodiscard]] static QList<App> all();
    // The keys of one group of a desktop entry (or another file of its format, such as a
    // session-bus service), unlocalised, with their values' escapes read.
    [[nodiscard]] static QHash<QString, QString> keys(const QString &path, const QString &group);
    // Reads one entry; none when it isn't a shown application with an Exec line.
    [[nodiscard]] static std::optional<App> read(const QString &path, QStringList *types = nullptr);

    // The program and arguments the Exec line asks for with these files: %f and %u take the
    // first file, %F and %U all of them, each as one argument; a line with none of them takes
    // the first file as its last argument, as if it ended in %f. Other field codes go. A word in
    // double quotes keeps its blanks, and a backslash in it takes the next ", `, $ or \ as it
    // is; a line whose quotes don't close asks for nothing.
    [[nodiscard]] static QStringList command(const QString &exec, const QList<QUrl> &files);
    // Starts the application on the files: once with all of them when it takes several at a
    // time, else once for each file. A list the user didn't pick file by file (every shown
    // picture, say) would start a window for each: such a caller asks takesMany() first.
    static bool launch(const App &app, const QList<QUrl> &files);
    // Whether the application takes several files at once (%F or %U).
    [[nodiscard]] static bool takesMany(const App &app);
    // The file name of the program the Exec line starts ("gimp" for "/usr/bin/gimp %U"),
    // past an "env" and the settings it gives; empty for a line that asks for nothing.
    [[nodiscard]] static QString programName(const QString &exec);

    // Opens the user's mail program with the files attached, or with `body` when there are
    // none.
    static bool mail(const QList<QUrl> &files, const QString &subject = {}, const QString &body = {});
    [[nodiscard]] static QStringList mailArguments(const QList<QUrl> &files, const QString &subject, const QString &body);
    // The files as xdg-email can hand them on: mail programs get attachments inside quoted,
    // comma-separated command lines, so a path with a quote, comma or the like (a name taken
    // from a web page, say) could add fields of its own. Such a file is copied into `folder`
    // under a cleaned name; one that can't be made safe is left out.
    [[nodiscard]] static QList<QUrl> mailable(const QList<QUrl> &files, const QString &folder);
    // An address for a mail body, its quotes and commas percent-encoded for the same reason.
    [[nodiscard]] static QString mailableLink(const QString &address);
    // Whether a path or text holds nothing a mail command line could misread.
    [[nodiscard]] static bool mailSafe(const QString &text);

    // The folders searched for entries: the user's data folder first, then the system's.
    [[nodiscard]] static QStringList folders();
    // The entry with this id in the first folder that has it; none when no folder has it.
    [[nodiscard]] static std::optional<App> find(const QString &id);

    // Starts a program with its arguments, detached; tests replace it to see the calls.
    using Starter = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void setStarter(Starter starter);
};
