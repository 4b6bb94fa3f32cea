#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Hit;
class QMenu;
class QWidget;

// The actions on one result that need windows: the save panel, the sharing menu, the
// preview window, the built-in browser and opening the shown local files together. The
// desktop has no sharing picker, so sharing offers what the desktop does have: copying,
// an e-mail with the file attached (xdg-email) and the applications that open the file.
// Main thread; the rest of the actions are Actions'.
class ActionsUI final
{
public:
    ActionsUI() = delete;

    // At most this many files are opened at once by openGallery().
    static constexpr int kGalleryLimit = 400;
    // What the notice says when the sharing menu stands in for the sharing panel.
    static const QString kShareFileNotice;
    static const QString kShareLinkNotice;

    static void saveAs(Hit *hit);
    static void share(Hit *hit);
    static void shareLink(Hit *hit);
    static void quickLook(Hit *hit);
    // The shown local files in the default picture viewer other than this program, from this
    // result on, when it takes a list; a notice names it when more files were shown than it was
    // given. A viewer of one file at a time gets this result's file alone.
    static void openGallery(Hit *hit);
    // A local result's file with its application; any other result's page in a tab of the
    // frontmost browser window (http and https only).
    static void openPage(Hit *hit);

    // The sharing menu for files, or for an address; none without a window to show it in.
    // E-mail attaches files under names the mail programs' command lines can't misread.
    [[nodiscard]] static QMenu *shareMenu(const QList<QUrl> &files, QWidget *parent);
    [[nodiscard]] static QMenu *shareMenu(const QUrl &address, QWidget *parent);
    // The gallery's files from `at` on, then those before it, at most kGalleryLimit.
    [[nodiscard]] static QList<QUrl> rotated(const QList<QUrl> &files, int at);

    // The save panel: the suggested name, the starting folder and the name filter in; the
    // chosen path out, none when cancelled. Tests replace it.
    using SavePanel = std::function<std::optional<QString>(const QString &name, const QString &folder, const QString &filter)>;
    static void setSavePanel(SavePanel panel);
    // Where menus pop up: at the mouse by default; tests replace it to look at the menu.
    using MenuShower = std::function<void(QMenu *menu)>;
    static void setMenuShower(MenuShower shower);
};
