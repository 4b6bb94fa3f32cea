#pragma once

// Plain web results for the model's tests: numbered, with addresses nothing fetches, shown
// as one engine's answer to a bookmarks search (no engines, no network), and a result found
// by its title.

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/HitKind.h"
#include "runtime/RawHit.h"

#include <QList>
#include <QString>

namespace test {

inline RawHit plainRow(int n, HitKind kind = HitKind::web)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/%1.jpg").arg(n);
    raw.thumb = raw.full + QStringLiteral("?thumb");
    raw.page = QStringLiteral("https://pages.example/%1").arg(n);
    raw.title = QStringLiteral("n%1").arg(n);
    raw.rank = n;
    raw.kind = kind;
    raw.width = 800;
    raw.height = 600;
    raw.bytes = 1000;
    return raw;
}

// Results 1 … count of `kind`, shown; the grid's order is the model's flat order.
inline QList<Hit *> shownPlain(SearchModel &model, int count, HitKind kind = HitKind::web)
{
    QList<RawHit> rows;
    for (int n = 1; n <= count; ++n)
        rows << plainRow(n, kind);
    model.showBookmarks();
    model.add(QStringLiteral("google"), rows);
    model.rebuild();
    return model.flat();
}

// The result of the current search with that title, shown or not; none when there is none.
inline Hit *titled(const SearchModel &model, const QString &title)
{
    for (Hit *hit : model.hits()) {
        if (hit->title == title)
            return hit;
    }
    return nullptr;
}

} // namespace test
