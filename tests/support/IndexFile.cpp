/*
 * Counts rows through a read-only SQLite connection of its own; any step that fails leaves the
 * count at -1.
 */
#include "support/IndexFile.h"

#include <QUrl>

#include <sqlite3.h>

namespace test {

int rowsInTheFileAlone(const QString &path)
{
    // immutable=1 makes SQLite skip the write-ahead log. Encoding the path keeps a "?" or "#" in
    // it from ending the file name.
    const QByteArray uri = "file:" + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM pics", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

} // namespace test
