/*
 * Picks the home rows out of the engine table and maps an engine's key to the coroutine that runs
 * it. The rows and the map are separate lists tied only by the key, so a new home engine needs an
 * entry in both. Each is built on first use and then kept.
 */
#include "saved/HomeFeed.h"

#include "runtime/EngineTable.h"

#include <QHash>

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
    using Runner = QCoro::Task<> (*)(EngineDriver &, Query);
    static const QHash<QString, Runner> kRunners{
        {QStringLiteral("home-commons"), &HomeFeed::commons},
        {QStringLiteral("home-dailymotion"), &HomeFeed::dailymotion},
        {QStringLiteral("home-archive"), &HomeFeed::archive},
        {QStringLiteral("home-pixabay"), &HomeFeed::pixabay},
        {QStringLiteral("home-unsplash"), &HomeFeed::unsplash},
        {QStringLiteral("home-pexels"), &HomeFeed::pexels},
        {QStringLiteral("home-youtube"), &HomeFeed::youtube},
        {QStringLiteral("home-social"), &HomeFeed::social},
    };
    // An unknown key yields a null pointer, the default QHash::value gives, so no separate test
    // for the key is needed.
    const Runner runner = kRunners.value(key);
    if (!runner)
        return std::nullopt;
    return EngineFlow(runner);
}
