#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class Hit;
class QMimeData;

// What the result views do with one result: copy, save, reveal, drag, open and copy its
// addresses. Every action on the picture first gets the full picture into a local file,
// showing that in the preparing line, and tells its outcome in the notice (Notices). No
// state; main thread. The parts that need windows (save panel, sharing menu, preview, the
// built-in browser) are ActionsUI's.
class Actions final
{
public:
    Actions() = delete;

    // An action on the full picture's file; it may throw, and its failure is reported
    // under the label.
    using Action = std::function<void(const QUrl &file)>;

    // One clipboard representation: a MIME type and its bytes.
    struct Representation {
        QString type;
        QByteArray bytes;
        friend bool operator==(const Representation &, const Representation &) = default;
    };

    static const QString kGettingFull;
    static const QString kCopying;
    static const QString kUnreadableCopy;
    // A picture of this many pixels or more gets no TIFF rendering on the clipboard.
    static constexpr qint64 kBigArea = 40'000'000;

    // Gets the full picture, then runs the action on its file; returns at once.
    static void withFull(Hit *hit, const QString &label, Action action);

    // The full picture onto the clipboard.
    static void copy(Hit *hit);
    // The clipboard representations of a picture file: its own bytes under its type, a PNG
    // rendering for formats other applications may not read, and a TIFF rendering unless big.
    // None for anything but a plain file of a picture's size.
    [[nodiscard]] static QList<Representation> pasteTypes(const QString &file, const QString &format, bool big);
    // The MIME type a picture file's own bytes go under; "" for formats without one.
    [[nodiscard]] static QString pasteType(const QString &format);

    // A copy of the full picture into the Downloads folder under a free name.
    static void saveToDownloads(Hit *hit);
    // Save As once the place is chosen: refuses the picture's own file, writes a hidden
    // temporary file beside the target and renames it over the target. Sets the notice;
    // throws FileError.
    static void saveTo(const QUrl &file, const QString &target);

    // The URL when nothing exists there, else "name 2.ext", "name 3.ext", … in its folder.
    [[nodiscard]] static QUrl unique(const QUrl &url);
    // unique(), held: an empty file is made there in one step, so two writers at once never
    // get the same name and an existing file is never written over. The caller fills it.
    [[nodiscard]] static QUrl reserve(const QUrl &url);
    // A reserved name whose file then didn't come goes again, unless something was written
    // into it meanwhile.
    static void release(const QString &path);
    // The base name of the result's files: a local file's name without its extension, a web
    // result's title or site, made safe; "picture" when nothing is left.
    [[nodiscard]] static QString fileName(const Hit &hit);

    // The full picture's file shown in the file manager.
    static void reveal(Hit *hit);
    // What a drag of the result out of the window carries: a local result's own file, else
    // the full picture (DragItem), fetched as the drag starts, with the picture's web address
    // until it is there. The caller owns it (a drag takes it over). None for a file of this
    // machine that went: no drag starts, and the notice names it.
    [[nodiscard]] static QMimeData *dragItem(Hit *hit);

    static void openFile(Hit *hit);
    static void openFolder(Hit *hit);
    static void copyPath(Hit *hit);
    static void copyLink(Hit *hit);
    static void copyPictureLink(Hit *hit);
    // The result's page in the user's default browser; only http and https are handed over.
    static void openInDefaultBrowser(Hit *hit);
    // The result's picture: a local file with its application, a web picture's address in
    // the default browser (http and https only).
    static void openPicture(Hit *hit);

    // A file of this machine: its full address is a file address.
    [[nodiscard]] static bool isLocal(const Hit &hit);
    // The file of a result of this machine when it is no longer there (moved, renamed or
    // deleted by another program); none when it is there and for every other result.
    [[nodiscard]] static std::optional<QString> goneFile(const Hit &hit);
    // How a file that went is told: "<name> isn't in <folder name> any more".
    [[nodiscard]] static QString gone(const QString &path);
    // The notice of a command whose files `paths` went. With nothing else to say (`done`
    // empty) it is "<verb>: <gone>."; else the command's own notice comes first, "<done>
    // <gone>.", so the user learns both what was done and what was left out. Two files are
    // named both, more by the first and a count: "a.jpg and 2 other files aren't in Pictures
    // any more". `done` alone when none went.
    [[nodiscard]] static QString goneNotice(const QString &verb, const QStringList &paths, const QString &done = {});
    // The files of the results that went, in the results' order.
    [[nodiscard]] static QStringList goneFiles(const QList<Hit *> &hits);
    // When the result's file went, the notice says so after the verb ("<verb>: <gone>.") and
    // the answer is true; the action then has nothing to open.
    static bool toldGone(const Hit &hit, const QString &verb);
    // The page, else the goto address, else the full picture's address.
    [[nodiscard]] static QString pageAddress(const Hit &hit);
    // The address as a URL when it is http or https with a host; none otherwise.
    [[nodiscard]] static std::optional<QUrl> webAddress(const QString &address);

    // How files and links are opened outside the program; tests replace it.
    using Opener = std::function<bool(const QUrl &url)>;
    static void setOpener(Opener opener);
    static bool open(const QUrl &url);

private:
    static QCoro::Task<> fullThen(QPointer<Hit> hit, QString label, Action action);
    static QCoro::Task<> copyFile(QUrl file, QString format, bool big, QString details);
};
