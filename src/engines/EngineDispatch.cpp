#include "engines/Engines.h"

#include <QHash>

// The one table from an engine key to its search function for each kind of search. An engine
// whose search function isn't written yet is simply absent, and takes no part in that kind
// of search.
namespace {
using Table = QHash<QString, EngineFlow>;

const Table &pictureSearches()
{
    static const Table table;
    return table;
}

const Table &wordSearches()
{
    static const Table table{
        {QStringLiteral("google"), &Engines::googleWords},
        {QStringLiteral("bing"), &Engines::bingWords},
        {QStringLiteral("yahoo"), &Engines::yahooWords},
        {QStringLiteral("duckduckgo"), &Engines::duckduckgo},
    };
    return table;
}

const Table &videoSearches()
{
    static const Table table{
        {QStringLiteral("bing"), &Engines::bingVideos},
        {QStringLiteral("yahoo"), &Engines::yahooVideos},
        // Their own video engines aren't written yet: these search the public videos alone.
        {QStringLiteral("x"), Engines::signedInVideos(QStringLiteral("x"))},
        {QStringLiteral("instagram"), Engines::signedInVideos(QStringLiteral("instagram"))},
        {QStringLiteral("facebook"), Engines::signedInVideos(QStringLiteral("facebook"))},
    };
    return table;
}

std::optional<EngineFlow> lookUp(const Table &table, const QString &key)
{
    const auto found = table.constFind(key);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}
} // namespace

std::optional<EngineFlow> Engines::flow(const QString &key, bool photo)
{
    return lookUp(photo ? pictureSearches() : wordSearches(), key);
}

std::optional<EngineFlow> Engines::videoFlow(const QString &key)
{
    return lookUp(videoSearches(), key);
}
