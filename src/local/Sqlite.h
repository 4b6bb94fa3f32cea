#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;
class LocalDB;

// A thin layer over the SQLite C API: bound values, an owned statement, a read-only view of
// the current result row and a transaction guard. It never logs; LocalDB decides what to say.
namespace Sqlite {

// SQLite's transient destructor: text and blobs are copied at bind time, so argument rows may
// be built from temporaries.
inline constexpr std::ptrdiff_t kTransient = -1;

// One argument value. Only signed integers are accepted, so a 64-bit hash has to be handed
// over as the signed integer with the same bits and can never quietly bind as NULL;
// unsigned integers, truth values and single-precision reals don't compile.
class Value final
{
public:
    Value() = default; // NULL
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    template<std::signed_integral I>
    Value(I value) : m_value(qint64(value))
    {
    }
    template<std::unsigned_integral U>
    Value(U) = delete;
    Value(float) = delete;
    Value(double value) : m_value(value) {}
    Value(const QString &text) : m_value(text) {}
    // Bytes, even none: empty bytes store a blob of length 0, which is not NULL.
    Value(const QByteArray &bytes) : m_value(bytes) {}
    Value(const std::optional<QByteArray> &bytes)
    {
        if (bytes)
            m_value = *bytes;
    }

    [[nodiscard]] bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    // The text it holds; none for any other kind of value.
    [[nodiscard]] std::optional<QString> text() const
    {
        if (const auto *text = std::get_if<QString>(&m_value))
            return *text;
        return std::nullopt;
    }
    // Binds this value to parameter `index` (from 1) of the statement.
    void bind(sqlite3_stmt *statement, int index) const;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

// An argument row: its n-th value binds the statement's n-th parameter.
using Args = QList<Value>;

// The current result row of a stepping statement; valid only during the reader's call.
class Row final
{
public:
    explicit Row(sqlite3_stmt *statement) : m_statement(statement) {}

    [[nodiscard]] bool isNull(int column) const;
    // NULL reads as empty text.
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] qint64 int64(int column) const;
    [[nodiscard]] double real(int column) const;
    // A copy of the blob's bytes; NULL reads as empty bytes.
    [[nodiscard]] QByteArray blob(int column) const;
    [[nodiscard]] sqlite3_stmt *handle() const { return m_statement; }

private:
    sqlite3_stmt *m_statement;
};

// A prepared statement, finalized when it goes.
class Statement final
{
public:
    // Prepares the whole text (version-2 prepare). Check ok() before using it.
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepared to a statement: false on an error and for a text of blanks or comments only.
    [[nodiscard]] bool ok() const { return m_statement != nullptr; }
    [[nodiscard]] sqlite3_stmt *handle() const { return m_statement; }

    // Resets, clears the bindings and binds the row.
    void rebind(const Args &args);
    // SQLite's step result code.
    int step();
    [[nodiscard]] static bool isRow(int code);
    [[nodiscard]] static bool isDone(int code);

private:
    sqlite3_stmt *m_statement = nullptr;
};

// BEGIN now and COMMIT on commit(); rolls back when it goes out of scope uncommitted.
class Transaction final
{
public:
    explicit Transaction(LocalDB &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    LocalDB &m_db;
    bool m_open = true;
};

// The connection's current error message.
QString errorMessage(sqlite3 *db);

} // namespace Sqlite
