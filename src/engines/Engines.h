#pragma once

#include "engines/EngineFlow.h"
#include "engines/EngineInfo.h"
#include "model/Query.h"

#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The engine catalogue: every engine the application knows, found by its key, and what each
// engine is asked. The engines' own search functions join this class from their own files.
class Engines final
{
public:
    Engines() = delete;

    // The one Lemmy instance the Lemmy engine asks; its row's note names it.
    static constexpr QLatin1String kLemmyHost{"lemmy.world"};

    // The 57 built-in rows in display order, then the home feed's rows. Never changes.
    static const QList<EngineInfo> &builtIn();
    // builtIn() followed by the user's own sites: the order engines are listed in everywhere.
    // Read from the settings on first use; replaced whole by reloadMine(), so a caller that
    // must keep what it read across a reload keeps a copy.
    static const QList<EngineInfo> &all();
    // Every row of all() under its key.
    static const QHash<QString, EngineInfo> &byKey();
    // The row carrying exactly this key, or none.
    static std::optional<EngineInfo> byKey(const QString &key);
    // Re-reads the user's sites and replaces all() and byKey(); run after the sites changed.
    static void reloadMine();

    // Keys of the engines whose sites understand quoted phrases, OR and a minus before a word.
    static const QSet<QString> &operators();
    // The words engine `key` searches for: the operator form on a site that understands it,
    // else the plain reading of the typed words, or the text as typed when nothing was read.
    static QString words(const Query &query, const QString &key);
    // The query engine `key` receives: a search by picture or of the home feed as it is,
    // any other a copy whose text is words(query, key).
    static Query asked(const Query &query, const QString &key);
    // Wraps an engine's search function so that each run receives asked(query, key).
    static EngineFlow asking(EngineFlow flow, const QString &key);

    // The search function of an engine for a search by picture (photo) or by words; none when
    // the engine takes no part in that kind of search.
    static std::optional<EngineFlow> flow(const QString &key, bool photo);
    // The engine's video search function, or none.
    static std::optional<EngineFlow> videoFlow(const QString &key);
};
