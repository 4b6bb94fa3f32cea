/*
 * Decides what a right click on a result offers and ties each item to the results it acts on.
 * popUp makes the menu and hands it to fill, which branches to the picks or to the helper for the
 * clicked result's kind. The menu opens without waiting for a choice, so results can vanish while
 * it is up; the items added here hold guarded pointers or ask the model again when chosen. The
 * model itself is held by plain pointer and has to outlive the menu.
 */
#include "views/grid/HitMenu.h"

#include "fetch/Actions.h"
#include "fetch/FileOps.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "saved/Bookmarks.h"
#include "views/grid/FileMenu.h"
#include "views/look/ActionsUI.h"
#include "views/look/Brand.h"

#include <QMenu>
#include <QPointer>
#include <QSet>

#include <algorithm>

const QString HitMenu::kBookmark = QStringLiteral("Bookmark (Ctrl+D)");
const QString HitMenu::kRemoveBookmark = QStringLiteral("Remove Bookmark");

namespace {

// A video file of this machine gives false: it counts as a file, so its presence among the picks
// doesn't rule out the file menu.
bool isWebVideo(const Hit &hit)
{
    return !Actions::isLocal(hit) && hit.kind == HitKind::video;
}

// An item on one result that does nothing once the result has gone.
void onHit(QMenu *menu, const QString &text, Hit *hit, const std::function<void(Hit *)> &run)
{
    // The guard is tested at the click, not while the menu is filled. The item keeps its own copy
    // of `run`, since the caller's function object is gone by then.
    menu->addAction(text, [clicked = QPointer<Hit>(hit), run] {
        if (clicked)
            run(clicked);
    });
}

QSet<int> idsOf(const QList<Hit *> &hits)
{
    QSet<int> ids;
    for (const Hit *hit : hits)
        ids.insert(hit->id());
    return ids;
}

} // namespace

void HitMenu::fill(QMenu *menu, SearchModel &model, Hit *hit)
{
    if (!hit)
        return;
    // A single pick is treated like none. With results 3 and 7 picked, a click on 3 gives the menu
    // for both; a click on 9 gives the menu of 9 alone and leaves the picks as they are.
    if (model.picked().size() >= 2 && model.picked().contains(hit->id())) {
        fillPicks(menu, model, hit);
        return;
    }
    onHit(menu, Bookmarks::shared().isMarked(*hit) ? kRemoveBookmark : kBookmark, hit,
          [](Hit *each) { Bookmarks::shared().toggle(*each); });
    onHit(menu, QStringLiteral("Reels from Here"), hit, [m = &model](Hit *each) { m->openReels(each); });
    menu->addSeparator();
    // Place is tested before kind: a local video has to reach fillLocal, and the next test alone
    // would take it for a web video.
    if (Actions::isLocal(*hit))
        fillLocal(menu, model, hit);
    else if (hit->kind == HitKind::video)
        fillVideo(menu, model, hit);
    else
        fillPicture(menu, model, hit);
}

QMenu *HitMenu::popUp(SearchModel &model, Hit *hit, const QPoint &globalPos, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Brand::dressMenu(menu);
    fill(menu, model, hit);
    // A null hit adds nothing. A menu that was never shown never closes either, so
    // WA_DeleteOnClose wouldn't free it and it is deleted by hand.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    // popup returns at once and the menu deletes itself on closing, so the returned pointer is
    // good only while the menu is open.
    menu->popup(globalPos);
    return menu;
}

void HitMenu::fillPicks(QMenu *menu, SearchModel &model, Hit *hit)
{
    const QList<Hit *> picks = model.pickedHits();
    // One web video among the picks is enough to swap the file menu for items sorted by what each
    // pick allows.
    if (std::any_of(picks.cbegin(), picks.cend(), [](const Hit *each) { return isWebVideo(*each); })) {
        fillPickedItems(menu, model);
        return;
    }
    FileMenu::fill(menu, model, hit);
    menu->addSeparator();
    // These two read the picks again when chosen: the menu may have stayed open meanwhile.
    SearchModel *m = &model;
    menu->addAction(QStringLiteral("Bookmark"), [m] { FileOps::bookmark(m->pickedHits()); });
    menu->addAction(QStringLiteral("Remove from Results"), [m] { m->forget(idsOf(m->pickedHits())); });
}

void HitMenu::fillPickedItems(QMenu *menu, SearchModel &model)
{
    const QList<Hit *> all = model.pickedHits();
    QList<Hit *> files;
    QList<Hit *> pictures;
    // With a local file, a web picture and a web video picked, `files` gets the first and
    // `pictures` the second. The video joins neither, so only the items built on `allHeld` reach
    // it.
    for (Hit *each : all) {
        if (Actions::isLocal(*each))
            files << each;
        else if (each->kind != HitKind::video)
            pictures << each;
    }
    // The lists are settled here and alive() is asked at the click: picks changed while the menu
    // is open don't change what these items act on, unlike the last two items of fillPicks.
    const FileMenu::Held allHeld(all);
    const FileMenu::Held filesHeld(files);
    const FileMenu::Held picturesHeld(pictures);

    menu->addAction(QStringLiteral("%1 picked").arg(all.size()))->setEnabled(false);
    if (!files.isEmpty()) {
        menu->addAction(QStringLiteral("Move To…"), [filesHeld] { FileOps::move(filesHeld.alive(), false); });
        menu->addAction(QStringLiteral("Copy To…"), [filesHeld] { FileOps::move(filesHeld.alive(), true); });
        FileMenu::showTrashKeys(menu->addAction(QStringLiteral("Move to Trash"), [filesHeld] { FileOps::trash(filesHeld.alive()); }));
        menu->addAction(QStringLiteral("Show in Folder"), [filesHeld] { FileOps::reveal(filesHeld.alive()); });
    }
    if (!pictures.isEmpty())
        menu->addAction(QStringLiteral("Save To…"), [picturesHeld] { FileOps::save(picturesHeld.alive()); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Bookmark"), [allHeld] { FileOps::bookmark(allHeld.alive()); });
    if (!model.query().local)
        menu->addAction(QStringLiteral("Copy Links"), [allHeld] { FileOps::copyLinks(allHeld.alive()); });
    menu->addAction(QStringLiteral("Remove from Results"), [allHeld, m = &model] { m->forget(idsOf(allHeld.alive())); });
}

void HitMenu::fillLocal(QMenu *menu, SearchModel &model, Hit *hit)
{
    if (hit->kind == HitKind::video)
        onHit(menu, QStringLiteral("Play Here"), hit, [m = &model](Hit *each) { m->setInlinePlaying(each->id()); });
    FileMenu::fill(menu, model, hit);
    menu->addSeparator();
    onHit(menu, QStringLiteral("Search the Web with It"), hit, [m = &model](Hit *each) { m->searchWeb(each); });
}

void HitMenu::fillVideo(QMenu *menu, SearchModel &model, Hit *hit)
{
    SearchModel *m = &model;
    onHit(menu, QStringLiteral("Play Here"), hit, [m](Hit *each) { m->setInlinePlaying(each->id()); });
    onHit(menu, QStringLiteral("Open Big"), hit, [m](Hit *each) { m->view(each); });
    onHit(menu, QStringLiteral("Open the Page"), hit, &ActionsUI::openPage);
    onHit(menu, QStringLiteral("Open in Your Browser"), hit, &Actions::openInDefaultBrowser);
    onHit(menu, QStringLiteral("Copy Link"), hit, &Actions::copyLink);
    onHit(menu, QStringLiteral("Share…"), hit, &ActionsUI::shareLink);
    menu->addSeparator();
    onHit(menu, QStringLiteral("Search with Its Picture"), hit, [m](Hit *each) { m->search(each); });
}

void HitMenu::fillPicture(QMenu *menu, SearchModel &model, Hit *hit)
{
    SearchModel *m = &model;
    onHit(menu, QStringLiteral("Open the Page"), hit, &ActionsUI::openPage);
    onHit(menu, QStringLiteral("Open the Page in Your Browser"), hit, &Actions::openInDefaultBrowser);
    onHit(menu, QStringLiteral("Search with This Picture"), hit, [m](Hit *each) { m->search(each); });
    menu->addSeparator();
    FileMenu::fill(menu, model, hit);
    menu->addSeparator();
    onHit(menu, QStringLiteral("Save to Downloads"), hit, &Actions::saveToDownloads);
    onHit(menu, QStringLiteral("Save As…"), hit, &ActionsUI::saveAs);
    onHit(menu, QStringLiteral("Copy Page Link"), hit, &Actions::copyLink);
    onHit(menu, QStringLiteral("Copy Picture Link"), hit, &Actions::copyPictureLink);
}
