/*
 * Tests four address fields of a row for the "file:" prefix and filters out matching rows, leaving
 * the others in order.
 */
#include "runtime/WebRows.h"

#include "runtime/RawHit.h"

bool WebRows::namesFile(const RawHit &row)
{
    const auto isFile = [](const QString &address) { return address.startsWith(u"file:", Qt::CaseInsensitive); };
    return isFile(row.full) || isFile(row.thumb) || isFile(row.page) || isFile(row.goto_);
}

QList<RawHit> WebRows::kept(QList<RawHit> rows)
{
    rows.removeIf([](const RawHit &row) { return namesFile(row); });
    return rows;
}
