/*
 * Drives LocalDB against real SQLite files and checks it from outside, through a second raw
 * connection and through the lines added to the log. A test builds a LocalDB on a path in its own
 * temporary folder, hands work to its queue with on() and waits for the result with test::await;
 * the work gets the instance back as a reference and calls run, query, select or exec on it there.
 * Failing statements show up as log lines, so a LogMark has to be taken just before the work under
 * test. Plain then reads what was really stored, without going through LocalDB.
 */
#include "local/LocalDB.h"

#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/IndexFile.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

using Args = LocalDB::Args;
using Row = LocalDB::Row;

// The log lines written since the mark was taken.
class LogMark
{
public:
    LogMark() : m_from(test::logText().size()) {}
    [[nodiscard]] QStringList lines() const
    {
        QStringList found;
        // The date and time take 10 + 1 + 8 + 1 = 20 characters, so what is left is the bare
        // message, which the tests compare whole. Empty parts are skipped, or the newline that
        // ends the last entry would count as one more line.
        for (const QString &line : test::logText().mid(m_from).split(u'\n', Qt::SkipEmptyParts))
            found << line.mid(20); // after "yyyy-MM-dd HH:mm:ss "
        return found;
    }

private:
    qsizetype m_from;
};

// Reads a file with its own plain connection, as another process would.
class Plain
{
public:
    explicit Plain(const QString &path) { sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~Plain() { sqlite3_close(m_db); }

    // Returns void because ASSERT_EQ leaves the function with a plain return. A failure ends this
    // call, not the test that made it.
    void exec(const char *sql) const
    {
        char *message = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    }

    // Every row of a query, its columns as text ("NULL" for NULL).
    [[nodiscard]] QList<QStringList> rows(const char *sql) const
    {
        QList<QStringList> out;
        sqlite3_stmt *statement = nullptr;
        // A statement that can't be prepared gives an empty list, the same as a query that finds
        // no rows.
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // No length goes along with the text, so it is read up to its first NUL byte: a
                // stored "ab\0cd" comes out as "ab".
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                row << (sqlite3_column_type(statement, c) == SQLITE_NULL ? QStringLiteral("NULL") : QString::fromUtf8(text));
            }
            out << row;
        }
        sqlite3_finalize(statement);
        return out;
    }

    [[nodiscard]] QStringList column(const char *sql, int c = 0) const
    {
        QStringList out;
        for (const QStringList &row : rows(sql))
            out << row.value(c);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

class LocalDBTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    [[nodiscard]] QString file() const { return dir.filePath(QStringLiteral("local-index.sqlite")); }
};

// The order counts as well as the names. ocr, video, dur and clip stand last, and SQLite appends a
// column added to an existing table, so an upgraded file and a new one can both match this list.
const QStringList kColumns = {"path", "name", "folder", "size", "mtime", "w", "h", "labels",
                              "text", "print", "dhash", "added", "ocr", "video", "dur", "clip"};

} // namespace

TEST_F(LocalDBTest, NewFileHasEveryColumnInOrderTheMtimeIndexAndTheFineTable)
{
    { LocalDB db(file()); }
    Plain plain(file());
    EXPECT_EQ(plain.column("PRAGMA table_info(pics)", 1), kColumns);
    EXPECT_EQ(plain.column("PRAGMA table_info(pics)", 2),
              QStringList({"TEXT", "TEXT", "TEXT", "INTEGER", "REAL", "INTEGER", "INTEGER", "TEXT", "TEXT", "BLOB",
                           "INTEGER", "REAL", "INTEGER", "INTEGER", "REAL", "BLOB"}));
    EXPECT_EQ(plain.column("PRAGMA table_info(fine)", 1), QStringList({"path", "mtime", "hash"}));
    // The TEXT primary key brings an index of SQLite's own, whose sql is NULL in sqlite_master;
    // the condition leaves that one out.
    EXPECT_EQ(plain.column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'pics' AND sql IS NOT NULL"),
              QStringList({"pics_mtime"}));
    // WAL mode is kept in the file itself, so a connection that didn't ask for it reports it too.
    EXPECT_EQ(plain.column("PRAGMA journal_mode"), QStringList({"wal"}));
}

// The older tables lack the last four, three or one of the columns. One open must add them, make
// the index and the fine table, and keep the row; a second open must change nothing and log
// nothing.
TEST_F(LocalDBTest, OlderFileGainsTheColumnsItLacksAndKeepsItsRows)
{
    struct Case {
        const char *name;
        const char *create;
    };
    const Case cases[] = {
        {"before ocr",
         "CREATE TABLE pics (path TEXT PRIMARY KEY, name TEXT, folder TEXT, size INTEGER, mtime REAL, w INTEGER, "
         "h INTEGER, labels TEXT, text TEXT, print BLOB, dhash INTEGER, added REAL)"},
        {"before video",
         "CREATE TABLE pics (path TEXT PRIMARY KEY, name TEXT, folder TEXT, size INTEGER, mtime REAL, w INTEGER, "
         "h INTEGER, labels TEXT, text TEXT, print BLOB, dhash INTEGER, added REAL, ocr INTEGER DEFAULT 0)"},
        {"before clip",
         "CREATE TABLE pics (path TEXT PRIMARY KEY, name TEXT, folder TEXT, size INTEGER, mtime REAL, w INTEGER, "
         "h INTEGER, labels TEXT, text TEXT, print BLOB, dhash INTEGER, added REAL, ocr INTEGER DEFAULT 0, "
         "video INTEGER DEFAULT 0, dur REAL DEFAULT 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".sqlite");
        {
            Plain old(path);
            old.exec(c.create);
            old.exec("INSERT INTO pics (path, name, size) VALUES ('/p/a.jpg', 'a.jpg', 10)");
        }
        const LogMark mark;
        { LocalDB db(path); }
        Plain plain(path);
        EXPECT_EQ(plain.column("PRAGMA table_info(pics)", 1), kColumns);
        // The old row takes the defaults: 0 for ocr and video, 0.0 for dur, since a REAL turns to
        // text with its decimal point, and NULL for clip.
        EXPECT_EQ(plain.rows("SELECT path, size, ocr, video, dur, clip FROM pics"),
                  QList<QStringList>({{"/p/a.jpg", "10", "0", "0", "0.0", "NULL"}}));
        EXPECT_EQ(plain.column("SELECT name FROM sqlite_master WHERE name IN ('pics_mtime', 'fine') ORDER BY name"),
                  QStringList({"fine", "pics_mtime"}));

        const auto before = plain.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        { LocalDB again(path); }
        EXPECT_EQ(plain.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
        EXPECT_EQ(mark.lines(), QStringList());
    }
}

// The second row repeats the primary key /a. It is refused with one log line, /a keeps size 1 and
// /c is still stored, so a bad row costs neither the rows before it nor those after it.
TEST_F(LocalDBTest, BatchStoresTheGoodRowsAroundAFailingOneLogsItAndCommits)
{
    LocalDB db(file());
    const LogMark mark;
    test::await(db.on([](LocalDB &d) {
        d.run(QStringLiteral("INSERT INTO pics (path, size) VALUES (?, ?)"),
              {Args{QStringLiteral("/a"), 1}, Args{QStringLiteral("/a"), 2}, Args{QStringLiteral("/c"), 3}});
    }));
    EXPECT_EQ(mark.lines(), QStringList({"local index: UNIQUE constraint failed: pics.path"}));
    // Another connection sees the rows: the batch was committed.
    EXPECT_EQ(Plain(file()).rows("SELECT path, size FROM pics ORDER BY path"),
              QList<QStringList>({{"/a", "1"}, {"/c", "3"}}));
}

// With no row or one, run() leaves the transaction state alone and can be called inside a caller's
// transaction. From two rows on it would end that transaction early.
TEST_F(LocalDBTest, OnlyABatchOfTwoOrMoreRowsOpensItsOwnTransaction)
{
    // Inside a transaction of the test's own, a BEGIN of run() fails and is logged, and its
    // COMMIT ends the test's transaction, so the test's COMMIT then fails.
    struct Case {
        int rows;
        QStringList logged;
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2,
         {"local index: cannot start a transaction within a transaction in BEGIN",
          "local index: cannot commit - no transaction is active in COMMIT"}},
        {3,
         {"local index: cannot start a transaction within a transaction in BEGIN",
          "local index: cannot commit - no transaction is active in COMMIT"}},
    };
    LocalDB db(file());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        QList<Args> rows;
        // The paths carry the row count of the case, such as /2/0 and /3/0. Rows of earlier cases
        // are still stored, and a repeated path would add a UNIQUE line to the log.
        for (int i = 0; i < c.rows; ++i)
            rows << Args{QStringLiteral("/%1/%2").arg(c.rows).arg(i)};
        const LogMark mark;
        test::await(db.on([rows](LocalDB &d) {
            d.exec(QStringLiteral("BEGIN"));
            d.run(QStringLiteral("INSERT INTO pics (path) VALUES (?)"), rows);
            d.exec(QStringLiteral("COMMIT"));
        }));
        EXPECT_EQ(mark.lines(), c.logged);
    }
}

TEST_F(LocalDBTest, ValuesBindByTypeAndEmptyBytesAreABlobNotNull)
{
    static_assert(!std::is_constructible_v<Sqlite::Value, quint64>, "a hash must be handed over signed");
    static_assert(!std::is_constructible_v<Sqlite::Value, unsigned>);
    static_assert(!std::is_constructible_v<Sqlite::Value, float>);
    static_assert(!std::is_constructible_v<Sqlite::Value, bool>);

    // The top bit is set, so as a qint64 the value is negative. All 64 bits must survive the way
    // to signed and back.
    const quint64 hash = 0xF00D'0000'0000'BEEFull;
    LocalDB db(file());
    test::await(db.on([hash](LocalDB &d) {
        // nullptr, std::nullopt and an empty optional are stored as NULL. An empty QByteArray
        // becomes a blob of length 0 instead, and a null QString becomes empty text.
        d.run(QStringLiteral("INSERT INTO pics (path, size, mtime, dhash, labels, text, print, clip) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {Args{QStringLiteral("/x"), 42, 1.5, qint64(hash), QStringLiteral("sky"), QString::fromUtf8("ab\0cd", 5),
                    QByteArray(), nullptr},
               Args{QStringLiteral("/y"), qint64(-7), -0.25, std::nullopt, QString(), QString(),
                    std::optional<QByteArray>(QByteArray("\x01\x02", 2)), std::optional<QByteArray>()}});
    }));
    Plain plain(file());
    EXPECT_EQ(plain.rows("SELECT typeof(size), typeof(mtime), typeof(dhash), typeof(labels), text, typeof(print), "
                         "length(print), typeof(clip) FROM pics ORDER BY path"),
              QList<QStringList>({{"integer", "real", "integer", "text", "ab", "blob", "0", "null"},
                                  {"integer", "real", "null", "text", "", "blob", "2", "null"}}));

    const auto stored = test::await(db.on([](LocalDB &d) {
        qint64 bits = 0;
        // Starts with other bytes, so that an empty result proves the reader ran and found the
        // empty blob.
        QByteArray print("unread");
        d.query(QStringLiteral("SELECT dhash, print FROM pics WHERE path = ?"), {QStringLiteral("/x")},
                [&](const Row &row) {
                    bits = row.int64(0);
                    print = row.blob(1);
                });
        return std::make_pair(bits, print);
    }));
    EXPECT_EQ(quint64(stored.first), hash);
    EXPECT_EQ(stored.second, QByteArray());
}

// The statement runs for each argument row, and the index given to the reader tells which of them
// a result belongs to. /c/1 lies in neither range and must not appear.
TEST_F(LocalDBTest, SelectCallsTheReaderPerResultRowWithTheArgumentRowsIndex)
{
    LocalDB db(file());
    const auto seen = test::await(db.on([](LocalDB &d) {
        d.run(QStringLiteral("INSERT INTO pics (path, folder) VALUES (?, ?)"),
              {Args{QStringLiteral("/a/1"), QStringLiteral("/a")}, Args{QStringLiteral("/a/2"), QStringLiteral("/a")},
               Args{QStringLiteral("/b/1"), QStringLiteral("/b")}, Args{QStringLiteral("/b/2"), QStringLiteral("/b")},
               Args{QStringLiteral("/c/1"), QStringLiteral("/c")}});
        // In ASCII "0" directly follows "/", so the range from /a/ to /a0 takes in the paths below
        // /a and leaves out a neighbour such as /ab/1.
        QList<QPair<qsizetype, QString>> found;
        // The folder range F + "/" <= path < F + "0".
        d.select(QStringLiteral("SELECT path FROM pics WHERE path >= ? AND path < ? ORDER BY path"),
                 {Args{QStringLiteral("/a/"), QStringLiteral("/a0")}, Args{QStringLiteral("/b/"), QStringLiteral("/b0")}},
                 [&found](qsizetype i, const Row &row) { found.append({i, row.text(0)}); });
        return found;
    }));
    EXPECT_EQ(seen, (QList<QPair<qsizetype, QString>>{{0, "/a/1"}, {0, "/a/2"}, {1, "/b/1"}, {1, "/b/2"}}));
}

TEST_F(LocalDBTest, FailuresAreLoggedWithTheStatementCutAfterSixtyCharacters)
{
    // The emoji and its selector are units 49 and 50, counted from 0, so a cut by code units would
    // end one unit too early.
    const QString longBad = QStringLiteral("SELECT nothing_here FROM pics WHERE path = ? AND ✈️ = 'ünïcödé' AND 1 = 1");
    LocalDB db(file());
    const LogMark mark;
    const int rows = test::await(db.on([longBad](LocalDB &d) {
        int count = 0;
        d.query(longBad, {QStringLiteral("/x")}, [&count](const Row &) { ++count; });
        // SQLite accepts a text of comments alone but gives no statement for it, hence the reason
        // "not an error". LocalDB logs that as a failure to prepare.
        d.run(QStringLiteral("-- only a comment"), {Args{1}});
        d.exec(QStringLiteral("DROP TABLE missing"));
        return count;
    }));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(mark.lines(),
              QStringList({"local index: can't prepare " + longBad.left(60 + 1) + ": no such column: nothing_here",
                           "local index: can't prepare -- only a comment: not an error",
                           "local index: no such table: missing in DROP TABLE missing"}));
    // The emoji is one character of two code units (and a selector): the cut counts characters.
    EXPECT_EQ(LocalDB::quoted(longBad), longBad.left(61));
    EXPECT_EQ(LocalDB::quoted(QStringLiteral("short")), QStringLiteral("short"));
}

// SQLite doesn't create missing folders, so the open fails. The constructor still returns, the
// work still runs, and its query calls the reader for no row.
TEST_F(LocalDBTest, AnUnopenableFileStillMakesAnInstanceThatLogsAndFindsNothing)
{
    const QString path = dir.filePath(QStringLiteral("missing/folder/local-index.sqlite"));
    const LogMark mark;
    LocalDB db(path);
    const int rows = test::await(db.on([](LocalDB &d) {
        int count = 0;
        d.query(QStringLiteral("SELECT path FROM pics"), {}, [&count](const Row &) { ++count; });
        return count;
    }));
    EXPECT_EQ(rows, 0);
    const QStringList lines = mark.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "local index: can't open " + path);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("local index: can't prepare SELECT path FROM pics: ")))
        << lines.last().toStdString();
}

// What the application does at quit: the work submitted still runs, then the log goes back
// into the file and is removed. Work that comes later finds no database.
TEST_F(LocalDBTest, CloseLetsSubmittedWorkEndAndLeavesEveryRowInTheFileWithNoLogBesideIt)
{
    LocalDB db(file());
    QList<Args> rows;
    for (int i = 0; i < 200; ++i)
        rows.append({QStringLiteral("/pictures/%1.jpg").arg(i)});
    // The task is kept, not awaited, so close() is called while the batch is handed over but not
    // known to be done.
    auto writing = db.on([rows](LocalDB &d) { d.run(QStringLiteral("INSERT INTO pics (path) VALUES (?)"), rows); });
    EXPECT_LT(test::rowsInTheFileAlone(file()), 200) << "the rows wait in the log until it is written back";
    db.close();
    test::await(std::move(writing));
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-wal")));
    EXPECT_EQ(test::rowsInTheFileAlone(file()), 200);

    // Work handed over after close() still completes, with no rows and at least one log line, so a
    // late caller isn't left waiting.
    const LogMark mark;
    const int found = test::await(db.on([](LocalDB &d) {
        int count = 0;
        d.query(QStringLiteral("SELECT path FROM pics"), {}, [&count](const Row &) { ++count; });
        return count;
    }));
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(mark.lines().isEmpty());
}

namespace {
struct Turn {
    int order;
    QThread *thread;
};

// Hands over all the work before waiting for any of it, so several pieces can stand in the queue
// together. The database is held by pointer and must outlive the task.
QCoro::Task<QList<Turn>> takeTurns(LocalDB *db, int count)
{
    std::vector<QCoro::Task<Turn>> pending;
    for (int i = 0; i < count; ++i)
        pending.push_back(db->on([i](LocalDB &) { return Turn{i, QThread::currentThread()}; }));
    QList<Turn> turns;
    for (auto &task : pending)
        turns << co_await std::move(task);
    co_return turns;
}
} // namespace

TEST_F(LocalDBTest, WorkRunsOnOneQueueThreadInOrderAndItsValueComesBackToTheCaller)
{
    LocalDB db(file());
    const QList<Turn> turns = test::await(takeTurns(&db, 8));
    ASSERT_EQ(turns.size(), 8);
    for (int i = 0; i < turns.size(); ++i) {
        EXPECT_EQ(turns[i].order, i);
        EXPECT_EQ(turns[i].thread, turns.first().thread);
    }
    // A lambda given to on() runs on another thread than its caller, so it should take what it
    // needs by value, as those here do.
    EXPECT_NE(turns.first().thread, QThread::currentThread());

    // Values that can only be moved come back too.
    const auto owned = test::await(db.on([](LocalDB &) { return std::make_unique<int>(7); }));
    EXPECT_EQ(*owned, 7);
}

TEST_F(LocalDBTest, TransactionGuardRollsBackUnlessCommitted)
{
    LocalDB db(file());
    test::await(db.on([](LocalDB &d) {
        {
            Sqlite::Transaction dropped(d);
            // This relies on the batch being a single row, for which run() opens no transaction.
            // With two rows its COMMIT would end the guard's transaction and keep what the guard
            // is to roll back.
            d.run(QStringLiteral("INSERT INTO pics (path) VALUES (?)"), {Args{QStringLiteral("/dropped")}});
        }
        Sqlite::Transaction kept(d);
        d.run(QStringLiteral("INSERT INTO pics (path) VALUES (?)"), {Args{QStringLiteral("/kept")}});
        kept.commit();
    }));
    EXPECT_EQ(Plain(file()).column("SELECT path FROM pics"), QStringList({"/kept"}));
}
