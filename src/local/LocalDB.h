#pragma once

#include "local/Sqlite.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>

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
    // date. An unopenable file is logged and the instance is made all the same.
    explicit LocalDB(const QString &path);
    // The application keeps its one instance for the life of the process; this exists for
    // tests and tools that open a file of their own.
    ~LocalDB();
    LocalDB(const LocalDB &) = delete;
    LocalDB &operator=(const LocalDB &) = delete;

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

    // The schema of a newly made file; an older file gains what it lacks.
    static const QString &createPics();

    // The SQL text as a log line quotes it: its first 60 user-perceived characters.
    static QString quoted(const QString &sql);

private:
    void open(const QString &path);
    void migrate();
    void submit(std::function<void()> job);

    sqlite3 *m_db = nullptr;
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
