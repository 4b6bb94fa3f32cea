#include "local/LocalDB.h"
#include "local/LocalLibrary.h"

#include "local/IndexTesting.h"
#include "runtime/Settings.h"
#include "saved/StoreTesting.h"
#include "support/Await.h"
#include "support/LogTail.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// An index file that isn't a database any more, or was cut short, is set aside and the index
// is made again from the folders: local search doesn't end with it.

namespace {

constexpr int kIndexMs = 60000;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

using test::readFile;

// Writes the bytes in place of the file; false when they didn't all arrive.
bool replaced(const QString &path, const QByteArray &bytes)
{
    test::writeFile(path, bytes);
    return readFile(path) == bytes;
}

// A real index of many rows, closed (which folds its log into the file and removes it), then
// cut to half its length.
void truncatedIndex(const QString &path)
{
    {
        LocalDB db(path);
        QList<LocalDB::Args> rows;
        for (int i = 0; i < 3000; ++i)
            rows.append({QStringLiteral("/gone/picture %1.jpg").arg(i), 5000, randomBytes(300)});
        test::await(db.on([rows](LocalDB &d) { d.run(QStringLiteral("INSERT INTO pics (path, size, print) VALUES (?,?,?)"), rows); }));
    }
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    const QByteArray whole = readFile(path);
    ASSERT_GT(whole.size(), 100000);
    ASSERT_TRUE(replaced(path, whole.left(whole.size() / 2)));
}

class LocalDamageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Settings::remove(QStringLiteral("localFolders"));
        Settings::remove(QStringLiteral("localReadText"));
    }

    // The files beside the index whose names say they were set aside.
    QStringList aside() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("index.sqlite.damaged-*")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
};

TEST_F(LocalDamageTest, ADamagedFileIsSetAsideAndTheNextRunReadsTheFoldersAgain)
{
    const struct {
        const char *what;
        std::function<void(const QString &)> damage;
        const char *logged;
    } cases[] = {
        {"other bytes", [](const QString &path) { ASSERT_TRUE(replaced(path, randomBytes(64 * 1024))); },
         "file is not a database"},
        {"cut short without its log", &truncatedIndex, "database disk image is malformed"},
    };
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(test::writeScene(pictures + QStringLiteral("/beach.jpg"), 1));
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        const QString path = dir.filePath(QStringLiteral("index.sqlite"));
        for (const QString &old : aside())
            QFile::remove(dir.filePath(old));
        QFile::remove(path);
        row.damage(path);
        const QByteArray damaged = readFile(path);

        const qint64 logStart = test::logSize();
        LocalLibrary library(path);
        const QString log = test::logSince(logStart);
        EXPECT_TRUE(library.rebuilding());
        EXPECT_TRUE(library.db().rebuiltAtOpen());
        // Kept whole under a dated name beside the fresh file; the log says what and where.
        ASSERT_EQ(aside().size(), 1);
        EXPECT_EQ(readFile(dir.filePath(aside().first())), damaged);
        EXPECT_TRUE(log.contains(QStringLiteral("index.sqlite is damaged (") + QString::fromLatin1(row.logged)))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("set aside as ") + aside().first())) << log.toStdString();

        // The fresh index works, and the next run fills it from the folders.
        library.setReadText(false);
        library.setFolders({pictures});
        ASSERT_TRUE(test::indexOnce(library, kIndexMs));
        EXPECT_EQ(library.count(), 1);
        EXPECT_FALSE(library.rebuilding());
        const QStringList paths = test::await(library.db().on([](LocalDB &d) {
            QStringList found;
            d.query(QStringLiteral("SELECT path FROM pics"), {}, [&found](const LocalDB::Row &r) { found << r.text(0); });
            return found;
        }));
        EXPECT_EQ(paths, QStringList{pictures + QStringLiteral("/beach.jpg")});
    }
}

TEST_F(LocalDamageTest, DamageMetWhileOpenIsMendedBeforeTheNextWorkAndARunFollows)
{
    const QString path = dir.filePath(QStringLiteral("index.sqlite"));
    LocalLibrary library(path);
    library.setFolders({});
    // More rows than the connection keeps in its cache, so a full read goes to the file.
    QList<LocalDB::Args> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({QStringLiteral("/gone/picture %1.jpg").arg(i), 5000, randomBytes(1500)});
    test::await(library.db().on([rows](LocalDB &d) {
        d.run(QStringLiteral("INSERT INTO pics (path, size, print) VALUES (?,?,?)"), rows);
        d.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }));
    // Everything after the first pages is overwritten behind the connection's back.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 keep = 8192;
        ASSERT_GT(file.size(), keep * 10);
        file.seek(keep);
        ASSERT_EQ(file.write(randomBytes(file.size() - keep)), file.size() - keep);
    }

    // The run that reads the folders again may be over within one turn: its states are kept
    // as they pass.
    QList<bool> states;
    QObject context;
    QObject::connect(&library, &LocalLibrary::rebuildingChanged, &context, [&] { states << library.rebuilding(); });
    QSignalSpy started(&library, &LocalLibrary::runStarted);
    QSignalSpy ended(&library, &LocalLibrary::chainEnded);
    const qint64 logStart = test::logSize();
    const qint64 seen = test::await(library.db().on([](LocalDB &d) {
        qint64 n = 0;
        d.query(QStringLiteral("SELECT path, print FROM pics"), {}, [&n](const LocalDB::Row &) { ++n; });
        return n;
    }));
    EXPECT_LT(seen, 3000);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kIndexMs));
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(aside().size(), 1);
    EXPECT_TRUE(test::logSince(logStart).contains(QStringLiteral("index.sqlite is damaged (database disk image is malformed)")));
    // The work that follows finds the fresh, empty file.
    const qint64 after = test::await(library.db().on([](LocalDB &d) {
        qint64 n = -1;
        d.query(QStringLiteral("SELECT COUNT(*) FROM pics"), {}, [&n](const LocalDB::Row &r) { n = r.int64(0); });
        return n;
    }));
    EXPECT_EQ(after, 0);
}

TEST_F(LocalDamageTest, AHealthyFileIsKeptAsItIs)
{
    const QString path = dir.filePath(QStringLiteral("index.sqlite"));
    {
        LocalDB db(path);
        test::await(db.on([](LocalDB &d) { d.run(QStringLiteral("INSERT INTO pics (path, size) VALUES (?,?)"),
                                             QList<LocalDB::Args>{LocalDB::Args{QStringLiteral("/a.jpg"), 5000}}); }));
    }
    LocalLibrary library(path);
    EXPECT_FALSE(library.rebuilding());
    EXPECT_TRUE(aside().isEmpty());
    const qint64 count = test::await(library.db().on([](LocalDB &d) {
        qint64 n = 0;
        d.query(QStringLiteral("SELECT COUNT(*) FROM pics"), {}, [&n](const LocalDB::Row &r) { n = r.int64(0); });
        return n;
    }));
    EXPECT_EQ(count, 1);
}

TEST(LocalDamageNames, TheAsideNameCarriesTheMoment)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(LocalDB::asideName(QStringLiteral("/s/local-index.sqlite"), at),
              "/s/local-index.sqlite.damaged-2026-03-04-050607");
}

} // namespace
