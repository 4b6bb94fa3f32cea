#include "runtime/Settings.h"

#include "support/LogTail.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Values come back with the type they were written with, across separate handles on the
// store (each handle reads the file anew).
TEST(Settings, ValuesKeepTheirTypes)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    Settings::setValue("flag", true);
    Settings::setValue("text", QStringLiteral("true"));
    Settings::setValue("scale", 1.25);
    Settings::setValue("count", 42);
    Settings::setValue("list", QStringList{"a", "b"});
    Settings::setValue("bytes", QByteArray("\x00\x01geo", 5));
    Settings::setValue("when", when);
    Settings::setValue("rows", QVariantList{QVariantMap{{"name", "x"}, {"on", false}}});
    Settings::store()->sync();

    EXPECT_TRUE(Settings::isBool(Settings::value("flag")));
    EXPECT_TRUE(Settings::value("flag").toBool());
    EXPECT_FALSE(Settings::isBool(Settings::value("text")));
    EXPECT_EQ(Settings::value("text").toString(), "true");
    EXPECT_TRUE(Settings::isNumber(Settings::value("scale")));
    EXPECT_DOUBLE_EQ(Settings::value("scale").toDouble(), 1.25);
    EXPECT_TRUE(Settings::isNumber(Settings::value("count")));
    EXPECT_EQ(Settings::value("count").toLongLong(), 42);
    EXPECT_FALSE(Settings::isNumber(Settings::value("text")));
    EXPECT_EQ(Settings::value("list").toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(Settings::value("bytes").toByteArray(), QByteArray("\x00\x01geo", 5));
    EXPECT_EQ(Settings::value("when").toDateTime(), when);
    const QVariantMap row = Settings::value("rows").toList().value(0).toMap();
    EXPECT_EQ(row.value("name").toString(), "x");
    EXPECT_TRUE(Settings::isBool(row.value("on")));
    EXPECT_FALSE(Settings::value("missing").isValid());
}

// A store that isn't JSON reads as empty instead of failing, and the next write replaces it.
TEST(Settings, UnreadableStoreReadsAsEmpty)
{
    const QString path = QDir(*Paths::home()).filePath("settings.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("mode = photos\n[not json");
    }
    EXPECT_FALSE(Settings::value("mode").isValid());
    Settings::setValue("mode", QStringLiteral("videos"));
    Settings::store()->sync();
    EXPECT_EQ(Settings::value("mode").toString(), "videos");
}

// A store that doesn't read is kept aside before the next write could replace it, and the log
// says where.
TEST(Settings, DamagedStoreIsKeptAsideNotOverwritten)
{
    const QDir home(*Paths::home());
    const QString path = home.filePath("settings.json");
    const QByteArray damaged = "{\"mode\": \"photos\", \"tileScale\": 1.5\u0001";
    for (const QString &name : home.entryList({"settings.json.bad-*"}, QDir::Files))
        QFile::remove(home.filePath(name));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    const qint64 logAt = test::logSize();

    Settings::setValue("mode", QStringLiteral("videos"));
    Settings::store()->sync();

    const QStringList aside = home.entryList({"settings.json.bad-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(home.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(test::logSince(logAt).contains("settings.json couldn't be read; it was kept as " + aside[0]));
    EXPECT_EQ(Settings::value("mode").toString(), "videos");
    EXPECT_EQ(home.entryList({"settings.json.bad-*"}, QDir::Files), aside);
}

// Values are remembered once read, yet every way the store changes is seen by the next read:
// a write here, a write through a handle, and the file replaced from outside.
TEST(Settings, ARememberedValueFollowsEveryChangeOfTheStore)
{
    Settings::setValue("unit", QStringLiteral("mb"));
    EXPECT_EQ(Settings::value("unit").toString(), "mb");
    Settings::setValue("unit", QStringLiteral("mp"));
    EXPECT_EQ(Settings::value("unit").toString(), "mp");

    {
        const std::unique_ptr<QSettings> handle = Settings::store();
        handle->setValue("unit", QStringLiteral("kb"));
        EXPECT_EQ(Settings::value("unit").toString(), "kb");
    }
    EXPECT_EQ(Settings::value("unit").toString(), "kb");
    Settings::remove("unit");
    EXPECT_FALSE(Settings::value("unit").isValid());
    EXPECT_EQ(Settings::value("unit", QStringLiteral("both")).toString(), "both");

    const QString path = QDir(*Paths::home()).filePath("settings.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"unit": "from another program", "count": 7})");
    }
    EXPECT_EQ(Settings::value("unit").toString(), "from another program");
    EXPECT_EQ(Settings::value("count").toLongLong(), 7);
    // The file was read whole for the first key: a key it lacks reads as its fallback, and
    // once another program adds it, as what it wrote.
    EXPECT_EQ(Settings::value("zoom", 3).toInt(), 3);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"unit": "from another program", "count": 7, "zoom": 5, "group/inner": true})");
    }
    EXPECT_EQ(Settings::value("zoom", 3).toInt(), 5);
    EXPECT_TRUE(Settings::value("group/inner").toBool());
    EXPECT_EQ(Settings::value("count").toLongLong(), 7);
    Settings::remove("zoom");
    EXPECT_EQ(Settings::value("zoom", 3).toInt(), 3);
    EXPECT_TRUE(Settings::value("group/inner").toBool());
}
