#include "saved/HomeFeed.h"

#include "runtime/EngineTable.h"

// The home feed's rows are declared with the rest of the engine table, after its built-in rows.
const QList<EngineInfo> &HomeFeed::engines()
{
    static const QList<EngineInfo> kRows = [] {
        QList<EngineInfo> rows;
        for (const EngineInfo &row : Engines::builtIn()) {
            if (row.home)
                rows.append(row);
        }
        return rows;
    }();
    return kRows;
}

std::optional<EngineFlow> HomeFeed::flow(const QString &key)
{
    // The home feed's sources gather their pictures in flows of their own; until one is
    // written its engine takes no part in the home search.
    Q_UNUSED(key)
    return std::nullopt;
}
