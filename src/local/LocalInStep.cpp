// Keeping the index true when the application itself trashes, puts back, moves or renames
// files, without waiting for the next indexing run.

#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"

#include <functional>
#include <QFileInfo>

// Work for the database queue is a named local handed over by reference: GCC 12 destroys a
// capturing lambda twice when it is a temporary inside a co_await expression.

namespace {
const QString kInsert = QStringLiteral(
    "INSERT OR REPLACE INTO pics (path, name, folder, size, mtime, w, h, labels, text, print, dhash, added, ocr, "
    "video, dur) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

Sqlite::Args fullRow(const Sqlite::Row &row)
{
    const std::optional<QByteArray> print = row.isNull(9) ? std::nullopt : std::optional<QByteArray>(row.blob(9));
    return {row.text(0),  row.text(1),  row.text(2),  row.int64(3), row.real(4),
            row.int64(5), row.int64(6), row.text(7),  row.text(8),  print,
            row.int64(10), row.real(11), row.int64(12), row.int64(13), row.real(14)};
}

// The last path component and the rest, each as the index stores text for matching.
std::pair<QString, QString> nameAndFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    QString folder = slash < 0 ? QString() : path.left(slash);
    if (slash == 0)
        folder = QStringLiteral("/");
    return {LocalAnalyzer::folded(name), LocalAnalyzer::folded(folder)};
}
} // namespace

QCoro::Task<LocalLibrary::Rows> LocalLibrary::forget(QStringList paths)
{
    if (paths.isEmpty())
        co_return Rows{};
    QPointer<LocalLibrary> self(this);
    const auto forgetting = [paths](LocalDB &d) {
        Rows found;
        QList<LocalDB::Args> args;
        for (const QString &path : paths)
            args.append({path});
        d.select(QStringLiteral("SELECT path, name, folder, size, mtime, w, h, labels, text, print, dhash, added, ocr, "
                                "video, dur FROM pics WHERE path = ?"),
                 args, [&found](qsizetype, const LocalDB::Row &row) { found.append(fullRow(row)); });
        d.run(QStringLiteral("DELETE FROM pics WHERE path = ?"), args);
        return found;
    };
    Rows rows = co_await m_db->on(std::cref(forgetting));
    if (!self)
        co_return rows;
    clearTables();
    co_await refreshCounts();
    co_return rows;
}

QCoro::Task<> LocalLibrary::putBack(Rows rows)
{
    if (rows.isEmpty())
        co_return;
    QPointer<LocalLibrary> self(this);
    const auto restoring = [rows](LocalDB &d) { d.run(kInsert, rows); };
    co_await m_db->on(std::cref(restoring));
    if (!self)
        co_return;
    clearTables();
    co_await refreshCounts();
}

QCoro::Task<> LocalLibrary::moved(QList<std::pair<QString, QString>> pairs)
{
    if (pairs.isEmpty())
        co_return;
    QPointer<LocalLibrary> self(this);
    QList<LocalDB::Args> args;
    for (const std::pair<QString, QString> &pair : pairs) {
        const std::pair<QString, QString> folded = nameAndFolder(pair.second);
        args.append({pair.second, folded.first, folded.second, pair.first});
    }
    const auto moving = [args](LocalDB &d) {
        d.run(QStringLiteral("UPDATE OR REPLACE pics SET path = ?, name = ?, folder = ? WHERE path = ?"), args);
    };
    co_await m_db->on(std::cref(moving));
    if (!self)
        co_return;
    clearTables();
    co_await refreshCounts();
}
