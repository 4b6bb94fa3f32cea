#include "local/LocalDB.h"

#include "runtime/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <sqlite3.h>

namespace {
const QString kPrefix = QStringLiteral("local index: ");

// Read-write, create, full mutex: the connection is serialized on top of running on one queue.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
static_assert(kOpenFlags == 0x00010006);

// Columns added after the first release, in the order they came. The index keeps no version
// number: a step runs exactly when the file lacks its column, so any older file catches up
// and a current one is left alone.
struct Migration {
    QString column;
    QStringList statements;
};

const QList<Migration> &migrations()
{
    static const QList<Migration> steps = {
        {QStringLiteral("ocr"), {QStringLiteral("ALTER TABLE pics ADD COLUMN ocr INTEGER DEFAULT 0")}},
        // The duration came with the video flag, so the flag alone says whether both are there.
        {QStringLiteral("video"),
         {QStringLiteral("ALTER TABLE pics ADD COLUMN video INTEGER DEFAULT 0"),
          QStringLiteral("ALTER TABLE pics ADD COLUMN dur REAL DEFAULT 0")}},
        {QStringLiteral("clip"), {QStringLiteral("ALTER TABLE pics ADD COLUMN clip BLOB")}},
    };
    return steps;
}
} // namespace

const QString &LocalDB::createPics()
{
    static const QString sql = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS pics (path TEXT PRIMARY KEY, name TEXT, folder TEXT, size INTEGER, mtime REAL,\n"
        "  w INTEGER, h INTEGER, labels TEXT, text TEXT, print BLOB, dhash INTEGER, added REAL, ocr INTEGER DEFAULT 0)");
    return sql;
}

QString LocalDB::quoted(const QString &sql)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, sql);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == 60)
            return sql.left(graphemes.position());
    }
    return sql;
}

LocalDB::LocalDB(const QString &path) : m_path(path), m_queue(std::make_unique<QThreadPool>())
{
    // One thread that never expires: a serial queue.
    m_queue->setMaxThreadCount(1);
    m_queue->setExpiryTimeout(-1);
    open(path);
    prepare();
    // The first statements read the file's header and schema, which is where a file of other
    // bytes or one cut short shows. The index is made from the user's files, so a fresh one
    // costs a run and nothing else, while keeping the damaged one would end local search.
    if (m_damaged.exchange(false))
        m_rebuiltAtOpen = setAside();
}

QString LocalDB::asideName(const QString &path, const QDateTime &at)
{
    return path + QStringLiteral(".damaged-") + at.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

void LocalDB::setRebuilt(std::function<void()> rebuilt)
{
    m_rebuilt = std::move(rebuilt);
}

void LocalDB::prepare()
{
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(createPics());
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS pics_mtime ON pics(mtime)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS fine (path TEXT PRIMARY KEY, mtime REAL, hash BLOB)"));
    // Files that no reader could read, so that later runs leave them alone until they change.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS unread (path TEXT PRIMARY KEY, size INTEGER, mtime REAL)"));
    migrate();
}

void LocalDB::failed(int code)
{
    const int primary = code & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        if (!m_damaged.exchange(true))
            m_damage = QString::fromUtf8(sqlite3_errstr(primary));
    }
}

bool LocalDB::setAside()
{
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    QString aside = asideName(m_path, QDateTime::currentDateTime());
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = asideName(m_path, QDateTime::currentDateTime()) + u'-' + QString::number(n);
    const bool moved = QFile::rename(m_path, aside);
    if (moved) {
        // The log belongs to the damaged file and goes with it; the shared-memory index is
        // rebuilt from whatever file sits at the path.
        const QString wal = m_path + QStringLiteral("-wal");
        if (QFileInfo::exists(wal))
            QFile::rename(wal, aside + QStringLiteral("-wal"));
        QFile::remove(m_path + QStringLiteral("-shm"));
        Log::write(kPrefix + QFileInfo(m_path).fileName() + QStringLiteral(" is damaged (") + m_damage
                   + QStringLiteral("); set aside as ") + QFileInfo(aside).fileName()
                   + QStringLiteral(", starting a fresh index"));
    } else {
        Log::write(kPrefix + QFileInfo(m_path).fileName() + QStringLiteral(" is damaged (") + m_damage
                   + QStringLiteral(") and couldn't be set aside"));
    }
    open(m_path);
    prepare();
    // A fresh file that fails the same way at once is not mended again and again.
    m_damaged = false;
    return moved;
}

LocalDB::~LocalDB()
{
    close();
}

void LocalDB::close()
{
    m_queue->waitForDone();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void LocalDB::open(const QString &path)
{
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &m_db, kOpenFlags, nullptr) != SQLITE_OK)
        Log::write(kPrefix + QStringLiteral("can't open ") + path);
}

void LocalDB::migrate()
{
    QSet<QString> names;
    query(QStringLiteral("PRAGMA table_info(pics)"), {}, [&names](const Row &row) { names.insert(row.text(1)); });
    for (const Migration &step : migrations()) {
        if (names.contains(step.column))
            continue;
        for (const QString &sql : step.statements)
            exec(sql);
    }
}

void LocalDB::exec(const QString &sql)
{
    char *message = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int code = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &message);
    if (code == SQLITE_OK)
        return;
    failed(code);
    if (!message)
        return;
    Log::write(kPrefix + QString::fromUtf8(message) + QStringLiteral(" in ") + quoted(sql));
    sqlite3_free(message);
}

namespace {
bool prepared(sqlite3 *db, const Sqlite::Statement &statement, const QString &sql)
{
    if (statement.ok())
        return true;
    Log::write(kPrefix + QStringLiteral("can't prepare ") + LocalDB::quoted(sql) + QStringLiteral(": ")
               + Sqlite::errorMessage(db));
    return false;
}
} // namespace

void LocalDB::run(const QString &sql, const QList<Args> &rows)
{
    Sqlite::Statement statement(m_db, sql);
    if (!prepared(m_db, statement, sql)) {
        failed(sqlite3_errcode(m_db));
        return;
    }
    if (rows.isEmpty())
        return;
    // One row runs in SQLite's own automatic transaction; a batch in one of ours, which
    // commits even when some of its rows failed.
    std::optional<Sqlite::Transaction> batch;
    if (rows.size() > 1)
        batch.emplace(*this);
    for (const Args &args : rows) {
        statement.rebind(args);
        const int code = statement.step();
        if (!Sqlite::Statement::isDone(code)) {
            failed(code);
            Log::write(kPrefix + Sqlite::errorMessage(m_db));
        }
    }
    if (batch)
        batch->commit();
}

void LocalDB::query(const QString &sql, const Args &args, const Reader &reader)
{
    Sqlite::Statement statement(m_db, sql);
    if (!prepared(m_db, statement, sql)) {
        failed(sqlite3_errcode(m_db));
        return;
    }
    statement.rebind(args);
    const Row row(statement.handle());
    int code = SQLITE_DONE;
    while (Sqlite::Statement::isRow(code = statement.step()))
        reader(row);
    stepped(code);
}

void LocalDB::select(const QString &sql, const QList<Args> &rows, const IndexedReader &reader)
{
    Sqlite::Statement statement(m_db, sql);
    if (!prepared(m_db, statement, sql)) {
        failed(sqlite3_errcode(m_db));
        return;
    }
    const Row row(statement.handle());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        statement.rebind(rows[i]);
        int code = SQLITE_DONE;
        while (Sqlite::Statement::isRow(code = statement.step()))
            reader(i, row);
        stepped(code);
    }
}

void LocalDB::stepped(int code)
{
    if (Sqlite::Statement::isDone(code))
        return;
    failed(code);
    Log::write(kPrefix + Sqlite::errorMessage(m_db));
}

void LocalDB::submit(std::function<void()> job)
{
    m_queue->start([this, job = std::move(job)] {
        job();
        if (!m_damaged.exchange(false))
            return;
        setAside();
        if (m_rebuilt)
            m_rebuilt();
    });
}
