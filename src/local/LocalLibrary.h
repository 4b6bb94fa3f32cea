#pragma once

#include "local/Duplicates.h"
#include "local/Nuvarra.h"
#include "local/Sqlite.h"
#include "runtime/RawHit.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class LocalDB;
class Nuvarra;
class PhotoEngine;
struct ClipTable;
struct PrintTable;
struct Query;

// The one model of the local picture index: the chosen folders, the option to read text, the
// counts, the progress of the indexing run and the index database. Main thread only; SQL runs
// on the database's own queue.
class LocalLibrary final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalLibrary)
    Q_PROPERTY(QStringList folders READ folders WRITE setFolders NOTIFY foldersChanged)
    Q_PROPERTY(bool readText READ readText WRITE setReadText NOTIFY readTextChanged)
    Q_PROPERTY(qint64 count READ count NOTIFY countChanged)
    Q_PROPERTY(bool indexing READ indexing NOTIFY indexingChanged)
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(qint64 done READ done NOTIFY doneChanged)
    Q_PROPERTY(qint64 todo READ todo NOTIFY todoChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool rebuilding READ rebuilding NOTIFY rebuildingChanged)

public:
    // The library over the database file at `dbPath`; `shared()` uses the support folder's.
    explicit LocalLibrary(const QString &dbPath, QObject *parent = nullptr);
    ~LocalLibrary() override;

    static LocalLibrary &shared();
    // Closes the shared library's database, when it was made, once the event loop has ended:
    // its log goes back into the file. Nothing may use the library afterwards.
    static void closeShared();
    // defaultFolders(home) of the user's (or the test) home.
    [[nodiscard]] static QStringList defaultFolders();
    // Pictures, Desktop and Downloads of `home`, in this order, whether they exist or not.
    [[nodiscard]] static QStringList defaultFolders(const QString &home);
    // The text range [lo, hi) of the paths under a folder.
    [[nodiscard]] static std::pair<QString, QString> range(const QString &folder);
    // `folder` with "/" appended unless it ends in one.
    [[nodiscard]] static QString prefix(const QString &folder);

    [[nodiscard]] QStringList folders() const { return m_folders; }
    void setFolders(const QStringList &folders);
    [[nodiscard]] bool readText() const { return m_readText; }
    void setReadText(bool on);
    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] QMap<QString, qint64> perFolder() const { return m_perFolder; }
    [[nodiscard]] bool indexing() const { return m_indexing; }
    [[nodiscard]] QString phase() const { return m_phase; }
    [[nodiscard]] qint64 done() const { return m_done; }
    [[nodiscard]] qint64 todo() const { return m_todo; }
    [[nodiscard]] std::optional<QDateTime> lastUpdate() const { return m_lastUpdate; }
    [[nodiscard]] QString status() const;
    // The index file was found damaged and set aside: the index is read again from the
    // folders, until a run has gone through to its end.
    [[nodiscard]] bool rebuilding() const { return m_rebuilding; }
    [[nodiscard]] LocalDB &db() const { return *m_db; }
    [[nodiscard]] bool running() const { return m_job; }
    [[nodiscard]] qint64 clipGeneration() const { return m_clipGeneration; }
    // The stored CLIP vectors changed (the pass wrote some, the engine came or went): the
    // search by meaning reloads them.
    void advanceClipGeneration() { ++m_clipGeneration; }

    // Asks the running run to stop at its next check (the window's Stop button).
    void setStopRequested(bool on);
    [[nodiscard]] bool stopRequested() const { return m_stopRequested; }

    QCoro::Task<> refreshCounts();
    // Adds a folder, named by its canonical path when it exists, and starts a run; a folder
    // already listed changes nothing.
    void add(const QString &path);
    // The form a folder is kept in: the canonical path when it exists, else the path cleaned
    // of "." and ".." parts and of a final "/".
    [[nodiscard]] static QString standardFolder(const QString &path);
    void remove(const QString &path);
    void startOver();
    // Drops the rows no folder covers; answers how many went.
    QCoro::Task<qsizetype> sweepOrphans();
    // Starts an indexing run, or asks for one more when one runs.
    void update();

    // Rows of `pics` as the file operations keep them: 15 values in column order, no clip.
    using Rows = QList<Sqlite::Args>;
    // Takes the rows of trashed files out of the index and hands them over for an undo.
    QCoro::Task<Rows> forget(QStringList paths);
    // Writes forgotten rows back, every column as it was.
    QCoro::Task<> putBack(Rows rows);
    // Gives moved or renamed files (old path, new path) their new path, name and folder.
    QCoro::Task<> moved(QList<std::pair<QString, QString>> pairs);

    // The groups of copies among the indexed pictures, best copy first, as raw hits.
    QCoro::Task<QList<RawHit>> duplicates();
    // The 64-byte gradient hashes of files (path, index mtime), cached in the table fine.
    QCoro::Task<QHash<QString, QByteArray>> fineHashes(QList<std::pair<QString, double>> files);
    // What the same-picture rule compares, for indexed files.
    QCoro::Task<QHash<QString, Duplicates::Item>> fingerprints(QStringList paths);

    // The in-memory search tables of the search by a similar picture are dropped whenever
    // the rows change; their owner listens here.
    void clearTables();

    // The searches of the index (LocalSearch.cpp). Each begins and ends on the main thread,
    // never fails, and answers local results whose rank is their position in the list.
    // Duplicates, a folder, a similar picture or words: the first that the query asks for.
    QCoro::Task<QList<RawHit>> search(Query query);
    // The rows holding every word in their name, folder, labels or text, those with the words
    // in better places first, at most 3000; with no words the newest 3000 of the kind.
    QCoro::Task<QList<RawHit>> ownSearch(QStringList words, QString kind);
    // The folder's files, newest first, at most 5000; with `deep` its subfolders' too.
    QCoro::Task<QList<RawHit>> folderItems(QString folder, bool deep, QString kind);
    // The indexed pictures whose feature prints lie nearest the picture's, nearest first.
    QCoro::Task<QList<RawHit>> similar(QByteArray bytes);
    // The search by meaning of the text as typed, the word hits folded in; none when it can't
    // be made, as while the photo-search engine is not installed.
    QCoro::Task<std::optional<QList<RawHit>>> clipSearch(QString text, QString kind, QList<RawHit> own);
    // The typed text as the word list: composed, lower-cased, split at blanks and commas.
    [[nodiscard]] static QStringList words(const QString &text);
    // The companion application's answers as local results, ranked by their place.
    [[nodiscard]] static QList<RawHit> hits(const QList<Nuvarra::Found> &found);
    // The companion's answers, then the word hits it didn't name, ranked by place, at most 3000.
    [[nodiscard]] static QList<RawHit> merged(const QList<Nuvarra::Found> &answered, const QList<RawHit> &own);

    // The photo-search engine whose encoders the search by meaning uses (the shared one unless
    // set) and the companion application asked where our own search can't answer (the shared
    // bridge unless set). Both must outlive the library or be set back first.
    void setPhotoEngine(PhotoEngine *engine) { m_engine = engine; }
    void setCompanion(Nuvarra *companion) { m_companion = companion; }

signals:
    void foldersChanged();
    void readTextChanged();
    void countChanged();
    void perFolderChanged();
    void indexingChanged();
    void phaseChanged();
    void doneChanged();
    void todoChanged();
    void lastUpdateChanged();
    void statusChanged();
    void rebuildingChanged();
    void tablesCleared();
    // A run started (its folders are taken at this moment).
    void runStarted();
    // The reading of a run has stored a batch in one transaction: `rows` rows (at most 64),
    // with the files it found unreadable since the batch before.
    void batchWritten(qsizetype rows);
    // The run itself has returned; the end of the run follows.
    void runReturned();
    // A run that changed rows has ended, or a removed folder's rows went: a local search that
    // is showing should be asked again.
    void searchStale();
    // The last run of a chain has ended: the CLIP pass is to be kicked now.
    void chainEnded();

private:
    struct Found;

    static QCoro::Task<> job(QPointer<LocalLibrary> self, QStringList folders, bool readText, LocalDB *db);
    static QCoro::Task<bool> run(QPointer<LocalLibrary> self, QStringList folders, bool readText, LocalDB *db);
    static QCoro::Task<> endRun(QPointer<LocalLibrary> self, bool changed);
    static QCoro::Task<> removeRows(QPointer<LocalLibrary> self, QString path, QStringList kept);
    static QCoro::Task<> startAgain(QPointer<LocalLibrary> self);
    [[nodiscard]] bool stopSeen() const;
    void setIndexing(bool on);
    void setPhase(const QString &phase);
    void setDone(qint64 done);
    void setTodo(qint64 todo);
    void setRebuilding(bool on);
    // The database set a damaged file aside while it ran: what was shown is gone.
    void rebuilt();

    std::unique_ptr<LocalDB> m_db;
    QStringList m_folders;
    bool m_readText = true;
    qint64 m_count = 0;
    QMap<QString, qint64> m_perFolder;
    bool m_indexing = false;
    QString m_phase;
    qint64 m_done = 0;
    qint64 m_todo = 0;
    std::optional<QDateTime> m_lastUpdate;
    bool m_rebuilding = false;
    bool m_job = false;
    bool m_stopRequested = false;
    bool m_again = false;
    qint64 m_clipGeneration = 0;

    // The stored feature prints, loaded by the first search by a picture and kept until the
    // rows change; a load under way is shared by the searches that wait meanwhile.
    using SharedTable = std::shared_ptr<const PrintTable>;
    struct TableLoad;
    static QCoro::Task<SharedTable> printTable(QPointer<LocalLibrary> self, qsizetype dims);
    SharedTable m_table;
    std::shared_ptr<TableLoad> m_tableLoad;
    bool m_tablesWatched = false;

    // The stored CLIP vectors, loaded by the first search by meaning and kept until
    // clipGeneration moves on; m_clipTableAt is the generation the load began at.
    std::shared_ptr<const ClipTable> m_clipTable;
    qint64 m_clipTableAt = 0;
    PhotoEngine *m_engine = nullptr;
    Nuvarra *m_companion = nullptr;
    [[nodiscard]] PhotoEngine &photoEngine() const;
    [[nodiscard]] Nuvarra &companion() const;
};
