#pragma once

#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The user's own sites to sign in to: a plain list of {"name", "url"} entries in the settings
// under "signInSites", in display order. They serve only the sign-in window: no engine, no
// flow, no signed-in mark. Main thread only.
class SignInSites final
{
public:
    SignInSites() = delete;

    // One stored entry; either field may be missing in what was stored.
    using Site = QMap<QString, QString>;

    static constexpr QLatin1String kSettingsKey{"signInSites"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kUrl{"url"};

    // The stored list when it is a list of text-to-text entries, else an empty one.
    [[nodiscard]] static QList<Site> load();
    // Drops every entry with this address; entries without one stay.
    static void remove(const QString &address);
    // Saves what the add or change dialog was given: the typed address normalised, the name
    // trimmed of blanks or else the address's host, replacing the entries with that address
    // and the changed site's, at the end. False, and nothing stored, for an unusable address.
    static bool save(const std::optional<Site> &changing, const QString &typedName, const QString &typedAddress);
};
