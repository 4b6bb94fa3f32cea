#include "platform/Paths.h"

#include "runtime/Log.h"
#include "runtime/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}
} // namespace

// The test main sets MVI_HOME to a fresh folder for the whole run.
TEST(Paths, EveryFolderLivesInTheTestHome)
{
    ASSERT_TRUE(Paths::home().has_value());
    const QDir home(*Paths::home());
    EXPECT_EQ(Paths::support(), home.filePath("support"));
    EXPECT_EQ(Paths::caches(), home.filePath("caches"));
    EXPECT_EQ(Paths::thumbs(), home.filePath("caches/thumbs"));
    EXPECT_EQ(Paths::downloads(), home.filePath("caches/downloads"));
    EXPECT_EQ(Paths::saved(), home.filePath("Downloads"));
    for (const QString &dir : {Paths::support(), Paths::caches(), Paths::thumbs(), Paths::downloads(), Paths::saved()})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath("Mirvo Media")));
}

TEST(Paths, CarriesAnOldFolderOverOnce)
{
    QTemporaryDir base;
    const QDir dir(base.path());
    ASSERT_TRUE(dir.mkpath("Mirvo Images/inner"));
    touch(dir.filePath("Mirvo Images/inner/file.txt"));

    const QString folder = Paths::folder(base.path());
    EXPECT_EQ(folder, dir.filePath("Mirvo Media"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Mirvo Media/inner/file.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Mirvo Images")));
}

TEST(Paths, LeavesBothFoldersWhenTheNewOneExists)
{
    QTemporaryDir base;
    const QDir dir(base.path());
    ASSERT_TRUE(dir.mkpath("Mirvo Images"));
    ASSERT_TRUE(dir.mkpath("Mirvo Media"));
    touch(dir.filePath("Mirvo Images/old.txt"));

    EXPECT_EQ(Paths::folder(base.path()), dir.filePath("Mirvo Media"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Mirvo Images/old.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Mirvo Media/old.txt")));
}

TEST(Paths, CreatesTheNewFolderWithMissingParents)
{
    QTemporaryDir base;
    const QString deep = QDir(base.path()).filePath("a/b");
    EXPECT_EQ(Paths::folder(deep), QDir(deep).filePath("Mirvo Media"));
    EXPECT_TRUE(QFileInfo(QDir(deep).filePath("Mirvo Media")).isDir());
    // A folder that can't be made is still named.
    touch(QDir(base.path()).filePath("plain-file"));
    const QString blocked = QDir(base.path()).filePath("plain-file/inside");
    EXPECT_EQ(Paths::sub(QDir(base.path()).filePath("plain-file"), "inside"), blocked);
    EXPECT_FALSE(QFileInfo::exists(blocked));
}

TEST(Settings, LiveInTheTestHome)
{
    Settings::setValue(QStringLiteral("sizeUnit"), QStringLiteral("mp"));
    EXPECT_EQ(Settings::value(QStringLiteral("sizeUnit")).toString(), "mp");
    EXPECT_EQ(Settings::store()->fileName(), QDir(*Paths::home()).filePath("settings.json"));
    EXPECT_TRUE(QFileInfo::exists(QDir(*Paths::home()).filePath("settings.json")));
    Settings::remove(QStringLiteral("sizeUnit"));
    EXPECT_FALSE(Settings::value(QStringLiteral("sizeUnit")).isValid());
}

TEST(Log, LineIsStampBlankMessageAndLineFeed)
{
    const QDateTime at(QDate(2025, 3, 14), QTime(9, 26, 53));
    EXPECT_EQ(Log::line(at, QStringLiteral("Bing: robot check")), "2025-03-14 09:26:53 Bing: robot check\n");
    EXPECT_EQ(Log::line(at, QString()), "2025-03-14 09:26:53 \n");
    EXPECT_EQ(Log::line(at, QStringLiteral("a\nb")), "2025-03-14 09:26:53 a\nb\n");
}

TEST(Log, FirstWriteCreatesTheFileAndLaterWritesAppend)
{
    EXPECT_EQ(Log::url(), QDir(Paths::support()).filePath("app.log"));
    QFile::remove(Log::url());
    Log::write(QStringLiteral("first"));
    Log::write(QString());
    Log::write(QStringLiteral("third \u00e9"));
    const QStringList lines = readAll(Log::url()).split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} "));
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch());
    EXPECT_TRUE(lines[0].endsWith(" first"));
    EXPECT_EQ(lines[1].size(), 20);
    EXPECT_TRUE(lines[2].endsWith(" third \u00e9"));
    EXPECT_EQ(lines[3], "");
}

TEST(Log, LinesFromManyThreadsLandWhole)
{
    QFile::remove(Log::url());
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < kLines; ++i)
                Log::write(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(100, u'x'));
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        ASSERT_TRUE(thread->wait(30000));

    const QStringList lines = readAll(Log::url()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kThreads * kLines);
    const QRegularExpression whole(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} thread \\d+ line \\d+ x{100}$"));
    std::vector<int> next(kThreads, 0);
    for (const QString &line : lines) {
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
        // Each thread's lines keep their order.
        const int t = line.section(u' ', 3, 3).toInt();
        EXPECT_EQ(line.section(u' ', 5, 5).toInt(), next[t]++);
    }
}

TEST(Log, EchoCopiesTheSameLineToStandardError)
{
    QFile::remove(Log::url());
    Log::setEcho(true);
    testing::internal::CaptureStderr();
    Log::write(QStringLiteral("echoed"));
    const std::string err = testing::internal::GetCapturedStderr();
    Log::setEcho(false);
    EXPECT_EQ(QString::fromStdString(err), readAll(Log::url()));
    EXPECT_TRUE(QString::fromStdString(err).endsWith(" echoed\n"));
}
