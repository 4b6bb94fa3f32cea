#pragma once

#include "runtime/EngineInfo.h"

#include <QList>
#include <QString>

#include <optional>

// The sites and YouTube channels the user added as engines of their own, kept in the settings
// under "mineEngines" as a list of {"name", "url"} entries. Main thread only.
class Mine final
{
public:
    Mine() = delete;

    static constexpr QLatin1String kSettingsKey{"mineEngines"};

    // "my." and the 64-bit FNV-1a hash of the lower-cased address's UTF-8, in lower-case hex.
    static QString key(const QString &address);
    // Whether the address's host is YouTube's domain or one under it.
    static bool isYouTube(const QString &address);
    // The engine row of one of the user's sites.
    static EngineInfo row(const QString &name, const QString &url);
    // The rows of the stored list in stored order; bad entries and repeated keys are skipped.
    static QList<EngineInfo> load();
    // The typed text as an address: blanks dropped, "https://" put in front when no scheme is
    // given, trailing "/", "?" and "#" cut; none when it is empty or its host has no dot.
    static std::optional<QString> address(const QString &typed);
    // Stores each row's name and url, in order, replacing the stored list. The caller then
    // runs Engines::reloadMine() so that searches see the change.
    static void save(const QList<EngineInfo> &rows);
};
