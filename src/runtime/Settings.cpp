#include "runtime/Settings.h"

#include "runtime/Paths.h"

#include <QDir>

std::unique_ptr<QSettings> Settings::store()
{
    if (const auto &home = Paths::home())
        return std::make_unique<QSettings>(QDir(*home).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirvo"),
                                       QStringLiteral("Mirvo Media"));
}

QVariant Settings::value(const QString &key, const QVariant &fallback)
{
    return store()->value(key, fallback);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    store()->setValue(key, value);
}

void Settings::remove(const QString &key)
{
    store()->remove(key);
}
