/*
 * Carries out the actions on one result that need a window, a menu or another application: saving,
 * sharing, previewing, opening in a gallery or a browser. Where an action needs a web result's
 * picture, the rest of it runs in a callback of Actions::withFull(), which is given the file. The
 * save dialog and the way a menu is shown sit behind replaceable functions, and the sharing menus
 * tell what they did through the shared model's notice.
 */
#include "views/look/ActionsUI.h"

#include "fetch/Actions.h"
#include "fetch/FileActions.h"
#include "fetch/FileError.h"
#include "model/SearchModel.h"
#include "platform/DesktopApps.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "views/look/BrowserLink.h"
#include "views/look/FileChooser.h"
#include "views/look/PlainText.h"
#include "views/look/QuickLookGallery.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>

const QString ActionsUI::kShareFileNotice = QStringLiteral(
    "This desktop has no sharing panel: the menu copies the picture, e-mails it or opens it in another application.");
const QString ActionsUI::kShareLinkNotice = QStringLiteral(
    "This desktop has no sharing panel: the menu copies the link, e-mails it or opens it in another application.");

namespace {

SearchModel &model()
{
    return SearchModel::shared();
}

std::optional<QString> askWhere(const QString &name, const QString &folder, const QString &filter)
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    FileChooser::prepare(dialog, folder);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

ActionsUI::SavePanel &savePanel()
{
    static ActionsUI::SavePanel value = &askWhere;
    return value;
}

// The desktop's viewer of the type, this program aside: its own entry takes a picture to search
// the web with, so a gallery opened there would be a search for the clicked picture.
std::optional<DesktopApps::App> galleryViewer(const QString &mime)
{
    // The name is held without its suffix, so "grid" is compared as "grid.desktop". When no name
    // is set, nothing counts as this program and the preferred viewer is taken as it is. With no
    // preferred viewer the others aren't tried either.
    const QString own = QGuiApplication::desktopFileName();
    const auto isOwn = [&own](const DesktopApps::App &app) { return !own.isEmpty() && app.id == own + QStringLiteral(".desktop"); };
    if (std::optional<DesktopApps::App> preferred = DesktopApps::preferred(mime); !preferred || !isOwn(*preferred))
        return preferred;
    for (const DesktopApps::App &app : DesktopApps::forType(mime)) {
        if (!isOwn(app))
            return app;
    }
    return std::nullopt;
}

void popUp(QMenu *menu)
{
    // popup() returns at once, so no caller is left to delete the menu: it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

ActionsUI::MenuShower &menuShower()
{
    static ActionsUI::MenuShower value = &popUp;
    return value;
}

// The window the sharing menu belongs to; none when the application has no active window.
QWidget *keyWindow()
{
    return QApplication::activeWindow();
}

void showShareMenu(QMenu *menu, const QString &notice)
{
    if (!menu)
        return;
    model().setNotice(notice);
    menuShower()(menu);
}

QString filterFor(const QString &suffix)
{
    // Only the ending is looked at, so the file "x.png" needn't exist. "png" gives the type's
    // description with "(*.png)" after it; an empty or unknown ending falls back to the general
    // list of pictures.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension);
    if (!type.isDefault() && !suffix.isEmpty())
        return type.comment() + QStringLiteral(" (*.") + suffix + u')';
    return QStringLiteral("Pictures (*.jpg *.jpeg *.png *.gif *.webp *.heic *.tif *.tiff *.bmp *.avif *.svg *.pdf)");
}

void addOpenWith(QMenu *menu, const QString &mime, const QList<QUrl> &items)
{
    const QList<DesktopApps::App> apps = DesktopApps::forType(mime);
    QMenu *openWith = menu->addMenu(QStringLiteral("Open With"));
    openWith->setEnabled(!apps.isEmpty());
    for (const DesktopApps::App &app : apps) {
        openWith->addAction(PlainText::menuItem(app.name), [app, items] {
            if (!DesktopApps::launch(app, items))
                model().setNotice(app.name + QStringLiteral(" couldn't be started."));
        });
    }
}

} // namespace

void ActionsUI::setSavePanel(SavePanel panel)
{
    // An empty function brings back the built-in dialog, so saveAs() can call the panel without a
    // check.
    savePanel() = panel ? std::move(panel) : SavePanel(&askWhere);
}

void ActionsUI::setMenuShower(MenuShower shower)
{
    menuShower() = shower ? std::move(shower) : MenuShower(&popUp);
}

void ActionsUI::saveAs(Hit *hit)
{
    if (!hit)
        return;
    // The name is read now and the callback holds only this text, so it doesn't depend on the
    // result still being there. The ending comes from the file that arrived: "cat" with a webp
    // file is offered as "cat.webp".
    const QString name = Actions::fileName(*hit);
    Actions::withFull(hit, QStringLiteral("Save As"), [name](const QUrl &file) {
        const QString suffix = QFileInfo(file.toLocalFile()).suffix();
        const std::optional<QString> target = savePanel()(name + u'.' + suffix, Paths::saved(), filterFor(suffix));
        if (!target)
            return;
        Actions::saveTo(file, *target);
    });
}

// The menu belongs to the parent, and without one none is made. The type of the first file alone
// chooses the applications under "Open With", yet they are given the whole list.
QMenu *ActionsUI::shareMenu(const QList<QUrl> &files, QWidget *parent)
{
    if (!parent || files.isEmpty())
        return nullptr;
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Copy"), [files] {
        // The file itself, as a file manager copies it, and its address as text.
        QApplication::clipboard()->setMimeData(FileActions::fileData(files));
        model().setNotice(QStringLiteral("Copied: ") + files.first().toLocalFile());
    });
    menu->addAction(QStringLiteral("E-mail"), [files] {
        const QString folder = Paths::sub(Paths::caches(), QStringLiteral("share"));
        if (!DesktopApps::mail(DesktopApps::mailable(files, folder)))
            model().setNotice(QStringLiteral("There's no e-mail program to send it with."));
    });
    addOpenWith(menu, QMimeDatabase().mimeTypeForFile(files.first().toLocalFile()).name(), files);
    return menu;
}

QMenu *ActionsUI::shareMenu(const QUrl &address, QWidget *parent)
{
    if (!parent || !address.isValid())
        return nullptr;
    auto *menu = new QMenu(parent);
    const QString text = address.toString(QUrl::FullyEncoded);
    menu->addAction(QStringLiteral("Copy Link"), [text] {
        QApplication::clipboard()->setText(text);
        model().setNotice(QStringLiteral("Copied the link: ") + text);
    });
    menu->addAction(QStringLiteral("E-mail"), [text] {
        if (!DesktopApps::mail({}, QString(), DesktopApps::mailableLink(text)))
            model().setNotice(QStringLiteral("There's no e-mail program to send it with."));
    });
    // Applications that open links are registered under a type made from the scheme, such as
    // x-scheme-handler/https. Any other address gets the menu without "Open With".
    if (Actions::webAddress(text))
        addOpenWith(menu, QStringLiteral("x-scheme-handler/") + address.scheme().toLower(), {address});
    return menu;
}

void ActionsUI::share(Hit *hit)
{
    if (!hit || Actions::toldGone(*hit, QStringLiteral("Share")))
        return;
    if (Actions::isLocal(*hit) && hit->local().isLocalFile()) {
        showShareMenu(shareMenu({hit->local()}, keyWindow()), kShareFileNotice);
        return;
    }
    const QString name = Actions::fileName(*hit);
    Actions::withFull(hit, QStringLiteral("Share"), [name](const QUrl &file) {
        // Asked for only now, as the active window may have changed while the file was on its way.
        // Without one, nothing is copied.
        QWidget *window = keyWindow();
        if (!window)
            return;
        const QString folder = Paths::sub(Paths::caches(), QStringLiteral("share"));
        const QString copy = QDir(folder).filePath(name + u'.' + QFileInfo(file.toLocalFile()).suffix());
        // QFile::copy() doesn't overwrite, so a copy left by an earlier share under the same name
        // has to go first. A copy that fails throws before any menu is shown.
        QFile::remove(copy);
        QFile source(file.toLocalFile());
        if (!source.copy(copy))
            throw FileError(source.errorString());
        showShareMenu(shareMenu({QUrl::fromLocalFile(copy)}, window), kShareFileNotice);
    });
}

void ActionsUI::shareLink(Hit *hit)
{
    if (!hit)
        return;
    // The page is shared when there is one, else the picture's address. Strict parsing makes a
    // malformed one invalid; a relative one, such as "a/cat.jpg", is valid but has no scheme and
    // stops here too.
    const QUrl address(hit->page.isEmpty() ? hit->full : hit->page, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return;
    showShareMenu(shareMenu(address, keyWindow()), kShareLinkNotice);
}

void ActionsUI::quickLook(Hit *hit)
{
    if (!hit)
        return;
    if (Actions::isLocal(*hit)) {
        QuickLookGallery::shared().preview(model(), *hit);
        return;
    }
    Actions::withFull(hit, QStringLiteral("Preview"), [](const QUrl &file) { QuickLookGallery::shared().toggle({file}, 0); });
}

QList<QUrl> ActionsUI::rotated(const QList<QUrl> &files, int at)
{
    if (files.isEmpty())
        return {};
    // The list starts at the clicked file and wraps round: A B C D at 2 becomes C D A B. The
    // position is held inside the list, so 9 counts as 3 and -1 as 0; an empty list has to be
    // dealt with before, since its upper bound would be -1. Cutting after the turn keeps the
    // clicked file in.
    const qsizetype start = std::clamp<qsizetype>(at, 0, files.size() - 1);
    QList<QUrl> list = files.mid(start) + files.mid(0, start);
    if (list.size() > kGalleryLimit)
        list.resize(kGalleryLimit);
    return list;
}

void ActionsUI::openGallery(Hit *hit)
{
    if (!hit || Actions::toldGone(*hit, QStringLiteral("Open in Gallery")))
        return;
    const QuickLookGallery::Gallery gallery = QuickLookGallery::gallery(model(), *hit);
    if (gallery.urls.isEmpty())
        return;
    const QList<QUrl> files = rotated(gallery.urls, gallery.index);
    const QString mime = QMimeDatabase().mimeTypeForFile(files.first().toLocalFile()).name();
    const std::optional<DesktopApps::App> viewer = galleryViewer(mime);
    // A viewer of one file at a time would be started once for every file of the list, up to
    // 400 windows for one click: it gets the clicked picture alone.
    const bool takesList = viewer && DesktopApps::takesMany(*viewer);
    if (!viewer || !DesktopApps::launch(*viewer, takesList ? files : files.mid(0, 1))) {
        // With no viewer, or one that didn't start, the desktop opens the clicked picture.
        Actions::open(files.first());
        return;
    }
    // files has been cut already, so the full count is compared. The number in the text is written
    // out and has to change with kGalleryLimit.
    if (takesList && gallery.urls.size() > kGalleryLimit)
        model().setNotice(viewer->name + QStringLiteral(" opened the first 400 of these pictures."));
}

void ActionsUI::openPage(Hit *hit)
{
    if (!hit)
        return;
    if (Actions::isLocal(*hit)) {
        Actions::openFile(hit);
        return;
    }
    // Without a usable web address nothing is opened.
    if (const std::optional<QUrl> url = Actions::webAddress(Actions::pageAddress(*hit)))
        BrowserLink::open(*url, false);
}
