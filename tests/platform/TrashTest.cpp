#include "platform/FileMoves.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trash under the data folder, which the test runner put inside the test home: no
        // real trash is touched.
        data = qEnvironmentVariable("XDG_DATA_HOME");
        ASSERT_TRUE(data.startsWith(qEnvironmentVariable("MVI_HOME")));
        ASSERT_TRUE(dir.isValid());
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    static QByteArray read(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QString data;
    QTemporaryDir dir;
};

} // namespace

TEST_F(TrashTest, ATrashedFileComesBackAndTheTrashForgetsIt)
{
    const QString path = file(QStringLiteral("a.jpg"), "picture");
    QString error;
    const std::optional<QString> place = Trash::moveToTrash(path, &error);
    ASSERT_TRUE(place) << error.toStdString();
    EXPECT_TRUE(place->startsWith(data + QStringLiteral("/Trash/files/")));
    EXPECT_FALSE(QFileInfo::exists(path));
    const QString info = Trash::infoFile(*place);
    EXPECT_EQ(info, data + QStringLiteral("/Trash/info/a.jpg.trashinfo"));
    EXPECT_TRUE(read(info).contains("Path="));

    ASSERT_TRUE(Trash::putBack(*place, path, &error)) << error.toStdString();
    EXPECT_EQ(read(path), QByteArray("picture"));
    EXPECT_FALSE(QFileInfo::exists(*place));
    EXPECT_FALSE(QFileInfo::exists(info));

    EXPECT_FALSE(Trash::putBack(*place, path, &error));
    EXPECT_EQ(error, QStringLiteral("It isn't in the Trash any more."));
}

TEST_F(TrashTest, PutBackTakesAReservedNameButNeverAnotherFile)
{
    const QString path = file(QStringLiteral("b.jpg"), "first");
    const std::optional<QString> place = Trash::moveToTrash(path);
    ASSERT_TRUE(place);
    file(QStringLiteral("b.jpg"), "second");
    QString error;
    EXPECT_FALSE(Trash::putBack(*place, path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read(path), QByteArray("second"));
    EXPECT_TRUE(QFileInfo::exists(*place));

    const QString reserved = file(QStringLiteral("b 2.jpg"), QByteArray());
    ASSERT_TRUE(Trash::putBack(*place, reserved, &error)) << error.toStdString();
    EXPECT_EQ(read(reserved), QByteArray("first"));
}

TEST_F(TrashTest, MovesAndCopiesOntoReservationsLeaveOtherFilesAlone)
{
    const QString from = file(QStringLiteral("c.jpg"), "bytes");
    const QString other = file(QStringLiteral("taken.jpg"), "other");
    QString error;
    EXPECT_FALSE(FileMoves::moveOnto(from, other, &error));
    EXPECT_FALSE(FileMoves::copyOnto(from, other, &error));
    EXPECT_EQ(read(other), QByteArray("other"));
    EXPECT_TRUE(FileMoves::copyOnto(from, dir.filePath(QStringLiteral("copy.jpg"))));
    EXPECT_TRUE(FileMoves::moveOnto(from, file(QStringLiteral("moved.jpg"), QByteArray())));
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("moved.jpg"))), QByteArray("bytes"));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("copy.jpg"))), QByteArray("bytes"));
    EXPECT_FALSE(FileMoves::moveOnto(from, dir.filePath(QStringLiteral("again.jpg")), &error));
}
