/*
 * Carries out the commands given on chosen results: copying, opening, editing, mailing, exporting
 * and inserting. Commands that need files pass run a verb and an action; runTask awaits files,
 * which downloads what isn't local, and then calls the action with the files it got. Actions
 * report through the Tell they are handed, which adds the names of vanished files to their words.
 * Mailing, sharing and inserting work on the copies made by shareable. Commands share the notice
 * and preparing line, the clipboard, the folder of copies and a replaceable Keystrokes pointer.
 */
#include "fetch/FileActions.h"

#include "fetch/Actions.h"
#include "fetch/Downloads.h"
#include "fetch/FilePanels.h"
#include "fetch/Picture.h"
#include "local/LocalAnalyzer.h"
#include "local/Nuvarra.h"
#include "platform/FileMoves.h"
#include "platform/Keystrokes.h"
#include "platform/Paths.h"
#include "platform/SignalWait.h"
#include "runtime/Hit.h"
#include "runtime/Notices.h"

#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <exception>

// Suffixes that shareable hands on without conversion. They are in lower case because it lowers a
// file's suffix before looking it up here.
const QStringList FileActions::kPassed{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("gif"), QStringLiteral("pdf"),  QStringLiteral("tif"),
                                       QStringLiteral("tiff"), QStringLiteral("bmp"), QStringLiteral("svg")};

namespace {

Notices &notices()
{
    return Notices::shared();
}

// Returns a reference to the pointer itself, so setKeystrokes can assign through it. Null means
// that none was put in place of the system's.
Keystrokes *&replacedKeystrokes()
{
    static Keystrokes *keys = nullptr;
    return keys;
}

// Asked anew for each insertion, so a replacement holds from the next one on.
Keystrokes &keystrokes()
{
    return replacedKeystrokes() ? *replacedKeystrokes() : Keystrokes::system();
}

QList<QPointer<Hit>> guarded(const QList<Hit *> &hits)
{
    // A result may be deleted while downloads are awaited; its QPointer then turns null, and files
    // skips it.
    QList<QPointer<Hit>> list;
    for (Hit *hit : hits)
        list << QPointer<Hit>(hit);
    return list;
}

// A new empty file in `folder` named "<name> 2.<ext>" (or the next free number) and unlike
// every name in `taken`; none when the folder takes no file.
std::optional<QString> reserveApart(const QString &folder, const QString &name, const QSet<QString> &taken)
{
    // Just the last suffix is split off: "cat.jpg" gives "cat 2.jpg", and "a.tar.gz" gives "a.tar
    // 2.gz".
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString wanted = info.completeBaseName() + u' ' + QString::number(n) + suffix;
        // The names in `taken` may belong to files of other folders, which the attempt to create
        // the file here wouldn't notice.
        if (taken.contains(wanted))
            continue;
        const QString path = QDir(folder).filePath(wanted);
        QFile hold(path);
        // NewOnly creates the file or fails if it exists, in one step, so two callers can't get
        // the same name. The empty file holds the name until the caller fills or releases it.
        if (hold.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // The open failed though nothing has that name, so the folder itself refuses files.
        // Without this way out the loop would count on for ever.
        if (!QFileInfo::exists(path))
            return std::nullopt;
    }
}

// The folder of the shareable copies, rid of the copies made more than kKeptCopySeconds ago:
// as with the drag folders, whoever was handed one has read it by then, and without this every
// share would leave its copies for good.
QString shareFolder()
{
    const QString folder = Paths::sub(Paths::caches(), QStringLiteral("shareable"));
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-FileActions::kKeptCopySeconds);
    // Hidden and System widen the listing to files that a plain one leaves out, so they are swept
    // by age too.
    for (const QFileInfo &each : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (each.lastModified().toUTC() < old)
            QFile::remove(each.filePath());
    }
    return folder;
}

// A JPEG has no transparency: what shows through is white, as on a page.
QImage opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the white must be laid down before the picture is
    // drawn over it.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

// Writes the picture under a free name made from `wanted`; the name written, or none.
std::optional<QString> writeNew(const QImage &image, const QString &wanted, const QByteArray &format, int quality)
{
    const QString target = Actions::reserve(QUrl::fromLocalFile(wanted)).toLocalFile();
    QImageWriter writer(target, format);
    writer.setQuality(quality);
    // Transparency is flattened for the exact name "jpeg", so callers must pass that and not
    // "jpg".
    if (writer.write(format == "jpeg" ? opaque(image) : image))
        return target;
    // The name was reserved before the write; a failed write has to give it back.
    Actions::release(target);
    return std::nullopt;
}

QString typeOf(const QUrl &file)
{
    // The default matching may look into the file as well as at its name, so this is for files
    // that exist; apps matches by extension for a picture not yet downloaded.
    return QMimeDatabase().mimeTypeForFile(file.toLocalFile()).name();
}

} // namespace

// A side of 0 stands for no scaling, which is how exportInto reads it.
const QList<FileActions::ExportSize> &FileActions::exportSizes()
{
    static const QList<ExportSize> sizes{
        {"Original size", 0}, {"Large (3000 px)", 3000}, {"Medium (2000 px)", 2000}, {"Small (1000 px)", 1000}};
    return sizes;
}

// ---- The command frame.

QCoro::Task<QList<QUrl>> FileActions::files(QList<QPointer<Hit>> hits, QString *failure, QStringList *gone)
{
    // Counts the results that need the network, so a command on local files shows no preparing
    // line.
    qsizetype fetching = 0;
    for (const QPointer<Hit> &hit : std::as_const(hits)) {
        if (hit && !Actions::isLocal(*hit) && hit->kind != HitKind::video)
            ++fetching;
    }
    if (fetching > 0)
        notices().setPreparing(fetching == 1 ? QStringLiteral("Getting the full picture…") : QStringLiteral("Getting the full pictures…"));
    QList<QUrl> out;
    for (const QPointer<Hit> &hit : std::as_const(hits)) {
        // Tested in this loop too, because a result can go while an earlier one's download is
        // awaited.
        if (!hit)
            continue;
        if (Actions::isLocal(*hit) && hit->local().isLocalFile()) {
            if (const std::optional<QString> path = Actions::goneFile(*hit)) {
                if (gone)
                    *gone << *path;
            } else {
                out << hit->local();
            }
            continue;
        }
        if (hit->kind == HitKind::video)
            continue;
        // Caught for each result on its own, so one failed download doesn't lose the files already
        // gathered. The first error is the one kept for the notice.
        try {
            out << co_await Downloads::full(hit);
        } catch (const std::exception &error) {
            // A picture that can't be had gives no file; the command goes on with the rest.
            if (failure && failure->isEmpty())
                *failure = QString::fromUtf8(error.what());
        }
    }
    // Errors of the downloads are caught above, so this line is reached after a failure too and
    // the preparing line doesn't stay up.
    notices().setPreparing(std::nullopt);
    co_return out;
}

void FileActions::run(const QList<Hit *> &hits, const QString &verb, Action action)
{
    // The task is dropped on purpose: a QCoro task starts at once and runs on by itself, so run
    // returns at the first wait. That is why the results are guarded here.
    runTask(guarded(hits), verb, std::move(action));
}

QCoro::Task<> FileActions::runTask(QList<QPointer<Hit>> hits, QString verb, Action action)
{
    // Both live in this coroutine's frame, which outlasts the awaited call that writes to them
    // through pointers.
    QString failure;
    QStringList gone;
    const QList<QUrl> list = co_await files(std::move(hits), &failure, &gone);
    // A file that went is named even when the others are there and the command goes on, also
    // after the command's own notice, when it has one.
    const Tell tell = [verb, gone](const QString &done) { notices().setNotice(Actions::goneNotice(verb, gone, done)); };
    // Told before the action runs, because some actions, such as openIn, say nothing when they
    // succeed. An action that does speak replaces this notice with one that holds both.
    if (!gone.isEmpty())
        tell({});
    if (list.isEmpty()) {
        // A picture that was to be downloaded and wasn't says so, and why; results that have
        // no picture at all (videos) have no file to give, which a file that went already told.
        if (!failure.isEmpty())
            tell(verb + QStringLiteral(": ") + Downloads::failed(QStringLiteral("the picture couldn't be downloaded"), failure));
        else if (gone.isEmpty())
            tell(verb + QStringLiteral(": there's no picture file for that."));
        co_return;
    }
    // The list is not empty here, so an action may take its first file. Both arguments end with
    // this coroutine: an action that goes on later needs copies, which insertFiles gets by taking
    // its parameters by value.
    action(list, tell);
}

// ---- The clipboard.

QMimeData *FileActions::fileData(const QList<QUrl> &files)
{
    // Has no parent: the caller owns it until it is handed to the clipboard, which takes it over.
    auto *data = new QMimeData;
    data->setUrls(files);
    // The desktop's file managers paste files from this form.
    QByteArray copied = "copy";
    // Two files give three lines: "copy", then one encoded address on each, with no line break at
    // the end.
    for (const QUrl &file : files)
        copied += '\n' + file.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    return data;
}

void FileActions::copyFiles(const QList<Hit *> &hits)
{
    run(hits, QStringLiteral("Copy File"), [](const QList<QUrl> &files, const Tell &tell) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setMimeData(fileData(files));
        tell(copiedFilesNotice(files.size()));
    });
}

QString FileActions::copiedFilesNotice(qsizetype count)
{
    return count == 1 ? QStringLiteral("Copied the file: paste it in the file manager or another app.")
                      : QStringLiteral("Copied %1 files: paste them in the file manager or another app.").arg(count);
}

void FileActions::copyPaths(const QList<Hit *> &hits)
{
    // Works without run, since paths need no download: results without a local file are left out.
    QStringList paths;
    for (const Hit *hit : hits) {
        if (hit && hit->local().isLocalFile())
            paths << hit->local().toLocalFile();
    }
    // Returns before the clipboard is touched, so its contents survive a selection without local
    // files.
    if (paths.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(paths.join(u'\n'));
    notices().setNotice(paths.size() == 1 ? QStringLiteral("Copied: ") + paths.first()
                                          : QStringLiteral("Copied %1 paths.").arg(paths.size()));
}

void FileActions::writeToClipboard(const QList<QUrl> &files)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Cleared before the test for files, so an empty list leaves an empty clipboard.
    clipboard->clear();
    if (files.isEmpty())
        return;
    auto *data = new QMimeData;
    // A single picture is offered as pixels as well as by address, for targets that take image
    // data; several go by address alone. A file that can't be read as an image also keeps just its
    // address.
    if (files.size() == 1) {
        const QImage image = QImageReader(files.first().toLocalFile()).read();
        if (!image.isNull())
            data->setImageData(image);
    }
    data->setUrls(files);
    clipboard->setMimeData(data);
}

// ---- Copies for other applications.

QList<QUrl> FileActions::shareable(const QList<QUrl> &files)
{
    // Fetching the folder also sweeps out old copies, before new ones are added.
    const QString folder = shareFolder();
    QSet<QString> names;
    QList<QUrl> out;
    for (const QUrl &file : files) {
        const QFileInfo info(file.toLocalFile());
        const QString suffix = info.suffix().toLower();
        QString answer = info.filePath();
        // A known suffix or a video goes on as the original file; anything else is converted if it
        // can be read.
        if (!kPassed.contains(suffix) && !LocalAnalyzer::videoExtensions().contains(suffix)) {
            QImageReader reader(answer);
            // Turns the pixels as the file's orientation tag asks, since the copy is written from
            // the pixels alone.
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (!image.isNull()) {
                // Transparency decides the format: "photo.webp" becomes "photo.png" when it has an
                // alpha channel, else "photo.jpg".
                const bool alpha = image.hasAlphaChannel();
                const QString wanted = QDir(folder).filePath(info.completeBaseName() + (alpha ? QStringLiteral(".png") : QStringLiteral(".jpg")));
                // When the copy can't be written, the original path stays as the answer.
                if (const std::optional<QString> copy = writeNew(image, wanted, alpha ? "png" : "jpeg", kShareQuality))
                    answer = *copy;
            }
        }
        // Two files of one name would arrive as one attachment: the later gets a name of its own.
        if (names.contains(QFileInfo(answer).fileName())) {
            // With "cat.png" from two folders, the first keeps its path and the second is copied
            // here as "cat 2.png".
            if (const std::optional<QString> copy = reserveApart(folder, QFileInfo(answer).fileName(), names)) {
                if (FileMoves::copyOnto(answer, *copy))
                    answer = *copy;
                else
                    Actions::release(*copy);
            }
        }
        // The final name is recorded, after any renaming, so a third "cat.png" skips 2 and gets at
        // least 3. Each file given yields one address, in the same order.
        names.insert(QFileInfo(answer).fileName());
        out << QUrl::fromLocalFile(answer);
    }
    return out;
}

// ---- Applications.

QList<DesktopApps::App> FileActions::apps(const Hit &hit)
{
    QString mime;
    if (Actions::isLocal(hit) && hit.local().isLocalFile()) {
        mime = typeOf(hit.local());
    } else {
        // A web result may have no file yet, so its type comes from its format, taken as JPEG when
        // unknown.
        const QString format = hit.format().isEmpty() ? QStringLiteral("jpeg") : hit.format();
        // There is no file "x.…" to look into, hence the match by extension alone. An extension
        // that isn't known gives the default type, replaced below by JPEG's.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + Picture::ext(format), QMimeDatabase::MatchExtension);
        mime = type.isDefault() ? QStringLiteral("image/jpeg") : type.name();
    }
    QList<DesktopApps::App> list;
    QSet<QString> seen;
    const auto keep = [&](const DesktopApps::App &app) {
        if (!seen.contains(app.id) && list.size() < kMaxApps) {
            seen.insert(app.id);
            list << app;
        }
    };
    // The preferred application goes in first, so the limit can't push it out, and
    // openInDefaultApp can take the head of the list. Its second appearance in the list for the
    // type is dropped by its id.
    if (const std::optional<DesktopApps::App> preferred = DesktopApps::preferred(mime))
        keep(*preferred);
    for (const DesktopApps::App &app : DesktopApps::forType(mime))
        keep(app);
    return list;
}

namespace {

// Starts the application on the files, or tells that it didn't start.
void openIn(const QString &verb, const DesktopApps::App &app, const QList<QUrl> &files, const FileActions::Tell &tell)
{
    if (!DesktopApps::launch(app, files))
        tell(QStringLiteral("%1: %2 didn't start.").arg(verb, app.name));
}

QString noApp(const QString &verb)
{
    return verb + QStringLiteral(": there's no app for that file.");
}

} // namespace

void FileActions::openWith(const DesktopApps::App &app, const QList<Hit *> &hits)
{
    const QString verb = QStringLiteral("Open With");
    // The application and verb are captured by value, because the action may run long after this
    // call has returned.
    run(hits, verb, [app, verb](const QList<QUrl> &files, const Tell &tell) { openIn(verb, app, files, tell); });
}

void FileActions::openInDefaultApp(const QList<Hit *> &hits, const Hit *clicked)
{
    // The test for an empty list is needed because all_of holds for no elements. The pointers are
    // followed unchecked, so the list must hold no null.
    const bool allLocal = !hits.isEmpty() && std::all_of(hits.cbegin(), hits.cend(), [](const Hit *each) {
        return Actions::isLocal(*each);
    });
    if (allLocal) {
        // Each file with its own default application.
        const QString verb = QStringLiteral("Open in Default App");
        QStringList failed;
        QStringList gone;
        for (const Hit *each : hits) {
            if (const std::optional<QString> path = Actions::goneFile(*each))
                gone << *path;
            else if (each->local().isLocalFile() && !Actions::open(each->local()))
                failed << QFileInfo(each->local().toLocalFile()).fileName();
        }
        const QString done = failed.isEmpty() ? QString() : QStringLiteral("%1: nothing opened %2.").arg(verb, failed.join(QStringLiteral(", ")));
        // When each file opened, nothing is said and an earlier notice stays.
        if (!done.isEmpty() || !gone.isEmpty())
            notices().setNotice(Actions::goneNotice(verb, gone, done));
        return;
    }
    if (!clicked)
        return;
    // With a web result in the selection, the first application for the clicked result opens the
    // whole selection.
    const QList<DesktopApps::App> list = apps(*clicked);
    if (list.isEmpty()) {
        const QString verb = QStringLiteral("Open With");
        notices().setNotice(Actions::goneNotice(verb, Actions::goneFiles(hits), noApp(verb)));
        return;
    }
    openWith(list.first(), hits);
}

void FileActions::openWithOther(const QList<Hit *> &hits)
{
    // Asked before anything is downloaded, so closing the panel costs no request.
    const std::optional<FilePanels::App> chosen = FilePanels::current().application(QStringLiteral("Open with which app?"));
    if (!chosen)
        return;
    if (const std::optional<DesktopApps::App> app = DesktopApps::read(*chosen))
        openWith(*app, hits);
}

void FileActions::edit(const QList<Hit *> &hits)
{
    run(hits, QStringLiteral("Edit"), [](const QList<QUrl> &files, const Tell &tell) {
        // A picture editor where there is one, else what opens the first file.
        const QString verb = QStringLiteral("Edit");
        // The targets come in the order of insertApps, so GIMP is taken before Krita when both are
        // installed.
        for (const InsertTarget &target : insertTargets()) {
            if (target.name == u"GIMP" || target.name == u"Krita") {
                openIn(verb, target.app, files, tell);
                return;
            }
        }
        // The first file's type picks the application for all the files.
        if (const std::optional<DesktopApps::App> app = DesktopApps::preferred(typeOf(files.first())))
            openIn(verb, *app, files, tell);
        else
            tell(noApp(verb));
    });
}

// ---- E-mail and sharing.

namespace {

void mailFiles(const QList<QUrl> &files, const FileActions::Tell &tell)
{
    const QList<QUrl> copies = FileActions::shareable(files);
    if (!DesktopApps::mail(DesktopApps::mailable(copies, shareFolder())))
        tell(QStringLiteral("There's no email app set up on this computer."));
}

} // namespace

void FileActions::email(const QList<Hit *> &hits)
{
    run(hits, QStringLiteral("Email"), &mailFiles);
}

QList<FileActions::ServiceItem> FileActions::services(const Hit &)
{
    // The desktop has no sharing panel: a mail with the pictures, or the pictures copied.
    return {{QStringLiteral("Email"), Service::mail}, {QStringLiteral("Copy"), Service::copy}};
}

void FileActions::share(Service service, const QList<Hit *> &hits)
{
    run(hits, QStringLiteral("Share"), [service](const QList<QUrl> &files, const Tell &tell) {
        if (service == Service::mail) {
            mailFiles(files, tell);
            return;
        }
        // Unlike Copy File, which offers the files as they are, this puts the converted copies on
        // the clipboard.
        const QList<QUrl> copies = shareable(files);
        QGuiApplication::clipboard()->setMimeData(fileData(copies));
        tell(copiedFilesNotice(copies.size()));
    });
}

// ---- Export.

void FileActions::exportFiles(const QList<Hit *> &hits)
{
    // With every file gone there is nothing to export: no panel asks where to.
    const QStringList gone = Actions::goneFiles(hits);
    // Without the test for an empty list, no results would count as all gone, since both sizes are
    // 0.
    if (!hits.isEmpty() && gone.size() == hits.size()) {
        notices().setNotice(Actions::goneNotice(QStringLiteral("Export"), gone));
        return;
    }
    // The panel counts what will be exported; the files that went are named afterwards.
    const qsizetype count = hits.size() - gone.size();
    const QString message = QStringLiteral("Export ")
                          + (count == 1 ? QStringLiteral("the picture") : QString::number(count) + QStringLiteral(" pictures"))
                          + QStringLiteral(" to:");
    const std::optional<FilePanels::Export> chosen = FilePanels::current().exportTo(message);
    // The panel comes before run, so leaving it without a folder ends the command before any
    // download.
    if (!chosen || chosen->folder.isEmpty())
        return;
    const FilePanels::Export choice = *chosen;
    run(hits, QStringLiteral("Export"), [choice](const QList<QUrl> &files, const Tell &tell) {
        const Exported done = exportInto(files, choice.folder, choice.side, choice.jpeg);
        tell(exportNotice(done, choice.folder));
    });
}

QString FileActions::exportNotice(const Exported &done, const QString &folder)
{
    // cleanPath drops a closing slash, after which fileName would be empty: "/home/me/Pictures/"
    // is told as "Pictures". The folder is filled in last, so a "%1" in its name isn't taken for a
    // place to fill.
    QString text = QStringLiteral("Exported %1 to %2.").arg(done.count).arg(QFileInfo(QDir::cleanPath(folder)).fileName());
    if (!done.skipped.isEmpty())
        text += QStringLiteral(" Couldn't export %1.").arg(done.skipped.join(QStringLiteral(", ")));
    return text;
}

FileActions::Exported FileActions::exportInto(const QList<QUrl> &files, const QString &folder, int side, bool jpeg)
{
    // Without a side the limit is a size that ordinary pictures don't reach, so a JPEG export at
    // original size isn't scaled.
    const int limit = side > 0 ? side : 100000;
    // A picture is decoded and written anew just for a new size or for JPEG. Otherwise the file is
    // copied, which also works for files that aren't readable as images.
    const bool encode = side > 0 || jpeg;
    Exported done;
    for (const QUrl &file : files) {
        const QFileInfo info(file.toLocalFile());
        if (!encode) {
            const QString target = Actions::reserve(QUrl::fromLocalFile(QDir(folder).filePath(info.fileName()))).toLocalFile();
            if (FileMoves::copyOnto(info.filePath(), target)) {
                ++done.count;
            } else {
                // The copy failed, so the reserved name is given back. In the other branch
                // writeNew does this itself.
                Actions::release(target);
                done.skipped << info.fileName();
            }
            continue;
        }
        QImageReader reader(info.filePath());
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) {
            done.skipped << info.fileName();
            continue;
        }
        // Pictures are made smaller but not larger: at a side of 2000, 4000 by 3000 becomes 2000
        // by 1500, while 1200 by 800 stays.
        if (std::max(image.width(), image.height()) > limit)
            image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The picture keeps its format where it can be written; else it becomes a JPEG, and
        // its name says so.
        const QString own = info.suffix().toLower();
        // The suffix "jpg" is mapped to "jpeg", the name by which writeNew knows to flatten
        // transparency.
        const QByteArray ownFormat = own == u"jpg" ? QByteArray("jpeg") : own.toLatin1();
        // An SVG can be read but not written, so "plan.svg" is exported as "plan.jpg"; a PNG stays
        // a PNG unless JPEG was asked for.
        const bool keepOwn = !jpeg && !own.isEmpty() && QImageWriter::supportedImageFormats().contains(ownFormat);
        const QByteArray format = keepOwn ? ownFormat : QByteArray("jpeg");
        const QString extension = keepOwn ? info.suffix() : QStringLiteral("jpg");
        const QString wanted = QDir(folder).filePath(info.completeBaseName() + u'.' + extension);
        if (writeNew(image, wanted, format, kExportQuality))
            ++done.count;
        else
            done.skipped << info.fileName();
    }
    return done;
}

// ---- Inserting into other applications.

const QList<FileActions::InsertApp> &FileActions::insertApps()
{
    // The applications that play the roles here: presentations, documents, drawings,
    // picture and vector editors, page layout.
    static const QList<InsertApp> apps{
        {QStringLiteral("Impress"), {QStringLiteral("libreoffice-impress.desktop"), QStringLiteral("org.libreoffice.LibreOffice.impress.desktop")}},
        {QStringLiteral("Writer"), {QStringLiteral("libreoffice-writer.desktop"), QStringLiteral("org.libreoffice.LibreOffice.writer.desktop")}},
        {QStringLiteral("Draw"), {QStringLiteral("libreoffice-draw.desktop"), QStringLiteral("org.libreoffice.LibreOffice.draw.desktop")}},
        {QStringLiteral("ONLYOFFICE"), {QStringLiteral("onlyoffice-desktopeditors.desktop"), QStringLiteral("org.onlyoffice.desktopeditors.desktop")}},
        {QStringLiteral("GIMP"), {QStringLiteral("gimp.desktop"), QStringLiteral("org.gimp.GIMP.desktop")}},
        {QStringLiteral("Krita"), {QStringLiteral("org.kde.krita.desktop"), QStringLiteral("krita.desktop")}},
        {QStringLiteral("Inkscape"), {QStringLiteral("org.inkscape.Inkscape.desktop"), QStringLiteral("inkscape.desktop")}},
        {QStringLiteral("Scribus"), {QStringLiteral("scribus.desktop"), QStringLiteral("net.scribus.Scribus.desktop")}},
    };
    return apps;
}

QList<FileActions::InsertTarget> FileActions::findInsertTargets()
{
    QList<InsertTarget> found;
    for (const InsertApp &row : insertApps()) {
        // The ids of a row are alternatives for one application: the first one installed is taken,
        // so a row gives at most one target.
        for (const QString &id : row.ids) {
            if (const std::optional<DesktopApps::App> app = DesktopApps::find(id)) {
                found << InsertTarget{row.name, *app};
                break;
            }
        }
    }
    return found;
}

const QList<FileActions::InsertTarget> &FileActions::insertTargets()
{
    // Looked up once, at first use, and kept while the program runs; findInsertTargets looks
    // afresh at each call.
    static const QList<InsertTarget> targets = findInsertTargets();
    return targets;
}

namespace {
QString pastedNoun(qsizetype count)
{
    return count == 1 ? QStringLiteral("the picture") : QStringLiteral("%1 pictures").arg(count);
}

QString uncontrolled(const QString &name, const QString &problem)
{
    // Just the first half of a sentence: it ends in "so " and the caller goes on in lower case,
    // which is why pasteNotice has both "Copied" and "copied".
    return name + QStringLiteral(" couldn't be controlled directly (") + problem + QStringLiteral("), so ");
}
} // namespace

QString FileActions::pasteNotice(qsizetype count, const QString &name, const QString &problem)
{
    const QString copied = QStringLiteral(" ") + pastedNoun(count) + QStringLiteral(": in ") + name
                         + QStringLiteral(", select the picture to replace (or click where it goes) and press Ctrl+V.");
    if (problem.isEmpty())
        return QStringLiteral("Copied") + copied;
    return uncontrolled(name, problem) + QStringLiteral("copied") + copied;
}

QString FileActions::pastedNotice(qsizetype count, const QString &name, const QString &problem)
{
    if (problem.isEmpty())
        return QStringLiteral("Pasted ") + pastedNoun(count) + QStringLiteral(" into ") + name + u'.';
    return uncontrolled(name, problem) + pastedNoun(count) + QStringLiteral(" was pasted instead.");
}

// The names must be spelt as in insertApps, because insertFiles looks a target up here by its
// name.
const QStringList &FileActions::placeable()
{
    // The presentation, page layout, vector and picture editors; documents and drawings
    // always take the pictures from the clipboard.
    static const QStringList names{QStringLiteral("Impress"), QStringLiteral("Scribus"), QStringLiteral("Inkscape"),
                                   QStringLiteral("GIMP"), QStringLiteral("Krita")};
    return names;
}

QString FileActions::refusedNotice(const QString &name)
{
    return QStringLiteral("This computer didn't let Mirvo Media control ") + name
         + QStringLiteral(": allow it in the desktop's settings, then try again.");
}

void FileActions::insert(const InsertTarget &target, const QList<Hit *> &hits)
{
    run(hits, QStringLiteral("Insert Into ") + target.name,
        [target](const QList<QUrl> &files, const Tell &tell) { insertFiles(target, files, tell); });
}

QCoro::Task<> FileActions::insertFiles(InsertTarget target, QList<QUrl> files, Tell tell)
{
    const QList<QUrl> copies = shareable(files);
    notices().setPreparing(QStringLiteral("Putting ")
                           + (copies.size() == 1 ? QStringLiteral("the picture") : QStringLiteral("%1 pictures").arg(copies.size()))
                           + QStringLiteral(" into ") + target.name + QStringLiteral("…"));
    // Without a way to place the pictures directly, they are pasted at once, with an empty
    // problem, so the notice speaks of no failed attempt.
    if (!placeable().contains(target.name) || !Nuvarra::shared().installed()) {
        // Taken down before the paste, which waits for the application and then tells its own
        // outcome.
        notices().setPreparing(std::nullopt);
        auto pasting = paste(copies, target.name, target.app, {}, keystrokes(), tell);
        co_await pasting;
        co_return;
    }
    // The preparing line stays while the companion places them.
    auto placing = placeWithNVR(target.name, copies);
    const Placed placed = co_await placing;
    notices().setPreparing(std::nullopt);
    // When the companion sent no words of its own, a plain sentence with the target's name stands
    // in.
    if (placed.ok) {
        tell(placed.said.isEmpty() ? QStringLiteral("Put into ") + target.name + u'.' : placed.said);
        co_return;
    }
    // The companion's own word on what the user must do first, and a refusal to be let in,
    // stand as they are: pasting wouldn't help there. The companion marks a refusal by the
    // number -1743 or in words.
    if (placed.said.startsWith(QStringLiteral("Open a "))) {
        tell(placed.said);
        co_return;
    }
    const QString lower = placed.said.toLower();
    // The cut-off "not authori" matches both "not authorised" and "not authorized"; the text was
    // lowered first, so capitals don't matter.
    if (placed.said.contains(QStringLiteral("-1743")) || lower.contains(QStringLiteral("not authori"))
        || lower.contains(QStringLiteral("not allowed"))) {
        tell(refusedNotice(target.name));
        co_return;
    }
    // After any other failure the pictures are pasted, and the companion's words go along as the
    // problem, so the notice says why.
    auto pasting = paste(copies, target.name, target.app, placed.said, keystrokes(), tell);
    co_await pasting;
}

void FileActions::setKeystrokes(Keystrokes *keys)
{
    // The object isn't owned here, and a paste keeps a reference to it across its waits, so it
    // must outlive those. Null brings the system's back.
    replacedKeystrokes() = keys;
}

QCoro::Task<> FileActions::paste(QList<QUrl> files, QString name, DesktopApps::App app, QString problem, Keystrokes &keys,
                                 Tell tell)
{
    // The clipboard is filled first, so the user can still press Ctrl+V when the application is
    // slow or the keystroke can't be sent.
    writeToClipboard(files);
    // Started without files: a running one comes forward, and the pictures are pasted
    // where the user wants them, not opened as documents of their own.
    DesktopApps::launch(app, {});
    // Stays false without a usable keyboard, when this program keeps the focus, or when sending
    // fails. The notice then tells the user how to paste by hand.
    bool sent = false;
    if (keys.available()) {
        // A coarse timer may end up to a twentieth early: the application is given its whole time.
        QTimer wait;
        wait.setTimerType(Qt::PreciseTimer);
        wait.setSingleShot(true);
        wait.start(kPasteWait);
        co_await wait;
        auto leaving = leftTheKeyboard(kFrontWithin);
        const bool front = co_await leaving;
        // Sent just when no window of this program has the focus, otherwise the paste would land
        // in our own window.
        sent = front && keys.sendPaste();
    }
    tell(sent ? pastedNotice(files.size(), name, problem) : pasteNotice(files.size(), name, problem));
}

QCoro::Task<bool> FileActions::leftTheKeyboard(std::chrono::milliseconds within)
{
    QElapsedTimer waited;
    waited.start();
    // Each wait on the signal is bounded by what is left of the whole.
    while (QGuiApplication::focusWindow()) {
        // The time left shrinks with each turn: with 1000 ms in all and a focus change after 300,
        // the next wait gets 700. Focus that moves between our own windows thus can't prolong the
        // whole.
        const auto left = within - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0)
            co_return false;
        // The result isn't needed: after a signal or a time-out, the loop looks at the focus and
        // the clock again.
        static_cast<void>(co_await SignalWait(qGuiApp, &QGuiApplication::focusWindowChanged, left));
    }
    // Also reached at once, without any wait, when no window of ours had the focus to begin with.
    co_return true;
}
