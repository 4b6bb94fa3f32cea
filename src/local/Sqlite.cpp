/*
 * Carries values between Qt types and SQLite statements. Value::bind() writes parameters through
 * Binder, Row reads columns from the statement's current row, and Statement owns the handle. A
 * statement is prepared once, and rebind() readies it for each run of step(). Transaction works
 * through LocalDB instead and ties BEGIN and its end to a scope.
 */
#include "local/Sqlite.h"

#include "local/LocalDB.h"

#include <sqlite3.h>

namespace Sqlite {

namespace {
const sqlite3_destructor_type kCopy = reinterpret_cast<sqlite3_destructor_type>(kTransient);

// Has one overload per alternative of Value's variant, so std::visit picks the bind call by the
// type held.
struct Binder {
    sqlite3_stmt *statement;
    int index;

    void operator()(std::monostate) const { sqlite3_bind_null(statement, index); }
    void operator()(qint64 value) const { sqlite3_bind_int64(statement, index, value); }
    void operator()(double value) const { sqlite3_bind_double(statement, index, value); }
    void operator()(const QString &text) const
    {
        // Up to the first zero byte, like any C string; QByteArray keeps one at its end.
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), -1, kCopy);
    }
    void operator()(const QByteArray &bytes) const
    {
        // SQLite binds a null data pointer as NULL, so empty bytes go in as a zero-length blob,
        // which needs no pointer.
        if (bytes.isEmpty())
            sqlite3_bind_zeroblob(statement, index, 0);
        else
            sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), kCopy);
    }
};
} // namespace

void Value::bind(sqlite3_stmt *statement, int index) const
{
    std::visit(Binder{statement, index}, m_value);
}

bool Row::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString Row::text(int column) const
{
    // Fetched before its length: this call may convert the value, and the byte count must be that
    // of the converted UTF-8.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

qint64 Row::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double Row::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QByteArray Row::blob(int column) const
{
    const void *bytes = sqlite3_column_blob(m_statement, column);
    const int count = sqlite3_column_bytes(m_statement, column);
    // SQLite also gives a null pointer for a zero-length blob; isNull() tells that from NULL.
    if (!bytes || count <= 0)
        return {};
    return QByteArray(static_cast<const char *>(bytes), count);
}

Statement::Statement(sqlite3 *db, const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK) {
        // Finalizing a null handle does nothing, so this and the destructor need no check.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::rebind(const Args &args)
{
    // The reset comes first because SQLite refuses to bind to a statement in mid-run. Bindings
    // survive a reset, so without the clearing a shorter argument row would leave old values in
    // the last parameters.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    for (qsizetype k = 0; k < args.size(); ++k)
        args[k].bind(m_statement, int(k + 1));
}

int Statement::step()
{
    return sqlite3_step(m_statement);
}

bool Statement::isRow(int code)
{
    return code == SQLITE_ROW;
}

bool Statement::isDone(int code)
{
    return code == SQLITE_DONE;
}

Transaction::Transaction(LocalDB &db) : m_db(db)
{
    m_db.exec(QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.exec(QStringLiteral("ROLLBACK"));
}

void Transaction::commit()
{
    if (!m_open)
        return;
    // Cleared so that the destructor sends no ROLLBACK after this and a second commit() does
    // nothing.
    m_open = false;
    m_db.exec(QStringLiteral("COMMIT"));
}

QString errorMessage(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace Sqlite
