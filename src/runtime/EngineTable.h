#pragma once

#include "runtime/EngineInfo.h"

#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <optional>

// The engine table: every engine the application knows, found by its key, in the order engines
// are listed everywhere. Every subsystem reads it, so it lives here; the engines' search
// functions join the same namespace in engines/Engines.h.
namespace Engines {

// The one Lemmy instance the Lemmy engine asks; its row's note names it.
inline constexpr QLatin1String kLemmyHost{"lemmy.world"};

// The 57 built-in rows in display order, then the home feed's rows. Never changes.
const QList<EngineInfo> &builtIn();
// builtIn() followed by the user's own sites: the order engines are listed in everywhere.
// Read from the settings on first use; replaced whole by reloadMine(), so a caller that
// must keep what it read across a reload keeps a copy.
const QList<EngineInfo> &all();
// Every row of all() under its key.
const QHash<QString, EngineInfo> &byKey();
// The row carrying exactly this key, or none.
std::optional<EngineInfo> byKey(const QString &key);
// Re-reads the user's sites and replaces all() and byKey(); run after the sites changed.
void reloadMine();

} // namespace Engines
