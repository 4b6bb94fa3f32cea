/*
 * Reads a list out of the settings with strict type checks: the value must be a list, each element
 * a map or a hash, and each value inside a string. Nothing is converted on the way, so a number is
 * refused rather than turned into text.
 */
#include "runtime/TextEntries.h"

#include "runtime/Log.h"
#include "runtime/Settings.h"

#include <QVariant>

#include <optional>

namespace {

// One stored entry as text fields, or none when it isn't a map or any of its values is not text.
std::optional<QMap<QString, QString>> textEntry(const QVariant &value)
{
    QVariantMap fields;
    if (value.typeId() == QMetaType::QVariantMap) {
        fields = value.toMap();
    } else if (value.typeId() == QMetaType::QVariantHash) {
        // Copied into a map so that the one loop below checks both shapes. An empty map or hash
        // passes and gives an empty entry.
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            fields.insert(it.key(), it.value());
    } else {
        return std::nullopt;
    }
    QMap<QString, QString> entry;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // Checked before toString(), which would turn a stored 5 into "5" and hide the wrong type.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        entry.insert(it.key(), it.value().toString());
    }
    return entry;
}

} // namespace

QList<QMap<QString, QString>> TextEntries::read(const QString &key)
{
    const QVariant value = Settings::value(key);
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList items = value.toList();
    QList<QMap<QString, QString>> entries;
    // The log counts from 1: the item at index 0 is reported as "entry 1".
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (std::optional<QMap<QString, QString>> entry = textEntry(items.at(i)))
            entries.append(std::move(*entry));
        else
            Log::write(key + QStringLiteral(": entry ") + QString::number(i + 1)
                       + QStringLiteral(" isn't a set of texts; it was skipped"));
    }
    return entries;
}
