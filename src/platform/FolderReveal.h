#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Shows files selected in the desktop's file manager through its freedesktop D-Bus
// interface (org.freedesktop.FileManager1.ShowItems); where no file manager answers there,
// the first file's folder is opened instead. Main thread; returns at once.
class FolderReveal final
{
public:
    FolderReveal() = delete;

    // Starts a program with its arguments and calls back once with whether it ran and
    // succeeded; one still running after kRunningMs has started what it opens and counts as
    // succeeded. Tests replace it to see the call without a session bus.
    using Runner = std::function<void(const QString &program, const QStringList &arguments, std::function<void(bool)> done)>;
    // Opens a folder and calls back once with whether anything opened it.
    using Opener = std::function<void(const QUrl &folder, std::function<void(bool)> done)>;

    // xdg-open waits for the application it starts on some desktops.
    static constexpr int kRunningMs = 10000;
    // How long a program still running when the application quits is given to end once asked,
    // and then once more after it is killed.
    static constexpr int kEndingMs = 500;

    // `done`, when given, learns whether the files or their folder were shown.
    static void showItems(const QList<QUrl> &files, std::function<void(bool shown)> done = {});

    // The arguments of the D-Bus call for the files.
    [[nodiscard]] static QStringList showArguments(const QList<QUrl> &files);
    // The address form the call carries: a file address with commas escaped, because the
    // call's array is written as a comma-separated list.
    [[nodiscard]] static QString itemAddress(const QUrl &file);

    // The runner unless a test replaces it: starts the program and calls back once, counting one
    // still running after `runningMs` as succeeded. Its process goes when the program ends, and a
    // program still running when the application quits is ended then.
    static void runProcess(const QString &program, const QStringList &arguments, std::function<void(bool)> done,
                           int runningMs = kRunningMs);

    static void setRunner(Runner runner);
    // Opens a folder when the file manager didn't answer (xdg-open, else the desktop services);
    // tests replace it.
    static void setFolderOpener(Opener opener);
};
