/*
 * Carries out the commands on one result: copy, save, reveal, drag, open and copying of addresses.
 * Copy, save and reveal go through withFull, which starts fullThen; that awaits Downloads::full
 * and then hands the local file to the command's own lambda. Drag and the open commands work from
 * the result as it stands, and the ones that need a file of this machine first ask toldGone
 * whether it went. Results are told through the shared Notices, whose preparing line is set before
 * waiting and cleared before the outcome appears. Apart from the replaceable opener nothing is
 * kept between calls.
 */
#include "fetch/Actions.h"

#include "fetch/Downloads.h"
#include "fetch/DragItem.h"
#include "fetch/FileError.h"
#include "fetch/Picture.h"
#include "platform/FolderReveal.h"
#include "platform/Paths.h"
#include "platform/PlainFile.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Notices.h"
#include "runtime/Pool.h"
#include "runtime/Web.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QThreadPool>
#include <QUuid>

#include <filesystem>
#include <memory>

const QString Actions::kGettingFull = QStringLiteral("Getting the full picture…");
const QString Actions::kCopying = QStringLiteral("Copying…");
const QString Actions::kUnreadableCopy = QStringLiteral("Copy didn't work: the picture couldn't be read.");

namespace {

Notices &notices()
{
    return Notices::shared();
}

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Gives empty bytes when the image can't be written in that format, which pasteTypes takes as
// having no such rendering.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? bytes : QByteArray();
}

// Built on first use and returned by reference, so setOpener replaces the very function that open
// calls.
Actions::Opener &opener()
{
    static Actions::Opener value = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return value;
}

void putText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

bool Actions::isLocal(const Hit &hit)
{
    return hit.full.startsWith(u"file://");
}

std::optional<QString> Actions::goneFile(const Hit &hit)
{
    if (!isLocal(hit))
        return std::nullopt;
    // The result's local file is looked at first; the path inside its full address serves only
    // when local() holds no file URL.
    const QString path = hit.local().isLocalFile() ? hit.local().toLocalFile() : QUrl(hit.full).toLocalFile();
    if (QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

namespace {

// "sunset.jpg isn't in Pictures any more", "sunset.jpg and meadow.jpg aren't in Pictures any
// more", "sunset.jpg and 2 other files aren't there any more": the folder is named when all
// were in one of that name.
QString goneOnes(const QStringList &paths)
{
    // The first file's folder name stands for all until another differs. Only names are compared,
    // so two folders both called Pictures in different places still count as one.
    QString folder = QFileInfo(paths.first()).dir().dirName();
    for (const QString &path : paths) {
        if (QFileInfo(path).dir().dirName() != folder)
            folder.clear();
    }
    const QString first = QFileInfo(paths.first()).fileName();
    const QString names = paths.size() == 1   ? first + QStringLiteral(" isn't")
                          : paths.size() == 2 ? first + QStringLiteral(" and ") + QFileInfo(paths.at(1)).fileName() + QStringLiteral(" aren't")
                                              : QStringLiteral("%1 and %2 other files aren't").arg(first, QString::number(paths.size() - 1));
    // A path without a folder part gives ".", which would read badly in a sentence, so it is told
    // as "there" like files from several folders.
    return folder.isEmpty() || folder == u"." ? names + QStringLiteral(" there any more")
                                              : names + QStringLiteral(" in ") + folder + QStringLiteral(" any more");
}

} // namespace

QString Actions::gone(const QString &path)
{
    return goneOnes({path});
}

QString Actions::goneNotice(const QString &verb, const QStringList &paths, const QString &done)
{
    if (paths.isEmpty())
        return done;
    if (done.isEmpty())
        return verb + QStringLiteral(": ") + goneOnes(paths) + u'.';
    // The command's own words may end without a full stop ("Copied: <path>").
    const bool ended = done.endsWith(u'.') || done.endsWith(u'!') || done.endsWith(u'?');
    // With done "Copied: /a/b.jpg" a full stop is put in before the next sentence; with "Saved 2
    // files." only a space is.
    return done + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + goneOnes(paths) + u'.';
}

QStringList Actions::goneFiles(const QList<Hit *> &hits)
{
    QStringList paths;
    for (const Hit *hit : hits) {
        // Null entries are skipped, as are results whose file is there or that aren't of this
        // machine.
        if (const std::optional<QString> path = hit ? goneFile(*hit) : std::nullopt)
            paths << *path;
    }
    return paths;
}

// Sets the notice as a side effect, so callers ask it last, once their other conditions hold, and
// stop when it answers true.
bool Actions::toldGone(const Hit &hit, const QString &verb)
{
    const std::optional<QString> path = goneFile(hit);
    if (path)
        notices().setNotice(goneNotice(verb, {*path}));
    return path.has_value();
}

QString Actions::pageAddress(const Hit &hit)
{
    for (const QString *address : {&hit.page, &hit.goto_, &hit.full}) {
        if (!address->isEmpty())
            return *address;
    }
    // Empty when the result has no address at all; webAddress then turns it down for want of a
    // host.
    return {};
}

std::optional<QUrl> Actions::webAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

void Actions::setOpener(Opener value)
{
    // An empty function brings back the desktop's own opening, so the stored opener can always be
    // called.
    opener() = value ? std::move(value) : [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

bool Actions::open(const QUrl &url)
{
    return opener()(url);
}

// ---- The full picture first.

void Actions::withFull(Hit *hit, const QString &label, Action action)
{
    notices().setPreparing(kGettingFull);
    // The result is held by QPointer from here on, because it may be deleted while the fetch is
    // under way.
    fullThen(QPointer<Hit>(hit), label, std::move(action));
}

QCoro::Task<> Actions::fullThen(QPointer<Hit> hit, QString label, Action action)
{
    try {
        auto fetching = Downloads::full(hit);
        const QUrl file = co_await fetching;
        // Cleared before the action runs, since the action may show a preparing line of its own,
        // as copy does with kCopying; clearing afterwards would wipe that one.
        notices().setPreparing(std::nullopt);
        action(file);
    } catch (const std::exception &error) {
        // Reached from a failed fetch as well as from an action that throws, such as the FileError
        // of saveToDownloads, so the line is cleared here too. The notice then reads "Save didn't
        // work: " and the reason.
        notices().setPreparing(std::nullopt);
        notices().setNotice(label + QStringLiteral(" didn't work: ") + describe(error));
    }
}

// ---- Copy.

QString Actions::pasteType(const QString &format)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
    };
    // A format outside the table, such as webp, gives an empty string, and pasteTypes then leaves
    // out the file's own bytes.
    return types.value(format);
}

QList<Actions::Representation> Actions::pasteTypes(const QString &file, const QString &format, bool big)
{
    // The name may lead anywhere by now (a pipe, a file larger than any picture): only a plain
    // file of a picture's size is read.
    const std::optional<QByteArray> read = PlainFile::read(file, Bounded::kPicture.bytes);
    if (!read)
        return {};
    const QByteArray &bytes = *read;
    QList<Representation> list;
    if (const QString type = pasteType(format); !type.isEmpty())
        list << Representation{type, bytes};
    // Bytes that don't decode as an image still go out under their own type if they have one; only
    // the renderings are missing.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return list;
    // Made for big pictures too, because the PNG below is rendered from it; big only keeps the
    // TIFF itself off the list. A small webp thus gives PNG and TIFF, a big one PNG alone.
    const QByteArray tiff = encoded(image, "tiff");
    if (tiff.isEmpty())
        return list;
    static const QStringList plain{QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("tiff")};
    if (!plain.contains(format)) {
        const QByteArray png = encoded(QImage::fromData(tiff, "TIFF"), "png");
        if (!png.isEmpty())
            list << Representation{QStringLiteral("image/png"), png};
    }
    if (!big)
        list << Representation{QStringLiteral("image/tiff"), tiff};
    return list;
}

void Actions::copy(Hit *hit)
{
    if (!hit)
        return;
    // Kept from now: the fetch may learn another size, but the copy is of what was shown.
    const QString format = hit->format();
    // The limit itself counts as big: 8000 by 5000 pixels is exactly 40,000,000.
    const bool big = hit->area() >= kBigArea;
    const QString details = hit->details();
    withFull(hit, QStringLiteral("Copy"), [format, big, details](const QUrl &file) {
        notices().setPreparing(kCopying);
        copyFile(file, format, big, details);
    });
}

QCoro::Task<> Actions::copyFile(QUrl file, QString format, bool big, QString details)
{
    const QString path = file.toLocalFile();
    // Reading and encoding a large picture takes time, so it runs on the thread pool with its own
    // copies of the values; the clipboard and the notices are touched only after the wait.
    const auto making = Pool::run(*QThreadPool::globalInstance(), [path, format, big] { return pasteTypes(path, format, big); });
    const QList<Representation> list = co_await making;
    notices().setPreparing(std::nullopt);
    if (list.isEmpty()) {
        notices().setNotice(kUnreadableCopy);
        co_return;
    }
    auto *data = new QMimeData;
    for (const Representation &each : list)
        data->setData(each.type, each.bytes);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of the data here, so it must not be deleted or changed
    // afterwards.
    clipboard->setMimeData(data);
    notices().setNotice(QStringLiteral("Copied (") + details + QStringLiteral(")."));
}

// ---- Saving.

QUrl Actions::unique(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path))
        return url;
    const QFileInfo info(path);
    // The extension is what follows the last dot; a hidden file's leading dot starts no extension.
    const QString whole = info.fileName();
    // "sunset.jpg" becomes "sunset 2.jpg", "a.tar.gz" becomes "a.tar 2.gz" and ".hidden" becomes
    // ".hidden 2".
    const qsizetype dot = whole.lastIndexOf(u'.');
    const QString suffix = dot > 0 ? whole.mid(dot + 1) : QString();
    const QString base = dot > 0 ? whole.left(dot) : whole;
    for (int n = 2;; ++n) {
        QString name = base + u' ' + QString::number(n);
        if (!suffix.isEmpty())
            name += u'.' + suffix;
        const QString candidate = info.dir().filePath(name);
        // The name is only free at the moment of looking; reserve is the one that also holds it.
        if (!QFileInfo::exists(candidate))
            return QUrl::fromLocalFile(candidate);
    }
}

QUrl Actions::reserve(const QUrl &wanted)
{
    for (;;) {
        const QUrl url = unique(wanted);
        // NewOnly makes opening fail if the file already exists. When another writer took the name
        // after unique looked, the loop asks for the next free one. The empty file stays behind
        // when hold closes.
        QFile hold(url.toLocalFile());
        // Only a file made here is ours; one that appeared since the look is another's. A
        // folder that can't be written to gives the name anyway: writing there fails later.
        if (hold.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !QFileInfo::exists(url.toLocalFile()))
            return url;
    }
}

void Actions::release(const QString &path)
{
    const QFileInfo info(path);
    // Size zero is the sign that nothing was written since reserve. A link is left alone, since
    // isFile would answer for what it points to.
    if (info.isFile() && !info.isSymLink() && info.size() == 0)
        QFile::remove(path);
}

QString Actions::fileName(const Hit &hit)
{
    QString name;
    if (isLocal(hit)) {
        // Only a local title is a file name with an extension to drop. A web title such as "Logo
        // v1.2" keeps its dots.
        const qsizetype dot = hit.title.lastIndexOf(u'.');
        name = dot > 0 ? hit.title.left(dot) : hit.title;
    } else {
        name = hit.title.isEmpty() ? hit.site : hit.title;
    }
    return Web::safeName(name, QStringLiteral("picture"));
}

void Actions::saveToDownloads(Hit *hit)
{
    if (!hit)
        return;
    const QPointer<Hit> guard(hit);
    // Taken before the fetch, while the result is sure to exist; the lambda may run after it has
    // gone.
    const QString name = fileName(*hit);
    withFull(hit, QStringLiteral("Save"), [guard, name](const QUrl &file) {
        const QString suffix = QFileInfo(file.toLocalFile()).suffix();
        const QUrl target = unique(QUrl::fromLocalFile(QDir(Paths::saved()).filePath(name + u'.' + suffix)));
        QFile source(file.toLocalFile());
        // QFile::copy doesn't overwrite, so a file that took the name since unique looked makes
        // this fail, and fullThen reports it.
        if (!source.copy(target.toLocalFile()))
            throw FileError(source.errorString());
        const QString details = guard ? guard->details() : QString();
        notices().setNotice(QStringLiteral("Saved to Downloads: ") + QFileInfo(target.toLocalFile()).fileName()
                          + QStringLiteral(" (") + details + QStringLiteral(")."));
    });
}

void Actions::saveTo(const QUrl &file, const QString &target)
{
    namespace fs = std::filesystem;
    const fs::path from(file.toLocalFile().toStdString());
    const fs::path to(target.toStdString());
    std::error_code same;
    // Compares the files themselves and not their paths, so a link to the picture is recognised
    // too. A target that doesn't exist yet sets the error code or gives false, and saving goes on.
    if (fs::equivalent(from, to, same) && !same) {
        notices().setNotice(QStringLiteral("That is the picture itself: it is already saved there."));
        return;
    }
    // Put in the target's own folder so that the rename stays within one file system; the random
    // part keeps simultaneous saves apart.
    const QFileInfo info(target);
    const QString temporary = info.dir().filePath(QStringLiteral(".mvi-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                  + u'.' + QFileInfo(file.toLocalFile()).suffix());
    QFile source(file.toLocalFile());
    if (!source.copy(temporary))
        throw FileError(source.errorString());
    // A rename replaces an existing target in one step, so it is never seen half written.
    std::error_code moved;
    fs::rename(fs::path(temporary.toStdString()), to, moved);
    if (moved) {
        // The target is untouched when the rename fails, so only the temporary copy has to go.
        QFile::remove(temporary);
        throw FileError(QString::fromStdString(moved.message()));
    }
    notices().setNotice(QStringLiteral("Saved: ") + target);
}

// ---- Files, folders and addresses.

void Actions::reveal(Hit *hit)
{
    // Told as Show in Folder on picks tells it, not as a download that failed.
    if (!hit || toldGone(*hit, QStringLiteral("Show in Folder")))
        return;
    withFull(hit, QStringLiteral("Show in Folder"), [](const QUrl &file) { FolderReveal::showItems({file}); });
}

QMimeData *Actions::dragItem(Hit *hit)
{
    if (hit && toldGone(*hit, QStringLiteral("Drag")))
        return nullptr;
    // A file already on disk is handed over directly, with nothing to fetch; otherwise DragItem
    // supplies the picture.
    if (hit && hit->local().isLocalFile() && QFileInfo::exists(hit->local().toLocalFile())) {
        auto *data = new QMimeData;
        data->setUrls({hit->local()});
        return data;
    }
    return new DragItem(hit);
}

void Actions::openFile(Hit *hit)
{
    // Does nothing, and says nothing, when the result has no local file; a notice comes only for a
    // file of this machine that went.
    if (hit && hit->local().isLocalFile() && !toldGone(*hit, QStringLiteral("Open")))
        open(hit->local());
}

void Actions::openFolder(Hit *hit)
{
    if (hit && hit->local().isLocalFile() && !toldGone(*hit, QStringLiteral("Open Folder")))
        FolderReveal::showItems({hit->local()});
}

void Actions::copyPath(Hit *hit)
{
    if (!hit || !hit->local().isLocalFile())
        return;
    const QString path = hit->local().toLocalFile();
    putText(path);
    notices().setNotice(QStringLiteral("Copied: ") + path);
}

void Actions::copyLink(Hit *hit)
{
    if (!hit)
        return;
    // For a file of this machine the useful link is its path, so the plain path is copied instead
    // of a file address.
    if (isLocal(*hit)) {
        copyPath(hit);
        return;
    }
    const QString address = hit->page.isEmpty() ? hit->full : hit->page;
    putText(address);
    notices().setNotice(QStringLiteral("Copied the link: ") + address);
}

void Actions::copyPictureLink(Hit *hit)
{
    if (!hit)
        return;
    // The thumbnail's address stands in when the full picture's isn't known; openPicture chooses
    // the same way.
    putText(hit->full.isEmpty() ? hit->thumb : hit->full);
    notices().setNotice(QStringLiteral("Copied the picture's link."));
}

void Actions::openInDefaultBrowser(Hit *hit)
{
    if (!hit)
        return;
    if (const std::optional<QUrl> url = webAddress(pageAddress(*hit)))
        open(*url);
}

void Actions::openPicture(Hit *hit)
{
    if (!hit)
        return;
    // Local files must branch off here, because webAddress lets no file address through.
    if (isLocal(*hit)) {
        openFile(hit);
        return;
    }
    if (const std::optional<QUrl> url = webAddress(hit->full.isEmpty() ? hit->thumb : hit->full))
        open(*url);
}
