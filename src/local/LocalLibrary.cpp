#include "local/LocalLibrary.h"

#include "local/LocalDB.h"
#include "platform/HeapTrim.h"
#include "platform/Paths.h"
#include "platform/SignalWait.h"
#include "runtime/Log.h"
#include "runtime/Settings.h"
#include "runtime/Text.h"

#include <functional>
#include <QDir>
#include <QLocale>
#include <QTimer>

// Work for the database queue is a named local handed over by reference: GCC 12 destroys a
// capturing lambda twice when it is a temporary inside a co_await expression.

namespace {
const QString kFoldersKey = QStringLiteral("localFolders");
const QString kReadTextKey = QStringLiteral("localReadText");
const QString kLastUpdateKey = QStringLiteral("localLastUpdate");
const QString kDeleteOne = QStringLiteral("DELETE FROM pics WHERE path = ?");

struct Counts {
    qint64 total = 0;
    QMap<QString, qint64> per;
};

// The shared library once made; main thread only.
LocalLibrary *g_shared = nullptr;
} // namespace

LocalLibrary::LocalLibrary(const QString &dbPath, QObject *parent)
    : QObject(parent), m_db(std::make_unique<LocalDB>(dbPath))
{
    const QVariant stored = Settings::value(kFoldersKey);
    m_folders = stored.isValid() ? stored.toStringList() : defaultFolders();
    const QVariant read = Settings::value(kReadTextKey);
    m_readText = read.typeId() == QMetaType::Bool ? read.toBool() : true;
    const QVariant last = Settings::value(kLastUpdateKey);
    if (last.typeId() == QMetaType::QDateTime && last.toDateTime().isValid())
        m_lastUpdate = last.toDateTime();
    // The database calls from its own queue; the event posted to this object is dropped if
    // the library goes first.
    m_db->setRebuilt([this] { QMetaObject::invokeMethod(this, [this] { rebuilt(); }, Qt::QueuedConnection); });
    m_rebuilding = m_db->rebuiltAtOpen();
    QTimer::singleShot(0, this, [this] { refreshCounts(); });
}

void LocalLibrary::setRebuilding(bool on)
{
    if (m_rebuilding == on)
        return;
    m_rebuilding = on;
    emit rebuildingChanged();
}

void LocalLibrary::rebuilt()
{
    setRebuilding(true);
    clearTables();
    refreshCounts();
    update();
}

LocalLibrary::~LocalLibrary() = default;

LocalLibrary &LocalLibrary::shared()
{
    static auto *library = g_shared = new LocalLibrary(Paths::support() + QStringLiteral("/local-index.sqlite"));
    return *library;
}

void LocalLibrary::closeShared()
{
    if (g_shared)
        g_shared->db().close();
}

QStringList LocalLibrary::defaultFolders()
{
    return defaultFolders(Paths::home().value_or(QDir::homePath()));
}

QStringList LocalLibrary::defaultFolders(const QString &home)
{
    // All three, whether the home has them yet or not: a Desktop made after the first start is
    // indexed by the next run, and one that isn't there reads "not connected" in the folders
    // window meanwhile. The run passes over a missing folder without a word.
    return {home + QStringLiteral("/Pictures"), home + QStringLiteral("/Desktop"), home + QStringLiteral("/Downloads")};
}

QString LocalLibrary::prefix(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

std::pair<QString, QString> LocalLibrary::range(const QString &folder)
{
    const QString lo = prefix(folder);
    return {lo, lo.chopped(1) + u'0'};
}

void LocalLibrary::setFolders(const QStringList &folders)
{
    m_folders = folders;
    Settings::setValue(kFoldersKey, folders);
    emit foldersChanged();
}

void LocalLibrary::setReadText(bool on)
{
    m_readText = on;
    Settings::setValue(kReadTextKey, on);
    emit readTextChanged();
}

void LocalLibrary::setStopRequested(bool on)
{
    m_stopRequested = on;
}

bool LocalLibrary::stopSeen() const
{
    return m_stopRequested;
}

QString LocalLibrary::status() const
{
    const QLocale locale;
    if (m_indexing) {
        if (m_todo >= 1)
            return QStringLiteral("Indexing ") + locale.toString(m_done) + QStringLiteral(" of ") + locale.toString(m_todo)
                   + QStringLiteral(" pictures…");
        return m_phase.isEmpty() ? QStringLiteral("Looking for pictures…") : m_phase;
    }
    if (m_count == 0)
        return QStringLiteral("No pictures indexed yet");
    return Text::counted(locale.toString(m_count), m_count == 1, u"picture", u"pictures") + QStringLiteral(" on this computer");
}

void LocalLibrary::setIndexing(bool on)
{
    if (m_indexing == on)
        return;
    m_indexing = on;
    emit indexingChanged();
    emit statusChanged();
}

void LocalLibrary::setPhase(const QString &phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
    emit statusChanged();
}

void LocalLibrary::setDone(qint64 done)
{
    if (m_done == done)
        return;
    m_done = done;
    emit doneChanged();
    emit statusChanged();
}

void LocalLibrary::setTodo(qint64 todo)
{
    if (m_todo == todo)
        return;
    m_todo = todo;
    emit todoChanged();
    emit statusChanged();
}

void LocalLibrary::clearTables()
{
    emit tablesCleared();
}

QCoro::Task<> LocalLibrary::refreshCounts()
{
    QPointer<LocalLibrary> self(this);
    const QStringList folders = m_folders;
    LocalDB *db = m_db.get();
    const auto counting = [folders](LocalDB &d) {
        Counts c;
        d.query(QStringLiteral("SELECT COUNT(*) FROM pics"), {}, [&c](const LocalDB::Row &row) { c.total = row.int64(0); });
        for (const QString &folder : folders) {
            const std::pair<QString, QString> span = range(folder);
            d.query(QStringLiteral("SELECT COUNT(*) FROM pics WHERE path >= ? AND path < ?"), {span.first, span.second},
                    [&c, &folder](const LocalDB::Row &row) { c.per.insert(folder, row.int64(0)); });
        }
        return c;
    };
    Counts counts = co_await db->on(std::cref(counting));
    if (!self)
        co_return;
    const bool countMoved = m_count != counts.total;
    m_count = counts.total;
    m_perFolder = counts.per;
    if (countMoved) {
        emit countChanged();
        emit statusChanged();
    }
    emit perFolderChanged();
}

QString LocalLibrary::standardFolder(const QString &path)
{
    // Standard in spelling only ("." and ".." steps, doubled and final slashes): a link stays
    // the link the user chose.
    QString standard = QDir::cleanPath(path);
    if (standard.size() > 1 && standard.endsWith(u'/'))
        standard.chop(1);
    return standard;
}

void LocalLibrary::add(const QString &path)
{
    const QString standard = standardFolder(path);
    if (m_folders.contains(standard))
        return;
    setFolders(m_folders + QStringList{standard});
    update();
}

void LocalLibrary::remove(const QString &path)
{
    QStringList kept = m_folders;
    kept.removeAll(path);
    setFolders(kept);
    removeRows(QPointer<LocalLibrary>(this), path, kept);
}

QCoro::Task<> LocalLibrary::removeRows(QPointer<LocalLibrary> self, QString path, QStringList kept)
{
    if (!self)
        co_return;
    LocalDB *db = self->m_db.get();
    QStringList prefixes;
    for (const QString &folder : kept)
        prefixes << prefix(folder);
    const auto dropping = [path, prefixes](LocalDB &d) {
        const std::pair<QString, QString> span = range(path);
        QList<LocalDB::Args> gone;
        d.query(QStringLiteral("SELECT path FROM pics WHERE path >= ? AND path < ?"), {span.first, span.second},
                [&](const LocalDB::Row &row) {
                    const QString p = row.text(0);
                    for (const QString &pre : prefixes)
                        if (p.startsWith(pre))
                            return;
                    gone.append({p});
                });
        if (!gone.isEmpty())
            d.run(kDeleteOne, gone);
        return gone.size();
    };
    const qsizetype dropped = co_await db->on(std::cref(dropping));
    if (!self)
        co_return;
    self->clearTables();
    co_await self->refreshCounts();
    // The folder's pictures leave a search that shows them now, not at the next run, whose
    // sweep finds them gone already.
    if (self && dropped > 0)
        emit self->searchStale();
}

void LocalLibrary::startOver()
{
    m_stopRequested = true;
    startAgain(QPointer<LocalLibrary>(this));
}

QCoro::Task<> LocalLibrary::startAgain(QPointer<LocalLibrary> self)
{
    // The run's end lets go of it and then stops indexing. Its return comes earlier, and a
    // Start Over pressed between the two would wait for the next run's return instead, and
    // then empty what that run had written.
    while (self && self->m_job)
        co_await SignalWait(self.data(), &LocalLibrary::indexingChanged);
    if (!self)
        co_return;
    const auto emptying = [](LocalDB &d) {
        d.exec(QStringLiteral("DELETE FROM pics"));
        d.exec(QStringLiteral("DELETE FROM unread"));
    };
    co_await self->m_db->on(std::cref(emptying));
    if (!self)
        co_return;
    self->clearTables();
    co_await self->refreshCounts();
    if (self)
        self->update();
}

QCoro::Task<qsizetype> LocalLibrary::sweepOrphans()
{
    QStringList prefixes;
    for (const QString &folder : m_folders)
        prefixes << prefix(folder);
    const auto sweeping = [prefixes](LocalDB &d) {
        const auto outside = [&d, &prefixes](const QString &table) {
            QList<LocalDB::Args> gone;
            d.query(QStringLiteral("SELECT path FROM ") + table, {}, [&](const LocalDB::Row &row) {
                const QString p = row.text(0);
                for (const QString &pre : prefixes)
                    if (p.startsWith(pre))
                        return;
                gone.append({p});
            });
            return gone;
        };
        const QList<LocalDB::Args> gone = outside(QStringLiteral("pics"));
        if (!gone.isEmpty())
            d.run(kDeleteOne, gone);
        // The files of removed folders once found unreadable are forgotten with them.
        const QList<LocalDB::Args> unread = outside(QStringLiteral("unread"));
        if (!unread.isEmpty())
            d.run(QStringLiteral("DELETE FROM unread WHERE path = ?"), unread);
        return gone.size();
    };
    const qsizetype n = co_await m_db->on(std::cref(sweeping));
    if (n > 0)
        Log::write(QStringLiteral("local index: %1 pictures of removed folders dropped").arg(n));
    co_return n;
}

void LocalLibrary::update()
{
    if (m_job) {
        m_again = true;
        return;
    }
    m_again = false;
    m_stopRequested = false;
    setIndexing(true);
    setDone(0);
    setTodo(0);
    setPhase(QStringLiteral("Looking for pictures…"));
    m_job = true;
    emit runStarted();
    job(QPointer<LocalLibrary>(this), m_folders, m_readText, m_db.get());
}

QCoro::Task<> LocalLibrary::job(QPointer<LocalLibrary> self, QStringList folders, bool readText, LocalDB *db)
{
    // Tasks are made in statements of their own: GCC 12 destroys the temporaries of a co_await
    // expression twice when they own anything.
    bool changed = false;
    if (self) {
        QCoro::Task<bool> running = run(self, folders, readText, db);
        changed = co_await std::move(running);
    }
    if (!self)
        co_return;
    emit self->runReturned();
    QCoro::Task<> ending = endRun(self, changed);
    co_await std::move(ending);
}

QCoro::Task<> LocalLibrary::endRun(QPointer<LocalLibrary> self, bool changed)
{
    QCoro::Task<qsizetype> sweeping = self->sweepOrphans();
    const qsizetype swept = co_await std::move(sweeping);
    if (!self)
        co_return;
    // Rows of a folder no longer chosen leave the searches as a run's own deletions do.
    changed = changed || swept > 0;
    self->m_job = false;
    // A run that went through has read every folder into the fresh file.
    if (!self->m_stopRequested && !self->m_again)
        self->setRebuilding(false);
    self->setIndexing(false);
    self->setPhase(QString());
    self->m_lastUpdate = QDateTime::currentDateTime();
    Settings::setValue(kLastUpdateKey, *self->m_lastUpdate);
    emit self->lastUpdateChanged();
    co_await self->refreshCounts();
    if (!self)
        co_return;
    if (changed) {
        self->clearTables();
        ++self->m_clipGeneration;
        emit self->searchStale();
    }
    // The run's decoding on the pool's threads leaves their heaps holding what it freed.
    HeapTrim::soon();
    if (self->m_again)
        self->update();
    else
        emit self->chainEnded();
}
