#include "runtime/Settings.h"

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
