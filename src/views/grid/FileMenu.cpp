/*
 * Fills a menu with the file commands for a clicked result. targets() first settles which results
 * the commands act on, and fill() wraps them in a Held that the items' closures copy, so a command
 * chosen later works on the results that are still alive then. Items about a single result, such
 * as View and Copy Image, hold the clicked one instead. The work itself is passed on to the
 * actions or the model. Without a clicked result the items that still appear are disabled.
 */
#include "views/grid/FileMenu.h"

#include "fetch/Actions.h"
#include "fetch/FileActions.h"
#include "fetch/FileOps.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Keys.h"
#include "views/look/ActionsUI.h"
#include "views/look/AppIcon.h"
#include "views/look/Brand.h"
#include "views/look/PlainText.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSet>

#include <algorithm>

const QString FileMenu::kNoInsertTargets = QStringLiteral("No Impress, Writer, GIMP, Inkscape... on this computer");

void FileMenu::showTrashKeys(QAction *item)
{
    // The first key is the primary one, the one a menu shows beside the item's text, so the order
    // matters.
    item->setShortcuts({QKeySequence(Keys::trashHere), QKeySequence(Keys::trash)});
    // A widget's own shortcut, and a menu item's never has the focus: the keys stay the monitors'.
    item->setShortcutContext(Qt::WidgetShortcut);
}

QList<Hit *> FileMenu::targets(const SearchModel &model, Hit *hit)
{
    // An empty list here is what keeps the local-only items out of a menu opened on no result.
    if (!hit)
        return {};
    // A click outside the picks leaves them alone: with A and B picked, a click on C gives only C,
    // while a click on A gives both.
    if (model.picked().size() >= 2 && model.picked().contains(hit->id()))
        return model.pickedHits();
    return {hit};
}

void FileMenu::fill(QMenu *menu, SearchModel &model, Hit *hit)
{
    const QList<Hit *> list = targets(model, hit);
    // Each closure below copies this, so the items don't depend on this call's locals once it
    // returns.
    const Held held(list);
    const QPointer<Hit> clicked(hit);
    // all_of holds for an empty list, so without the first test a menu on no result would count as
    // local and get the path, move and trash items.
    const bool allLocal = !list.isEmpty() && std::all_of(list.cbegin(), list.cend(), [](const Hit *each) { return Actions::isLocal(*each); });
    // The closures keep this plain pointer, so the model must outlive the menu's items.
    SearchModel *m = &model;
    // A null `into` means the top-level menu; a submenu is passed for its own items.
    const auto item = [menu, hit](QMenu *into, const QString &text, std::function<void()> run) {
        QAction *action = (into ? into : menu)->addAction(text, std::move(run));
        action->setEnabled(hit != nullptr);
        return action;
    };

    if (list.size() >= 2)
        menu->addAction(QStringLiteral("%1 picked").arg(list.size()))->setEnabled(false);
    item(nullptr, QStringLiteral("View"), [m, clicked] {
        // The result can go between the menu's opening and the choice, so it is tested again when
        // the item runs.
        if (!clicked)
            return;
        if (Actions::isLocal(*clicked))
            ActionsUI::quickLook(clicked);
        else
            m->view(clicked);
    });
    item(nullptr, QStringLiteral("Edit…"), [held] { FileActions::edit(held.alive()); });
    item(nullptr, QStringLiteral("Find Similar Photos"), [m, clicked] {
        if (clicked)
            m->search(clicked, QStringLiteral("local"));
    });
    item(nullptr, QStringLiteral("Open in Default App"), [held, clicked] {
        FileActions::openInDefaultApp(held.alive(), clicked.data());
    });
    menu->addSeparator();

    QMenu *openWith = menu->addMenu(QStringLiteral("Open With"));
    // The clicked result alone decides which applications are listed, though the chosen one opens
    // all the targets.
    if (hit) {
        for (const DesktopApps::App &app : FileActions::apps(*hit))
            item(openWith, PlainText::menuItem(app.name), [app, held] { FileActions::openWith(app, held.alive()); })->setIcon(AppIcon::of(app));
    }
    openWith->addSeparator();
    item(openWith, QStringLiteral("Other…"), [held] { FileActions::openWithOther(held.alive()); });

    QMenu *insert = menu->addMenu(QStringLiteral("Insert Into"));
    const QList<FileActions::InsertTarget> &targets = FileActions::insertTargets();
    // A disabled line stands in for the list, so the submenu says why it has nothing to offer.
    if (targets.isEmpty())
        insert->addAction(kNoInsertTargets)->setEnabled(false);
    for (const FileActions::InsertTarget &target : targets)
        item(insert, PlainText::menuItem(target.name), [target, held] { FileActions::insert(target, held.alive()); })->setIcon(AppIcon::of(target.app));

    QMenu *email = menu->addMenu(QStringLiteral("Email"));
    item(email, QStringLiteral("Mail"), [held] { FileActions::email(held.alive()); });

    QMenu *share = menu->addMenu(QStringLiteral("Share"));
    if (hit) {
        for (const FileActions::ServiceItem &service : FileActions::services(*hit))
            item(share, PlainText::menuItem(service.title), [service, held] { FileActions::share(service.service, held.alive()); });
    }
    menu->addSeparator();

    item(nullptr, QStringLiteral("Copy Image"), [clicked] { Actions::copy(clicked); });
    item(nullptr, QStringLiteral("Copy File"), [held] { FileActions::copyFiles(held.alive()); });
    if (allLocal)
        item(nullptr, QStringLiteral("Copy Path"), [held] { FileActions::copyPaths(held.alive()); });
    // Which way to reveal is settled when the menu is filled: one result from elsewhere among the
    // targets makes it the clicked result alone.
    item(nullptr, QStringLiteral("Show in Folder"), [held, clicked, allLocal] {
        if (allLocal)
            FileOps::reveal(held.alive());
        else
            Actions::reveal(clicked);
    });
    item(nullptr, QStringLiteral("Export…"), [held] { FileActions::exportFiles(held.alive()); });
    if (allLocal) {
        menu->addSeparator();
        item(nullptr, QStringLiteral("Move To…"), [held] { FileOps::move(held.alive(), false); });
        QAction *trash = item(nullptr, QStringLiteral("Move to Trash"), [held] { FileOps::trash(held.alive()); });
        // The keys trash the picked files: named here only when those are what the item trashes.
        const QList<Hit *> picked = FileOps::localFiles(model.pickedHits());
        // Compared as sets, since the two lists may differ in order. With A and B picked and C
        // clicked, the item trashes C but the keys would trash A and B, so no keys are shown.
        if (!list.isEmpty() && QSet<Hit *>(list.cbegin(), list.cend()) == QSet<Hit *>(picked.cbegin(), picked.cend()))
            showTrashKeys(trash);
    }
    for (QMenu *sub : {openWith, insert, email, share})
        Brand::dressMenu(sub);
}
