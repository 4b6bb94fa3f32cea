#pragma once

#include <QSettings>

#include <memory>

// The user's settings under their short keys, each kept with the type it was written with. Under a test home the store lives in that
// home too, so test runs never read or change the user's real settings.
class Settings final
{
public:
    Settings() = delete;

    // A handle on the store; handles made on any thread see each other's writes.
    static std::unique_ptr<QSettings> store();

    static QVariant value(const QString &key, const QVariant &fallback = {});
    static void setValue(const QString &key, const QVariant &value);
    static void remove(const QString &key);

    // The stored types that readers with typed rules check for.
    [[nodiscard]] static bool isBool(const QVariant &value);
    [[nodiscard]] static bool isNumber(const QVariant &value);
};
