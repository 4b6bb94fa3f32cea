/*
 * Keeps the user's site list by rewriting it whole: remove() and save() load the stored entries,
 * filter them by address and hand the rest to store(). The last write wins, as nothing is cached
 * between calls.
 */
#include "runtime/SignInSites.h"

#include "runtime/Mine.h"
#include "runtime/Settings.h"
#include "runtime/Text.h"
#include "runtime/TextEntries.h"

#include <QUrl>
#include <QVariant>

namespace {

void store(const QList<SignInSites::Site> &sites)
{
    QVariantList entries;
    entries.reserve(sites.size());
    for (const SignInSites::Site &site : sites) {
        // Each entry is copied field by field into a variant map, so keys other than name and url
        // survive a rewrite.
        QVariantMap entry;
        for (auto it = site.cbegin(); it != site.cend(); ++it)
            entry.insert(it.key(), it.value());
        entries.append(entry);
    }
    Settings::setValue(SignInSites::kSettingsKey, entries);
}

// A missing url gives nullopt, which is distinct from a url stored as empty text.
std::optional<QString> urlOf(const SignInSites::Site &site)
{
    const auto found = site.constFind(SignInSites::kUrl);
    return found == site.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

} // namespace

QList<SignInSites::Site> SignInSites::load()
{
    return TextEntries::read(kSettingsKey);
}

void SignInSites::remove(const QString &address)
{
    QList<Site> kept;
    for (const Site &site : load()) {
        if (urlOf(site) != address)
            kept.append(site);
    }
    store(kept);
}

bool SignInSites::save(const std::optional<Site> &changing, const QString &typedName, const QString &typedAddress)
{
    // Checked before anything is loaded or written, so a refusal leaves the list as it was.
    const std::optional<QString> address = Mine::address(typedAddress);
    if (!address)
        return false;
    QString name = Text::trimSpacesTabs(typedName);
    if (name.isEmpty()) {
        const QString host = QUrl(*address).host();
        name = host.isEmpty() ? *address : host;
    }
    // Without a site being changed its address counts as missing, like an entry without one.
    const std::optional<QString> old = changing ? urlOf(*changing) : std::nullopt;
    QList<Site> sites;
    for (const Site &site : load()) {
        const std::optional<QString> url = urlOf(site);
        // Changing address A to B drops the entries of both, leaving one B. With old empty,
        // entries without an address compare equal to it and are dropped too.
        if (url != address && url != old)
            sites.append(site);
    }
    sites.append(Site{{kName, name}, {kUrl, *address}});
    store(sites);
    return true;
}
