#pragma once

#include "runtime/Hit.h"

#include <QList>

#include <memory>
#include <vector>

namespace test {

// Owns the hits of one test; ids count from 1 in the order they were made.
struct OwnedHits {
    std::vector<std::unique_ptr<Hit>> owned;

    Hit &add(const RawHit &raw, QHash<QString, qint64> ranks)
    {
        owned.push_back(std::make_unique<Hit>(int(owned.size() + 1), raw));
        owned.back()->ranks = std::move(ranks);
        return *owned.back();
    }
    [[nodiscard]] qsizetype next() const { return qsizetype(owned.size()) + 1; }
    [[nodiscard]] QList<Hit *> all() const
    {
        QList<Hit *> list;
        for (const auto &hit : owned)
            list << hit.get();
        return list;
    }
};

inline QList<int> ids(const QList<Hit *> &hits)
{
    QList<int> list;
    for (const Hit *hit : hits)
        list << hit->id();
    return list;
}

} // namespace test
