#include "runtime/SignInSites.h"

#include "runtime/Mine.h"
#include "runtime/Settings.h"
#include "runtime/Text.h"

#include <QUrl>
#include <QVariant>

namespace {

std::optional<SignInSites::Site> siteOf(const QVariant &value)
{
    QVariantMap fields;
    if (value.typeId() == QMetaType::QVariantMap) {
        fields = value.toMap();
    } else if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            fields.insert(it.key(), it.value());
    } else {
        return std::nullopt;
    }
    SignInSites::Site site;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        site.insert(it.key(), it.value().toString());
    }
    return site;
}

void store(const QList<SignInSites::Site> &sites)
{
    QVariantList entries;
    entries.reserve(sites.size());
    for (const SignInSites::Site &site : sites) {
        QVariantMap entry;
        for (auto it = site.cbegin(); it != site.cend(); ++it)
            entry.insert(it.key(), it.value());
        entries.append(entry);
    }
    Settings::setValue(SignInSites::kSettingsKey, entries);
}

std::optional<QString> urlOf(const SignInSites::Site &site)
{
    const auto found = site.constFind(SignInSites::kUrl);
    return found == site.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

} // namespace

QList<SignInSites::Site> SignInSites::load()
{
    const QVariant value = Settings::value(kSettingsKey);
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QList<Site> sites;
    for (const QVariant &item : value.toList()) {
        auto site = siteOf(item);
        if (!site)
            return {};
        sites.append(std::move(*site));
    }
    return sites;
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
        if (url != address && url != old)
            sites.append(site);
    }
    sites.append(Site{{kName, name}, {kUrl, *address}});
    store(sites);
    return true;
}
