#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

#include "local/LocalLibrary.h"

class Hit;

// The operations on several results at once (the picks, the picked files on ⌘⌫, one reel):
// moving, copying and trashing the files of this machine behind them, putting trashed files
// back, saving full pictures into a folder, revealing, copying links and bookmarking. Each
// tells its outcome in one notice, keeps the shown results and the local index in step with
// the files, and offers one undo where files moved, were copied or trashed. No operation
// stops at a failing file: the rest go on and the first failure is named. Main thread.
class FileOps final
{
public:
    FileOps() = delete;

    static constexpr const char *kLastMoveFolder = "lastMoveFolder";
    static constexpr const char *kLastSaveFolder = "lastSaveFolder";
    static constexpr const char *kTrashNoAsk = "trashNoAsk";

    // What the operations change of the shown results; the search model serves it.
    struct Results {
        std::function<void(const QSet<int> &ids)> forget;
        // The file at `from` moved to `to`; `hit` is the result it was moved from, if it is still held.
        std::function<void(Hit *hit, const QUrl &from, const QUrl &to)> relocated;
        std::function<void()> rebuild;
        std::function<void(const QString &label, std::function<void()> undo)> offerUndo;
        // After a Trash: picking ends when nothing is left picked.
        std::function<void()> picksGone;
        // After put back, at once: the results the files (old path, path now) had stand again
        // where they stood; false when some of them had none among the shown results.
        std::function<bool(const QList<std::pair<QString, QString>> &files)> cameBack;
        // After put back, unless every file's result came back so: a search of this machine
        // runs again, so the files show again.
        std::function<void()> showAgain;
    };
    static void setResults(Results results);
    // The index that follows the files; the shared one unless a test gives its own.
    static void setLibrary(LocalLibrary *library);

    // A place before and after one trashing.
    struct Trashed {
        QString from;
        QString to;
    };

    // Moves (or copies) the local files among the results into `to`; none asks for a folder.
    static void move(const QList<Hit *> &hits, bool copy, const std::optional<QString> &to = std::nullopt);
    // Moves the local files to the Trash, after the confirmation unless the user declined it.
    static void trash(const QList<Hit *> &hits);
    // Asks for a folder and saves every result's full picture into it.
    static void save(const QList<Hit *> &hits);
    // The results' local files, selected in the file manager; those that went are named in
    // the notice instead.
    static void reveal(const QList<Hit *> &hits);
    // The page addresses (the full address where there is none) onto the clipboard.
    static void copyLinks(const QList<Hit *> &hits);
    static void bookmark(const QList<Hit *> &hits);
    // Removes the bookmarks and drops all the results from the shown ones.
    static void unbookmark(const QList<Hit *> &hits);

    // The results that are files of this machine with a known file.
    [[nodiscard]] static QList<Hit *> localFiles(const QList<Hit *> &hits);
    // "1 picture", else "<n> pictures".
    [[nodiscard]] static QString countPhrase(qsizetype n);
    // The informative text of the Trash's question, with the known size in front.
    [[nodiscard]] static QString trashInformative(const QList<Hit *> &files);
    // Index rows with the paths in `renamed` (old → new) rewritten, as put back leaves them.
    [[nodiscard]] static LocalLibrary::Rows retargeted(LocalLibrary::Rows rows, const QHash<QString, QString> &renamed);

private:
    struct Moved {
        QString from;
        QString to;
        QPointer<Hit> hit;
    };
    static void undoMove(const QList<Moved> &moved);
    static void undoCopy(const QStringList &copies);
    static void putBack(const QList<Trashed> &trashed, const LocalLibrary::Rows &rows);
    static QCoro::Task<> followMoves(QList<std::pair<QString, QString>> pairs);
    static QCoro::Task<> forgetThenOffer(QList<Trashed> trashed, QStringList failures);
    static QCoro::Task<> putBackRows(LocalLibrary::Rows rows, QString notice, bool searchAgain);
    static QCoro::Task<> saveInto(QList<QPointer<Hit>> hits, QString folder);
};
