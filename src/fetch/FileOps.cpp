/*
 * Carries out the user's actions on picked results: the results are narrowed to local files where
 * the disk is changed, the work goes file by file, successes and failures are gathered, and one
 * notice or undo offer closes it. Undo closures hold copies of the gathered paths, so they work
 * without the original picks. What the window shows is changed through the callbacks in results(),
 * before the index catches up in coroutines that the callers start without waiting for. A
 * destination is reserved through Actions before a file goes there and released if that fails.
 */
#include "fetch/FileOps.h"

#include "fetch/Actions.h"
#include "fetch/Downloads.h"
#include "fetch/FilePanels.h"
#include "platform/FileMoves.h"
#include "platform/FolderReveal.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "runtime/Hit.h"
#include "runtime/Keys.h"
#include "runtime/Log.h"
#include "runtime/Notices.h"
#include "runtime/Settings.h"
#include "runtime/Sizes.h"
#include "saved/Bookmarks.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <exception>

namespace {

// Built empty on first use, so callers check a callback before calling it.
FileOps::Results &results()
{
    static FileOps::Results value;
    return value;
}

// Returns the pointer by reference so that setLibrary() can assign through it; while it is null,
// index() falls back to the shared library.
LocalLibrary *&library()
{
    static LocalLibrary *value = nullptr;
    return value;
}

LocalLibrary &index()
{
    return library() ? *library() : LocalLibrary::shared();
}

void notice(const QString &text)
{
    Notices::shared().setNotice(text);
}

// With no undo handler set, the label still appears as a plain notice and the undo is dropped.
void offer(const QString &label, std::function<void()> undo)
{
    if (results().offerUndo)
        results().offerUndo(label, std::move(undo));
    else
        notice(label);
}

void rebuild()
{
    if (results().rebuild)
        results().rebuild();
}

// The shown results follow the file by its path as well, so the move back of a result that a
// search run again since has let go still reaches what the window shows of the file.
void relocated(Hit *hit, const QString &from, const QString &to)
{
    if (results().relocated)
        results().relocated(hit, QUrl::fromLocalFile(from), QUrl::fromLocalFile(to));
}

QString failureEntry(const QString &path, const QString &reason)
{
    return QFileInfo(path).fileName() + QStringLiteral(": ") + reason;
}

// "." without failures, else "; <n> couldn't be (<first failure>)."
QString tail(const QStringList &failures)
{
    if (failures.isEmpty())
        return QStringLiteral(".");
    return QStringLiteral("; %1 couldn't be (%2).").arg(failures.size()).arg(failures.first());
}

QString firstThree(const QStringList &failures)
{
    return failures.mid(0, 3).join(QStringLiteral("; "));
}

// The type check matters because toBool() alone would take a stored string such as "later" for
// true. Anything but a real true counts as no, which for kTrashNoAsk means the question is asked.
bool yes(const char *key)
{
    const QVariant value = Settings::value(QString::fromLatin1(key));
    return Settings::isBool(value) && value.toBool();
}

// Makes folders comparable as text: "/a/b/../c/" becomes "/a/c". Symbolic links aren't resolved,
// so two routes to one folder still differ. Dropping the trailing slash also lets
// QFileInfo::fileName() give the folder's name instead of an empty string.
QString standard(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

// Replaces the whole set: a callback left empty in the new value is no longer called.
void FileOps::setResults(Results value)
{
    results() = std::move(value);
}

void FileOps::setLibrary(LocalLibrary *value)
{
    library() = value;
}

QList<Hit *> FileOps::localFiles(const QList<Hit *> &hits)
{
    QList<Hit *> files;
    for (Hit *hit : hits) {
        if (hit && Actions::isLocal(*hit) && hit->local().isLocalFile())
            files << hit;
    }
    return files;
}

QString FileOps::countPhrase(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 picture") : QStringLiteral("%1 pictures").arg(n);
}

QString FileOps::trashInformative(const QList<Hit *> &files)
{
    // A negative size counts as 0, so it can't lower the sum; when nothing adds up to at least one
    // byte, the size is left out of the text.
    qint64 bytes = 0;
    for (const Hit *hit : files)
        bytes += std::max<qint64>(hit->bytes(), 0);
    const QString text = (files.size() == 1 ? QStringLiteral("Undo (%1) or the file manager's Restore brings it back; it's only "
                                                              "deleted when you empty the Trash.")
                                             : QStringLiteral("Undo (%1) or the file manager's Restore brings them back; they're "
                                                              "only deleted when you empty the Trash."))
                             .arg(Keys::text(Keys::undo));
    return bytes >= 1 ? Sizes::mb(bytes) + QStringLiteral(". ") + text : text;
}

// ---- Move and copy.

void FileOps::move(const QList<Hit *> &hits, bool copy, const std::optional<QString> &to)
{
    const QList<Hit *> files = localFiles(hits);
    if (files.isEmpty())
        return;
    QString folder;
    // A folder given by the caller skips the panel and leaves the remembered folder as it was.
    if (to) {
        folder = *to;
    } else {
        const QString verb = copy ? QStringLiteral("Copy") : QStringLiteral("Move");
        const QString message = files.size() == 1 ? verb + QStringLiteral(" “") + files.first()->title + QStringLiteral("” to:")
                                                  : verb + u' ' + countPhrase(files.size()) + QStringLiteral(" to:");
        const std::optional<QString> chosen = FilePanels::current().folder(
            {verb + QStringLiteral(" Here"), message, Settings::value(QString::fromLatin1(kLastMoveFolder)).toString()});
        // Cancelling returns before any file or setting is touched.
        if (!chosen || chosen->isEmpty())
            return;
        folder = *chosen;
        Settings::setValue(QString::fromLatin1(kLastMoveFolder), folder);
    }
    const QString target = standard(folder);

    QList<Moved> done;
    QStringList failures;
    for (Hit *hit : files) {
        const QString source = hit->local().toLocalFile();
        // A file already in the target folder is left out of a move, as neither done nor failed;
        // going on would reserve a place beside itself and rename it. A copy into its own folder
        // goes ahead.
        if (!copy && standard(QFileInfo(source).absolutePath()) == target)
            continue;
        // The reserved path can differ from the one asked for, so from here on only `destination`
        // tells where the file goes.
        const QString destination =
            Actions::reserve(QUrl::fromLocalFile(QDir(target).filePath(QFileInfo(source).fileName()))).toLocalFile();
        QString error;
        const bool ok = copy ? FileMoves::copyOnto(source, destination, &error) : FileMoves::moveOnto(source, destination, &error);
        if (ok) {
            done << Moved{source, destination, hit};
        } else {
            // The place was reserved but not filled, so it is given up again.
            Actions::release(destination);
            failures << failureEntry(source, error);
        }
    }

    QString line = QStringLiteral("%1: %2 to %3").arg(copy ? QStringLiteral("copy") : QStringLiteral("move")).arg(done.size()).arg(target);
    if (!failures.isEmpty())
        line += QStringLiteral(", %1 failed: %2").arg(failures.size()).arg(firstThree(failures));
    Log::write(line);

    const QString name = QFileInfo(target).fileName();
    if (copy) {
        QStringList copies;
        for (const Moved &each : std::as_const(done))
            copies << each.to;
        // The list is captured by value, since the undo can run long after this call has returned.
        offer(QStringLiteral("Copied ") + countPhrase(done.size()) + QStringLiteral(" to ") + name + tail(failures),
              [copies] { undoCopy(copies); });
        // Copies inside indexed folders belong in the index.
        index().update();
        return;
    }

    QList<std::pair<QString, QString>> pairs;
    for (const Moved &each : std::as_const(done)) {
        // The shown results are told of their new paths first, then rebuilt, and only then do
        // bookmarks and index follow; rebuilding earlier would show the old places.
        relocated(each.hit, each.from, each.to);
        pairs << std::pair{each.from, each.to};
    }
    rebuild();
    followMoves(pairs);
    if (!done.isEmpty()) {
        // With two files moved to "/home/me/Trips" and one refused, this reads "Moved 2 pictures
        // to Trips; 1 couldn't be (a.png: " and the reason, then ").".
        offer(QStringLiteral("Moved ") + countPhrase(done.size()) + QStringLiteral(" to ") + name + tail(failures),
              [done] { undoMove(done); });
    } else if (failures.isEmpty()) {
        // Nothing done and nothing failed can only mean that the same-folder check skipped all the
        // files.
        notice(QStringLiteral("Nothing was moved (they're already there)."));
    } else {
        notice(QStringLiteral("Nothing was moved: ") + failures.first());
    }
}

// Every move of files made here, and every move back, ends here, after the results followed
// their files: the bookmarks of the moved files follow them at once, so that the stars are
// looked up at the new places, and the index in its own time.
QCoro::Task<> FileOps::followMoves(QList<std::pair<QString, QString>> pairs)
{
    if (pairs.isEmpty())
        co_return;
    // Bookmarks come first because the next line moves `pairs` away. Nothing before that line
    // suspends, so a caller that doesn't wait still has its bookmarks changed when the call
    // returns.
    Bookmarks::shared().moved(pairs);
    co_await index().moved(std::move(pairs));
}

// Works from the paths recorded by move(), not from the results, which may have been deleted
// since: `hit` is then null and the paths alone identify the file. The old name may have been
// taken meanwhile, so a place is reserved again and the file can come back under another name.
void FileOps::undoMove(const QList<Moved> &moved)
{
    QList<std::pair<QString, QString>> kept;
    for (const Moved &each : moved) {
        // The old folder isn't made again: a move back into a folder that went fails.
        const QString back = Actions::reserve(QUrl::fromLocalFile(each.from)).toLocalFile();
        if (!FileMoves::moveOnto(each.to, back)) {
            Actions::release(back);
            continue;
        }
        // The pair runs the other way round from the one in move(): from the place moved to, back
        // to where the file now stands.
        kept << std::pair{each.to, back};
        relocated(each.hit, each.to, back);
    }
    rebuild();
    followMoves(kept);
    notice(QStringLiteral("Moved ") + countPhrase(kept.size()) + QStringLiteral(" back."));
}

// Copies go to the Trash instead of being deleted, so this undo can itself be reversed from there.
// Only those that got there are counted.
void FileOps::undoCopy(const QStringList &copies)
{
    int gone = 0;
    for (const QString &copy : copies) {
        if (Trash::moveToTrash(copy))
            ++gone;
    }
    notice(gone == 1 ? QStringLiteral("The copy is in the Trash.") : QStringLiteral("The %1 copies are in the Trash.").arg(gone));
}

// ---- The Trash and put back.

void FileOps::trash(const QList<Hit *> &hits)
{
    const QList<Hit *> files = localFiles(hits);
    if (files.isEmpty())
        return;
    // The question comes before any file is touched, and a stored "don't ask" skips it.
    if (!yes(kTrashNoAsk)) {
        const QString message = files.size() == 1
                                    ? QStringLiteral("Move “") + files.first()->title + QStringLiteral("” to the Trash?")
                                    : QStringLiteral("Move these %1 pictures to the Trash?").arg(files.size());
        const std::optional<FilePanels::Confirmed> answer = FilePanels::current().confirmTrash(message, trashInformative(files));
        if (!answer)
            return;
        // Reached only after a yes, so ticking the box and then cancelling doesn't turn the
        // question off.
        if (answer->dontAsk)
            Settings::setValue(QString::fromLatin1(kTrashNoAsk), true);
    }

    QList<Trashed> trashed;
    QSet<int> gone;
    QStringList failures;
    for (Hit *hit : files) {
        const QString path = hit->local().toLocalFile();
        QString error;
        // The returned place is kept with the old path, because putBack() needs it to find the
        // file in the Trash.
        if (const std::optional<QString> place = Trash::moveToTrash(path, &error)) {
            trashed << Trashed{path, *place};
            gone.insert(hit->id());
        } else {
            failures << failureEntry(path, error);
        }
    }
    QString line = QStringLiteral("trash: %1 moved to the Trash").arg(trashed.size());
    if (!failures.isEmpty())
        line += QStringLiteral(", %1 couldn't be: %2").arg(failures.size()).arg(firstThree(failures));
    Log::write(line);

    // Only results whose file really went are dropped; a file that failed keeps its result. This
    // happens at once, without waiting for the index.
    if (results().forget)
        results().forget(gone);
    if (results().picksGone)
        results().picksGone();
    forgetThenOffer(trashed, failures);
}

// Takes the trashed files' rows out of the index and keeps them in the undo closure, so that
// putBack() can restore them. The undo is therefore offered only after the index has answered. The
// parameters are by value because the coroutine outlives the call in trash(), whose lists are gone
// by then.
QCoro::Task<> FileOps::forgetThenOffer(QList<Trashed> trashed, QStringList failures)
{
    QStringList paths;
    for (const Trashed &each : std::as_const(trashed))
        paths << each.from;
    LocalLibrary::Rows rows;
    if (!paths.isEmpty())
        rows = co_await index().forget(paths);
    if (trashed.isEmpty()) {
        // trash() returns early without files, so an empty `trashed` means that they all failed
        // and the first reason is there to show.
        notice(QStringLiteral("Nothing was moved to the Trash: ") + failures.value(0));
        co_return;
    }
    offer(QStringLiteral("Moved ") + countPhrase(trashed.size()) + QStringLiteral(" to the Trash") + tail(failures),
          [trashed, rows] { putBack(trashed, rows); });
}

// The first column holds the path and the second the file name, composed (NFC) and in lower case.
// If "/p/Été.JPG" came back as "/p/Été 2.JPG", the row gets that path and "été 2.jpg". Both must
// change together, or the row would carry the new path with the old name.
LocalLibrary::Rows FileOps::retargeted(LocalLibrary::Rows rows, const QHash<QString, QString> &renamed)
{
    for (Sqlite::Args &row : rows) {
        // Both columns are written below, so a shorter row is passed through as it is.
        if (row.size() < 2)
            continue;
        const std::optional<QString> path = row.at(0).text();
        if (!path || !renamed.contains(*path))
            continue;
        const QString now = renamed.value(*path);
        row[0] = now;
        row[1] = QFileInfo(now).fileName().normalized(QString::NormalizationForm_C).toLower();
    }
    return rows;
}

// Brings the files back one by one, then bookmarks, shown results and index rows follow in that
// order. A file that fails is logged and skipped, and stays out of `back`, which the closing
// notice counts.
void FileOps::putBack(const QList<Trashed> &trashed, const LocalLibrary::Rows &rows)
{
    QHash<QString, QString> renamed;
    QList<std::pair<QString, QString>> back;
    for (const Trashed &each : trashed) {
        QString error;
        // Where the trash's record says it was, as another file manager would put it back.
        const QString from = Trash::origin(each.to).value_or(each.from);
        const QString folder = QFileInfo(from).absolutePath();
        // Unlike undoMove(), this makes the old folder again if it went in the meantime.
        if (!QDir().mkpath(folder)) {
            Log::write(QStringLiteral("put back ") + each.to + QStringLiteral(": the folder ") + folder
                       + QStringLiteral(" couldn't be made"));
            continue;
        }
        const QString way = Actions::reserve(QUrl::fromLocalFile(from)).toLocalFile();
        if (!Trash::putBack(each.to, way, &error)) {
            Actions::release(way);
            Log::write(QStringLiteral("put back ") + each.to + QStringLiteral(": ") + error);
            continue;
        }
        // The key is the path the file was trashed from, not the Trash's record of it, because the
        // index rows and the shown results know it by that path.
        back << std::pair{each.from, way};
        if (way != each.from)
            renamed.insert(each.from, way);
    }
    // A file put back under another name takes its bookmarks with it; one put back in its
    // place finds them where they were.
    QList<std::pair<QString, QString>> moves;
    for (auto each = renamed.cbegin(); each != renamed.cend(); ++each)
        moves << std::pair{each.key(), each.value()};
    Bookmarks::shared().moved(moves);
    // What the window shows follows at once, as it did when the files went.
    const bool shown = !results().cameBack || results().cameBack(back);
    const QString text = back.size() == trashed.size()
                             ? QStringLiteral("Put back ") + countPhrase(back.size()) + u'.'
                             : QStringLiteral("Put back %1 of %2 (the others aren't in the Trash any more).").arg(back.size()).arg(trashed.size());
    // The rows are rewritten before they go in, so the index gets the paths where the files now
    // stand. A new search is asked for only if cameBack() reported that some results didn't
    // return.
    putBackRows(retargeted(rows, renamed), text, !shown);
}

QCoro::Task<> FileOps::putBackRows(LocalLibrary::Rows rows, QString text, bool searchAgain)
{
    // The index is waited for before showAgain(), since a search run sooner could miss the rows
    // just being restored. The notice comes last, when both are done.
    if (!rows.isEmpty())
        co_await index().putBack(std::move(rows));
    if (searchAgain && results().showAgain)
        results().showAgain();
    notice(text);
}

// ---- Saving full pictures.

void FileOps::save(const QList<Hit *> &hits)
{
    if (hits.isEmpty())
        return;
    const QString message = hits.size() == 1 ? QStringLiteral("Save the full picture to:")
                                             : QStringLiteral("Save the full %1 pictures to:").arg(hits.size());
    const QVariant last = Settings::value(QString::fromLatin1(kLastSaveFolder));
    const QString start = last.toString().isEmpty() ? Paths::saved() : last.toString();
    const std::optional<QString> chosen = FilePanels::current().folder({QStringLiteral("Save Here"), message, start});
    if (!chosen || chosen->isEmpty())
        return;
    Settings::setValue(QString::fromLatin1(kLastSaveFolder), *chosen);
    // Downloads take time and a result may be deleted during them; a QPointer turns null then,
    // where a plain pointer would dangle.
    QList<QPointer<Hit>> list;
    for (Hit *hit : hits)
        list << QPointer<Hit>(hit);
    saveInto(list, *chosen);
}

// Saves one picture after another, waiting for each download before starting the next. A failure
// is counted and the loop goes on.
QCoro::Task<> FileOps::saveInto(QList<QPointer<Hit>> hits, QString folder)
{
    int saved = 0;
    int failed = 0;
    for (qsizetype i = 0; i < hits.size(); ++i) {
        Notices::shared().setPreparing(QStringLiteral("Saving %1 of %2…").arg(i + 1).arg(hits.size()));
        QUrl file;
        try {
            file = co_await Downloads::full(hits.at(i));
        } catch (const std::exception &) {
            // The exception ends here; let through, it would leave the remaining pictures unsaved
            // and the progress text standing.
            ++failed;
            continue;
        }
        // Looked at only after the wait, as the result may have gone during it. The downloaded
        // file's own base name then stands in for the result's.
        const QPointer<Hit> &hit = hits.at(i);
        const QString base = hit ? Actions::fileName(*hit) : QFileInfo(file.toLocalFile()).completeBaseName();
        // The ending comes from the file that was really downloaded. Without one the base name is
        // used alone, so no name ends in a stray dot.
        const QString suffix = QFileInfo(file.toLocalFile()).suffix();
        const QString target =
            Actions::reserve(QUrl::fromLocalFile(QDir(folder).filePath(suffix.isEmpty() ? base : base + u'.' + suffix))).toLocalFile();
        if (FileMoves::copyOnto(file.toLocalFile(), target)) {
            ++saved;
        } else {
            Actions::release(target);
            ++failed;
        }
    }
    // Clears the progress text before the outcome is told.
    Notices::shared().setPreparing(std::nullopt);
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    notice(failed == 0 ? QStringLiteral("Saved %1 to %2.").arg(saved).arg(name)
                       : QStringLiteral("Saved %1 to %2; %3 couldn't be downloaded.").arg(saved).arg(name).arg(failed));
}

// ---- Reveal, links and bookmarks.

void FileOps::reveal(const QList<Hit *> &hits)
{
    // A file that went is not handed to the file manager, which would show its folder without
    // it or nothing at all; it is named instead, and the others are shown.
    QList<QUrl> files;
    QStringList gone;
    for (const Hit *hit : hits) {
        if (!hit)
            continue;
        // A missing file is caught before the isLocalFile() test, which looks only at the address
        // and would let it through.
        if (const std::optional<QString> path = Actions::goneFile(*hit))
            gone << *path;
        else if (hit->local().isLocalFile())
            files << hit->local();
    }
    if (!gone.isEmpty())
        notice(Actions::goneNotice(QStringLiteral("Show in Folder"), gone));
    if (!files.isEmpty())
        FolderReveal::showItems(files);
}

void FileOps::copyLinks(const QList<Hit *> &hits)
{
    QStringList links;
    // One address per line, in the order of the results.
    for (const Hit *hit : hits)
        links << (hit->page.isEmpty() ? hit->full : hit->page);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(links.join(u'\n'));
    notice(hits.size() == 1 ? QStringLiteral("Copied the link.") : QStringLiteral("Copied %1 links.").arg(hits.size()));
}

void FileOps::bookmark(const QList<Hit *> &hits)
{
    Bookmarks &marks = Bookmarks::shared();
    int added = 0;
    for (const Hit *hit : hits) {
        // toggle() would take an existing bookmark away, so marked results are passed over and not
        // counted.
        if (marks.isMarked(*hit))
            continue;
        marks.toggle(*hit);
        ++added;
    }
    notice(added == 0 ? QStringLiteral("They're bookmarked already.")
                      : QStringLiteral("Bookmarked %1. The star button shows your bookmarks.").arg(added));
}

void FileOps::unbookmark(const QList<Hit *> &hits)
{
    Bookmarks &marks = Bookmarks::shared();
    int removed = 0;
    QSet<int> ids;
    for (const Hit *hit : hits) {
        // Noted before the check below, so a result without a bookmark leaves the window too, and
        // the number in the notice can be smaller than the number of results dropped.
        ids.insert(hit->id());
        if (!marks.isMarked(*hit))
            continue;
        marks.toggle(*hit);
        ++removed;
    }
    if (results().forget)
        results().forget(ids);
    notice(removed == 1 ? QStringLiteral("Removed 1 bookmark.") : QStringLiteral("Removed %1 bookmarks.").arg(removed));
}
