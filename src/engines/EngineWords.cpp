#include "engines/Engines.h"

namespace {

// Runs the wrapped function on the words meant for its engine. The function and the key are
// parameters so that they live in this coroutine's frame for the whole run, whatever becomes
// of the wrapper that started it.
QCoro::Task<> askedRun(EngineFlow flow, QString key, EngineDriver &driver, Query query)
{
    // A social site's search goes round through its public pages first.
    if (query.b64.isEmpty() && !query.home && !query.text.isEmpty() && Engines::publicHosts().contains(key))
        co_await Engines::siteRoute(std::move(flow), std::move(key), driver, std::move(query));
    else
        co_await flow(driver, Engines::asked(query, key));
}

} // namespace

const QSet<QString> &Engines::operators()
{
    static const QSet<QString> kKeys{
        QStringLiteral("google"), QStringLiteral("bing"), QStringLiteral("yahoo"),
        QStringLiteral("duckduckgo"), QStringLiteral("brave"), QStringLiteral("youtube"),
    };
    return kKeys;
}

QString Engines::words(const Query &query, const QString &key)
{
    if (query.find.isEmpty())
        return query.text;
    return operators().contains(key) ? query.ask : query.find;
}

Query Engines::asked(const Query &query, const QString &key)
{
    if (!query.b64.isEmpty() || query.home)
        return query;
    Query copy = query;
    copy.text = words(query, key);
    return copy;
}

EngineFlow Engines::asking(EngineFlow flow, const QString &key)
{
    return [flow = std::move(flow), key](EngineDriver &driver, Query query) {
        return askedRun(flow, key, driver, std::move(query));
    };
}
