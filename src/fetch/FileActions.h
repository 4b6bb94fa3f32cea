#pragma once

#include "platform/DesktopApps.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class Hit;
class Keystrokes;
class QMimeData;

// The file commands on results (the file menu's and the action bar's): each first turns the
// results into picture files here (downloading web pictures one at a time, with the preparing
// line), then opens them with an application, e-mails them, shares them, copies them or their
// paths, exports them at a chosen size, or puts them on the clipboard for another application.
// Each tells its outcome in one notice; none raises an error or blocks. Main thread.
//
// Inserting, where the companion application doesn't place the pictures itself, puts them on
// the clipboard, starts or raises the application and, once it has the keyboard, types the
// paste key into it. Where the desktop lets no program type into another (Wayland, an X11
// display without XTest), the user is told to paste there.
class FileActions final
{
public:
    FileActions() = delete;

    // Tells the command's outcome in the notice, naming after it the files that went before
    // the command could have them (Actions::goneNotice).
    using Tell = std::function<void(const QString &notice)>;
    // A command's work on the files it got; its outcome goes through `tell`.
    using Action = std::function<void(const QList<QUrl> &files, const Tell &tell)>;

    // The extensions other applications take as they are.
    static const QStringList kPassed;
    static constexpr int kMaxApps = 25;
    static constexpr int kShareQuality = 92;
    static constexpr int kExportQuality = 90;
    // The export's sizes: the longest side, 0 keeping the picture's own.
    struct ExportSize {
        const char *label;
        int side;
    };
    static const QList<ExportSize> &exportSizes();

    // The files of the results: local files as they are, web pictures downloaded; web
    // videos and failed downloads give none, the first failure's words going to `failure`,
    // and neither does a local file that is no longer there, each of them going to `gone`.
    static QCoro::Task<QList<QUrl>> files(QList<QPointer<Hit>> hits, QString *failure = nullptr, QStringList *gone = nullptr);
    // Gets the files, then runs the action on them. Local files that went are named, "<verb>:
    // <name> isn't in <folder> any more.", and again after whatever the action then tells
    // (Actions::goneNotice). With no files, "<verb>: the picture couldn't be downloaded
    // (why)." when a download failed, else the files that went alone or, when there was no
    // picture to download, "<verb>: there's no picture file for that.". Returns at once.
    static void run(const QList<Hit *> &hits, const QString &verb, Action action);

    static void copyFiles(const QList<Hit *> &hits);
    static void copyPaths(const QList<Hit *> &hits);
    // The notice after `count` files went on the clipboard for a file manager or another app.
    [[nodiscard]] static QString copiedFilesNotice(qsizetype count);
    // What a file manager's copy puts on the clipboard for these files.
    [[nodiscard]] static QMimeData *fileData(const QList<QUrl> &files);
    // The pictures for pasting elsewhere: one picture goes as the picture and its file, more
    // as their files.
    static void writeToClipboard(const QList<QUrl> &files);

    // Copies other applications take, same length and order: pictures in other formats
    // become PNG (with transparency) or JPEG copies; videos, undecodable files and the
    // passed formats go as they are. Each copy gets a name of its own, and so does a file
    // whose name an earlier one in the list has, so two pictures never become one attachment.
    [[nodiscard]] static QList<QUrl> shareable(const QList<QUrl> &files);
    // A copy is kept this long after it was made, for the application it was handed to; the
    // next share removes older ones.
    static constexpr qint64 kKeptCopySeconds = 24 * 60 * 60;

    // The applications that open the result's file (or pictures of its format), its
    // default one first, at most kMaxApps.
    [[nodiscard]] static QList<DesktopApps::App> apps(const Hit &hit);
    static void openWith(const DesktopApps::App &app, const QList<Hit *> &hits);
    // Asks for an application, then openWith().
    static void openWithOther(const QList<Hit *> &hits);
    // Local files each with its own default application; else all with the clicked result's
    // first application. A failed start or a missing application is told in the notice.
    static void openInDefaultApp(const QList<Hit *> &hits, const Hit *clicked);
    // Opens the files in a picture editor.
    static void edit(const QList<Hit *> &hits);
    // A new message in the user's mail program with the pictures attached.
    static void email(const QList<Hit *> &hits);

    // What the desktop offers in place of sharing services.
    enum class Service { mail, copy };
    struct ServiceItem {
        QString title;
        Service service;
    };
    [[nodiscard]] static QList<ServiceItem> services(const Hit &hit);
    static void share(Service service, const QList<Hit *> &hits);

    // Asks for a folder, size and format, then writes the pictures there.
    static void exportFiles(const QList<Hit *> &hits);
    // How many files an export wrote, and the names of those it couldn't.
    struct Exported {
        int count = 0;
        QStringList skipped;
    };
    // Writes the files into the folder: re-encoded with the longest side at most `side` (0:
    // as they are) or as JPEG, else copied; each under a free name whose extension is the
    // format written.
    static Exported exportInto(const QList<QUrl> &files, const QString &folder, int side, bool jpeg);
    // "Exported N to <folder>.", naming the files that couldn't be exported.
    [[nodiscard]] static QString exportNotice(const Exported &done, const QString &folder);

    // The applications pictures can be inserted into: a role's name and the desktop
    // entries that play it here, in order.
    struct InsertApp {
        QString name;
        QStringList ids;
    };
    struct InsertTarget {
        QString name;
        DesktopApps::App app;
    };
    [[nodiscard]] static const QList<InsertApp> &insertApps();
    // The installed ones, found once per run.
    [[nodiscard]] static const QList<InsertTarget> &insertTargets();
    // The installed ones now.
    [[nodiscard]] static QList<InsertTarget> findInsertTargets();
    // The ones the companion application places the pictures into itself, when it is
    // installed; the rest take them from the clipboard.
    [[nodiscard]] static const QStringList &placeable();
    // Puts the pictures into the application: placed by the companion when it can, else on
    // the clipboard with the application brought forward.
    static void insert(const InsertTarget &target, const QList<Hit *> &hits);
    // The notice after the pictures went on the clipboard for `name`; `problem` is why the
    // companion couldn't place them, empty when it wasn't asked.
    [[nodiscard]] static QString pasteNotice(qsizetype count, const QString &name, const QString &problem = {});
    // The notice after the paste key was sent to `name`, `problem` as above.
    [[nodiscard]] static QString pastedNotice(qsizetype count, const QString &name, const QString &problem = {});
    // The time the application is given to come forward before the paste key is sent, and
    // the longest it may keep the keyboard with us after that: keys sent while one of our
    // windows has it would paste into this application.
    static constexpr std::chrono::milliseconds kPasteWait{700};
    static constexpr std::chrono::milliseconds kFrontWithin{5000};
    // Puts the pictures on the clipboard, starts or raises the application and, once it has
    // the keyboard, sends it the paste key through `keys`; the notice says whether the
    // pictures were pasted or are waiting on the clipboard, through `tell`.
    static QCoro::Task<> paste(QList<QUrl> files, QString name, DesktopApps::App app, QString problem, Keystrokes &keys,
                               Tell tell);
    // The keys Insert Into sends: the desktop's own (Keystrokes::system()) unless replaced;
    // tests replace them to choose the answer. Null puts the desktop's back.
    static void setKeystrokes(Keystrokes *keys);
    // The notice when the desktop refused the companion control of the application.
    [[nodiscard]] static QString refusedNotice(const QString &name);

    // What the companion application answered to a placement: whether it placed the
    // pictures, and its answer or its reason for failing.
    struct Placed {
        bool ok = false;
        QString said;
    };
    // Asks the companion application's own runtime to put the files into the application
    // `name`, with its work files in "placed" in the caches folder. Its process runs while the
    // main thread goes on, for at most kPlacementLimit.
    static QCoro::Task<Placed> placeWithNVR(QString name, QList<QUrl> files);
    // How long the companion may take to place the pictures: it starts its own interpreter
    // and may have to bring the application up, but a companion that hangs must not leave
    // "Putting …" on the notice bar for the rest of the run.
    static constexpr std::chrono::seconds kPlacementLimit{60};
    // The placement itself: runs "runtime/python3" of the companion's resources folder `app`
    // with the placement program and `name`, `work` and the files as its arguments (never
    // through a shell). A failure's answer is the last line it wrote on standard error without
    // the exception's type, "it couldn't be done" when it wrote none; a start that fails
    // answers why. One still running after `limit` is ended and answers that it didn't answer.
    static QCoro::Task<Placed> placement(QString app, QString work, QString name, QList<QUrl> files,
                                         std::chrono::milliseconds limit = kPlacementLimit);
    // A placement's failure when the companion outlived its limit.
    [[nodiscard]] static QString silentProblem(std::chrono::milliseconds limit);
    // The program the companion's interpreter runs: it prints the placement's answer.
    static const QString kPlacementProgram;
    // A failure's line without the exception type in front ("ValueError: no such app").
    [[nodiscard]] static QString placementProblem(QString line);

private:
    static QCoro::Task<> runTask(QList<QPointer<Hit>> hits, QString verb, Action action);
    static QCoro::Task<> insertFiles(InsertTarget target, QList<QUrl> files, Tell tell);
    // Whether none of our windows has the keyboard any more, waiting at most `within`.
    static QCoro::Task<bool> leftTheKeyboard(std::chrono::milliseconds within);
};
