#pragma once

#include <QList>

struct RawHit;

// The one rule for rows that come from the web: a row never names a file of this machine.
// Every row that a page, a site's answer or a store of web results hands in passes here before
// it becomes something the application shows or opens (the grid, the home feed, the reels,
// the related videos, bookmarks of web results), so that no page can make the application
// read, open or move a local file as if it were a result of this machine.
class WebRows final
{
public:
    WebRows() = delete;

    // Whether any of the row's addresses names a file ("file:" in any case).
    [[nodiscard]] static bool namesFile(const RawHit &row);
    // The rows without those that name a file.
    [[nodiscard]] static QList<RawHit> kept(QList<RawHit> rows);
};
