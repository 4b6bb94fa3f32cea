/*
 * Turns site addresses into engine rows and keeps them in the settings as pairs of name and url.
 * The rest of a row is never stored: load rebuilds it through row, so key, words and videos follow
 * from the address each time. row and save take an address as it is given; cleaning up typed text
 * is left to address.
 */
#include "runtime/Mine.h"

#include "runtime/Settings.h"
#include "runtime/TextEntries.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QVariant>

namespace {

constexpr quint64 kFnvOffsetBasis = 14695981039346656037ULL;
constexpr quint64 kFnvPrime = 1099511628211ULL;

const QString kYouTubeDomain = QStringLiteral("youtube.com");
const QString kNameField = QStringLiteral("name");
const QString kUrlField = QStringLiteral("url");

quint64 fnv1a(const QByteArray &bytes)
{
    quint64 hash = kFnvOffsetBasis;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= kFnvPrime; // unsigned arithmetic wraps modulo 2^64
    }
    return hash;
}

} // namespace

QString Mine::key(const QString &address)
{
    // Lower-casing first gives addresses that differ only in case the same key, so load counts
    // them as repeats.
    return QStringLiteral("my.") + QString::number(fnv1a(address.toLower().toUtf8()), 16);
}

bool Mine::isYouTube(const QString &address)
{
    const QString host = QUrl(address).host().toLower();
    if (host.isEmpty())
        return false;
    // The dot before the domain matters: m.youtube.com passes, while notyoutube.com does not.
    return host == kYouTubeDomain || host.endsWith(u'.' + kYouTubeDomain);
}

EngineInfo Mine::row(const QString &name, const QString &url)
{
    EngineInfo info;
    info.key = key(url);
    info.name = name;
    // A channel's page lists videos only, so a YouTube site takes part in video searches alone.
    info.words = !isYouTube(url);
    info.videos = true;
    info.note = QStringLiteral("yours");
    info.url = url;
    return info;
}

QList<EngineInfo> Mine::load()
{
    QList<EngineInfo> rows;
    QSet<QString> keys;
    for (const auto &entry : TextEntries::read(kSettingsKey)) {
        const auto name = entry.constFind(kNameField);
        const auto url = entry.constFind(kUrlField);
        if (name == entry.constEnd() || url == entry.constEnd())
            continue;
        EngineInfo info = row(*name, *url);
        // The first entry with a key wins; a later one is dropped along with its name.
        if (keys.contains(info.key))
            continue;
        keys.insert(info.key);
        rows.append(std::move(info));
    }
    return rows;
}

std::optional<QString> Mine::address(const QString &typed)
{
    QString text = typed.trimmed();
    text.remove(u' ');
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    if (!scheme.match(text).hasMatch())
        text.prepend(QStringLiteral("https://"));
    while (text.endsWith(u'/') || text.endsWith(u'?') || text.endsWith(u'#'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    // The dot rule turns away single-word hosts such as localhost.
    if (!url.isValid() || !url.host().contains(u'.'))
        return std::nullopt;
    return text;
}

void Mine::save(const QList<EngineInfo> &rows)
{
    QVariantList entries;
    entries.reserve(rows.size());
    for (const EngineInfo &info : rows)
        entries.append(QVariantMap{{kNameField, info.name}, {kUrlField, info.url}});
    Settings::setValue(kSettingsKey, entries);
}
