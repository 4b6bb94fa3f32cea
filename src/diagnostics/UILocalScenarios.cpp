#include "diagnostics/UITestDelegate.h"

#include "diagnostics/WindowChecks.h"
#include "fetch/FileActions.h"
#include "fetch/FileOps.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"

#include <QDir>
#include <QFileInfo>

// The scenarios on this machine's pictures. Each works the shared model, the library and the
// file operations as a user's clicks would, and never moves or trashes a file outside the
// test folder.

namespace {

using WindowChecks::list;

// The hits still alive, as the file operations take them.
QList<Hit *> alive(const QList<QPointer<Hit>> &hits)
{
    QList<Hit *> found;
    for (const QPointer<Hit> &hit : hits) {
        if (hit)
            found << hit.data();
    }
    return found;
}

// Each hit's local file now; "" for a hit without one.
QStringList currentPaths(const QList<QPointer<Hit>> &hits)
{
    QStringList paths;
    for (const QPointer<Hit> &hit : hits)
        paths << (hit && hit->local().isLocalFile() ? hit->local().toLocalFile() : QString());
    return paths;
}

QList<bool> existing(const QStringList &paths)
{
    QList<bool> there;
    for (const QString &path : paths)
        there << QFileInfo::exists(path);
    return there;
}

// The names in a folder, hidden ones too, by name; none when it can't be read.
QStringList names(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int countWhere(const QList<Hit *> &hits, bool local)
{
    return int(std::count_if(hits.cbegin(), hits.cend(),
                             [local](const Hit *hit) { return hit->full.startsWith(u"file://") == local; }));
}

} // namespace

QCoro::Task<> UITestDelegate::move(const QString &folder)
{
    SearchModel &model = SearchModel::shared();
    co_await indexStep(folder);
    print(QStringLiteral("indexed %1").arg(LocalLibrary::shared().count()));
    model.browseLocal();
    co_await later(3);
    shot(QStringLiteral("1-local"));

    const QList<Hit *> flat = model.flat();
    if (flat.size() < 2 || !testPictures(flat.mid(0, 2), folder)) {
        print(QStringLiteral("not two test pictures"));
        co_return;
    }
    // The results may be rebuilt under us; a hit that went is simply left out.
    const QList<QPointer<Hit>> two{flat.at(0), flat.at(1)};
    const QString movedHere = folder + QStringLiteral("/moved here");
    QDir().mkpath(movedHere);
    const QStringList old = currentPaths(two);

    FileOps::move(alive(two), false, movedHere);
    co_await later(1);
    print(QStringLiteral("after move: ") + list(currentPaths(two)) + QStringLiteral(" old there: ") + list(existing(old)));
    shot(QStringLiteral("2-moved"));
    model.undo();
    co_await later(1);
    print(QStringLiteral("after undo: ") + list(currentPaths(two)) + QStringLiteral(" back: ") + list(existing(old)));

    FileOps::move(alive(two), true, movedHere);
    co_await later(1);
    print(QStringLiteral("copied: ") + list(names(movedHere)));
    model.undo();
    co_await later(1);
    print(QStringLiteral("after undo of copy: ") + list(names(movedHere)));
}

QCoro::Task<> UITestDelegate::dupes(const QString &folder)
{
    SearchModel &model = SearchModel::shared();
    LocalLibrary &library = LocalLibrary::shared();
    co_await indexStep(folder);
    print(QStringLiteral("indexed %1").arg(library.count()));
    model.findDuplicatesOnMac();
    co_await busyWait();
    co_await later(2);

    shot(QStringLiteral("1-groups"));
    for (const ResultSection &section : model.sections()) {
        QStringList hits;
        for (const Hit *hit : section.hits)
            hits << (hit->keep ? QStringLiteral("*") : QString()) + hit->title;
        print(QStringLiteral("  ") + section.title + QStringLiteral(": ") + list(hits));
    }
    model.pickExtraCopies(nullptr);
    co_await later(1);

    shot(QStringLiteral("2-picked"));
    const QList<Hit *> picked = model.pickedHits();
    if (picked.isEmpty() || !testPictures(picked, folder)) {
        print(QStringLiteral("nothing (or not only test pictures) picked: stop"));
        co_return;
    }
    QStringList titles;
    for (const Hit *hit : picked)
        titles << hit->title;
    print(QStringLiteral("picked: ") + list(titles));
    // The trashed results leave the model and may be deleted with it: their files are noted now.
    const QStringList files = localFiles(picked);

    FileOps::trash(picked);
    co_await later(1.5);
    print(QStringLiteral("on disk after Move to Trash: ") + list(onDisk(files)) + QStringLiteral(", index %1").arg(library.count()));
    shot(QStringLiteral("3-trashed"));
    model.undo();
    co_await later(2);

    print(QStringLiteral("on disk after Undo: ") + list(onDisk(files)) + QStringLiteral(", index %1").arg(library.count()));
    co_await busyWait();
    co_await later(1);
    shot(QStringLiteral("4-undone"));
}

QCoro::Task<> UITestDelegate::videos(const QString &folder)
{
    SearchModel &model = SearchModel::shared();
    co_await indexStep(folder);
    model.setKind(QString());
    quietLocal();
    co_await report(QStringLiteral("All Photos, pictures and videos"));
    // Each kind change runs the kind's handler, which asks the local search again.
    model.setKind(QStringLiteral("videos"));
    co_await report(QStringLiteral("All Photos, Videos"));
    model.browseFolder(folder, true);
    co_await report(QStringLiteral("top folder with subfolders, Videos"));
    model.setKind(QString());
    co_await report(QStringLiteral("top folder with subfolders, both"));
    model.browseFolder(folder, false);
    co_await report(QStringLiteral("top folder only, both"));
    model.setKind(QStringLiteral("pictures"));
    model.browseLocal();
    co_await report(QStringLiteral("All Photos, Pictures"));
    model.setKind(QString());
}

QCoro::Task<> UITestDelegate::hometab(const QString &folder)
{
    SearchModel &model = SearchModel::shared();
    co_await indexStep(folder);
    quietLocal();
    co_await busyWait();
    model.showHome();
    co_await later(3);

    QList<Hit *> flat = model.flat();
    print(QStringLiteral("Home: tab %1, web results %2, this Mac's %3").arg(model.mode()).arg(countWhere(flat, false)).arg(countWhere(flat, true)));
    // As a click on the tab: the mode's handler switches the search.
    model.setMode(QStringLiteral("local"));
    co_await later(1);
    co_await busyWait();
    flat = model.flat();
    print(QStringLiteral("This Mac clicked: tab %1, local query %2, web results %3, this Mac's %4")
              .arg(model.mode(), WindowChecks::truth(model.query().local))
              .arg(countWhere(flat, false))
              .arg(countWhere(flat, true)));
}

QCoro::Task<> UITestDelegate::nvr(const QString &file)
{
    const QList<QUrl> files{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())};
    const QString app = QStringLiteral("NoSuchApp");
    const FileActions::Placed placed = co_await FileActions::placeWithNVR(app, files);
    print(QStringLiteral("NVR bridge: ok=") + WindowChecks::truth(placed.ok) + QStringLiteral(" said: ") + placed.said);
}
