#pragma once

#include "local/Sqlite.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThreadPool;

// The local picture index: one SQLite connection to local-index.sqlite and one serial queue
// on which every statement after the opening runs. Callers bring their own SQL and row
// readers; failures never reach them, each one becomes a "local index: " line in the log and
// the operation acts as if it found or wrote nothing.
class LocalDB final
{
public:
    using Args = Sqlite::Args;
    using Row = Sqlite::Row;
    using Reader = std::function<void(const Row &)>;
    using IndexedReader = std::function<void(qsizetype, const Row &)>;

    // Text and blob arguments are bound with SQLite's transient destructor: copied at once.
    static constexpr std::ptrdiff_t transient = Sqlite::kTransient;

    // Opens or creates the file, switches to the write-ahead log and brings the tables up to
    // date. An unopenable file is logged and the instance is made all the same. A file that
    // SQLite finds is not a database, or is corrupt, is set aside and a fresh one made.
    explicit LocalDB(const QString &path);
    // The application keeps its one instance for the life of the process and closes it at
    // quit; this exists for tests and tools that open a file of their own. It closes too.
    ~LocalDB();
    LocalDB(const LocalDB &) = delete;
    LocalDB &operator=(const LocalDB &) = delete;

    // Lets the work already submitted end, then closes the file: the last connection to close
    // writes the write-ahead log back into the file and removes it. Work submitted afterwards
    // finds no database and fails as on an unopenable file.
    void close();

    // Runs SQL text that may hold several statements and takes no arguments.
    void exec(const QString &sql);
    // Steps one statement once per argument row; more than one row is one transaction.
    void run(const QString &sql, const QList<Args> &rows);
    // Calls the reader once per result row of the one argument row.
    void query(const QString &sql, const Args &args, const Reader &reader);
    // Calls the reader once per result row of each argument row, with that row's index.
    void select(const QString &sql, const QList<Args> &rows, const IndexedReader &reader);

    // Runs the work on the queue, one work item at a time in the order submitted, and hands
    // its value back in the caller's own thread. The work must not suspend.
    template<typename Work>
    auto on(Work work) -> QCoro::Task<std::invoke_result_t<Work &, LocalDB &>>;

    // Damage met after the opening is mended between two work items: the file is set aside
    // and a fresh one made on the queue, which then calls this (on the queue's thread).
    void setRebuilt(std::function<void()> rebuilt);
    // The file found at the opening was damaged and set aside: the index starts empty.
    [[nodiscard]] bool rebuiltAtOpen() const { return m_rebuiltAtOpen; }
    // The name a damaged file is set aside under: beside it, with the moment in its name.
    [[nodiscard]] static QString asideName(const QString &path, const QDateTime &at);

    // The schema of a newly made file; an older file gains what it lacks.
    static const QString &createPics();

    // The SQL text as a log line quotes it: its first 60 user-perceived characters.
    static QString quoted(const QString &sql);

private:
    void open(const QString &path);
    void prepare();
    void migrate();
    void submit(std::function<void()> job);
    // A statement stepped to its end or failed: a failure is noted and logged.
    void stepped(int code);
    // Notes a failure's result code: damage is mended before the next work item.
    void failed(int code);
    // Closes the damaged file, moves it aside and opens a fresh one; false when it couldn't
    // be moved (the file is then left as it is).
    bool setAside();

    QString m_path;
    sqlite3 *m_db = nullptr;
    std::atomic<bool> m_damaged = false;
    QString m_damage;
    bool m_rebuiltAtOpen = false;
    std::function<void()> m_rebuilt;
    std::unique_ptr<QThreadPool> m_queue;
};

template<typename Work>
auto LocalDB::on(Work work) -> QCoro::Task<std::invoke_result_t<Work &, LocalDB &>>
{
    using T = std::invoke_result_t<Work &, LocalDB &>;
    // The value waits in a shared slot rather than in the future, so results that can only
    // be moved come back too.
    struct Slot {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        QPromise<void> done;
    };
    auto slot = std::make_shared<Slot>();
    QFuture<void> finished = slot->done.future();
    slot->done.start();
    auto job = std::make_shared<Work>(std::move(work));
    submit([this, slot, job]() {
        try {
            if constexpr (std::is_void_v<T>)
                (*job)(*this);
            else
                slot->value.emplace((*job)(*this));
        } catch (...) {
            slot->error = std::current_exception();
        }
        slot->done.finish();
    });
    co_await finished;
    if (slot->error)
        std::rethrow_exception(slot->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*slot->value);
}
