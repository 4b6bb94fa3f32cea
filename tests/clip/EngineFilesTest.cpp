/*
 * Checks how the engine loader judges, counts and cleans up the piece files in its folder, with no
 * download involved. The fixture describes two small pieces in a temporary folder; the tests
 * write, alter or touch files there, ask diskState for its verdict and compare the byte count, the
 * files left, the record in verified.json and the log. A full check may hash, delete and record
 * pieces, while a quick one leaves a file of the wrong size in place. The last test looks at
 * folder and file permissions instead.
 */
#include "clip/EngineLoader.h"

#include "runtime/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/LogTail.h"

#include <gtest/gtest.h>

namespace {

QByteArray content(char fill, qint64 size)
{
    return QByteArray(size, fill);
}

// Gives lower-case hex, the form in which the pieces carry their sha256.
QString digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}



class EngineFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The URLs stay empty because nothing is fetched. The sizes differ so that a total tells
        // which pieces were counted: 3000, 5000 or 8000 for both.
        m_pieces = {{QStringLiteral("one.bin"), {}, 3000, digest(content('a', 3000))},
                    {QStringLiteral("two.bin"), {}, 5000, digest(content('b', 5000))}};
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Opening for writing empties the file, so a put over an existing one replaces it. It is
    // closed on return, before any check reads it. A failed ASSERT leaves only this helper, not
    // the test that called it.
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void installBoth() const
    {
        put(QStringLiteral("one.bin"), content('a', 3000));
        put(QStringLiteral("two.bin"), content('b', 5000));
    }

    void setTime(const QString &name, const QDateTime &when) const
    {
        QFile file(path(name));
        // ReadWrite keeps the content; WriteOnly would truncate the file whose time alone should
        // change.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // Gives an empty object when the file is missing or isn't JSON, so a contains() on it is
    // simply false.
    QJsonObject record() const
    {
        QFile file(path(QStringLiteral("verified.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    EngineLoader::DiskState state(bool quick) const { return EngineLoader::diskState(m_pieces, m_dir.path(), quick); }

    QTemporaryDir m_dir;
    QList<EnginePiece> m_pieces;
};

// A file that is none of the pieces is neither counted nor deleted.
TEST_F(EngineFilesTest, an_empty_folder_has_nothing_and_loses_nothing)
{
    put(QStringLiteral("notes.txt"), "kept");
    const EngineLoader::DiskState found = state(false);
    EXPECT_FALSE(found.complete);
    EXPECT_EQ(found.have, 0);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("notes.txt"))));
}

TEST_F(EngineFilesTest, unrecorded_pieces_are_hashed_once_then_the_record_spares_reading_them)
{
    installBoth();
    const EngineLoader::DiskState first = state(false);
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.have, 8000);
    ASSERT_TRUE(record().contains(QStringLiteral("one.bin")));
    EXPECT_EQ(record()[QStringLiteral("two.bin")][QStringLiteral("bytes")].toInteger(), 5000);

    // Other bytes of the same length under the recorded time: only a read would notice, and
    // the record means none happens.
    const QDateTime when = QFileInfo(path(QStringLiteral("two.bin"))).lastModified();
    put(QStringLiteral("two.bin"), content('z', 5000));
    // Writing moved the modification time, so the one read before the put is set again; with a new
    // time the piece would be hashed and found wrong.
    setTime(QStringLiteral("two.bin"), when);
    const EngineLoader::DiskState second = state(false);
    EXPECT_TRUE(second.complete);
    EXPECT_EQ(second.have, 8000);
}

TEST_F(EngineFilesTest, a_touched_piece_is_hashed_again_and_its_date_renewed)
{
    installBoth();
    ASSERT_TRUE(state(false).complete);
    // Five seconds are well beyond the rounding of file times, so the recorded date surely no
    // longer fits.
    const QDateTime later = QFileInfo(path(QStringLiteral("one.bin"))).lastModified().addSecs(5);
    setTime(QStringLiteral("one.bin"), later);
    EXPECT_TRUE(state(false).complete);
    // The record keeps the date as seconds with a fraction, hence the division by 1000 and the
    // tolerance of a hundredth of a second.
    EXPECT_NEAR(record()[QStringLiteral("one.bin")][QStringLiteral("date")].toDouble(),
                double(later.toMSecsSinceEpoch()) / 1000.0, 0.01);
}

TEST_F(EngineFilesTest, a_piece_whose_digest_differs_is_deleted_and_logged)
{
    installBoth();
    // The length is right and only the bytes differ, so the digest alone can tell. Counting the
    // part file below as well would give 3100.
    put(QStringLiteral("two.bin"), content('x', 5000));
    put(QStringLiteral("two.bin.part"), content('b', 100));
    const qint64 logged = test::logSize();
    const EngineLoader::DiskState found = state(false);
    EXPECT_FALSE(found.complete);
    EXPECT_EQ(found.have, 3000) << "the mismatching piece adds nothing, not even its part file";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("two.bin"))));
    EXPECT_TRUE(test::logSince(logged).contains(
        QStringLiteral("photo search: two.bin on disk didn't match its checksum; it downloads again")));
}

// Without a usable record both pieces are hashed again, and a new record takes the place of the
// broken one.
TEST_F(EngineFilesTest, a_record_that_is_not_json_counts_as_empty)
{
    installBoth();
    put(QStringLiteral("verified.json"), "{not json");
    EXPECT_TRUE(state(false).complete);
    EXPECT_TRUE(record().contains(QStringLiteral("one.bin")));
}

TEST_F(EngineFilesTest, a_piece_without_a_published_digest_is_never_taken_on_trust_nor_deleted)
{
    // Changes this test's list alone, since each test gets a fixture of its own.
    m_pieces[1].sha256.clear();
    installBoth();
    const qint64 logged = test::logSize();
    const EngineLoader::DiskState found = state(false);
    EXPECT_FALSE(found.complete);
    EXPECT_EQ(found.have, 3000) << "the unchecked piece counts as not installed";
    EXPECT_EQ(QFileInfo(path(QStringLiteral("two.bin"))).size(), 5000) << "nothing says the file is wrong";
    // An entry here would let a later check accept the piece without a digest ever having been
    // compared.
    EXPECT_FALSE(record().contains(QStringLiteral("two.bin")));
    const QString log = test::logSince(logged);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "photo search: two.bin can't be checked: no checksum is published for it; it was left as it is")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("checksum; it downloads again")));
}

TEST_F(EngineFilesTest, wrong_sizes_and_part_files_as_each_check_counts_them)
{
    struct Case {
        const char *what;
        bool quick;
        qint64 piece;   // size of one.bin on disk, -1 for none
        qint64 part;    // size of one.bin.part, -1 for none
        qint64 have;    // expected, two.bin installed (5000)
        bool keptWrong; // the wrong-size one.bin is still there
    };
    // A piece of the wrong size adds nothing, but its part file does: 1200 + 5000 = 6200. A part
    // file counts for no more than its piece's size, so 9000 bytes add 3000 and make 8000, and the
    // state is still not complete.
    const Case cases[] = {
        {"wrong size, full check", false, 10, 1200, 6200, false},
        {"wrong size, quick check", true, 10, 1200, 6200, true},
        {"part file longer than its piece", false, -1, 9000, 8000, false},
        {"empty part file", false, -1, 0, 5000, false},
        {"no files of the piece", true, -1, -1, 5000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the pieces, part files and record of the row before, so that each row starts
        // from an empty folder.
        EngineLoader::deleteAll(m_pieces, m_dir.path(), false);
        put(QStringLiteral("two.bin"), content('b', 5000));
        // -1 writes no file at all, while 0 for the part file writes an empty one.
        if (c.piece >= 0)
            put(QStringLiteral("one.bin"), content('a', c.piece));
        if (c.part >= 0)
            put(QStringLiteral("one.bin.part"), content('a', c.part));
        const EngineLoader::DiskState found = state(c.quick);
        EXPECT_FALSE(found.complete);
        EXPECT_EQ(found.have, c.have);
        EXPECT_EQ(QFile::exists(path(QStringLiteral("one.bin"))), c.keptWrong);
    }
}

TEST_F(EngineFilesTest, deleting_parts_only_keeps_the_installed_pieces_and_the_record)
{
    installBoth();
    ASSERT_TRUE(state(false).complete);
    put(QStringLiteral("one.bin.part"), "x");
    // With true only the part files go; the call with false further down takes the pieces and
    // verified.json too.
    EngineLoader::deleteAll(m_pieces, m_dir.path(), true);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("one.bin.part"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("one.bin"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("verified.json"))));
    EngineLoader::deleteAll(m_pieces, m_dir.path(), false);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(EngineFilesTest, the_engine_folder_is_the_users_alone)
{
    // Neither level of this path exists yet, so makeDir has to create both.
    const QString folder = m_dir.filePath(QStringLiteral("engines/photo-search"));
    EngineLoader::makeDir(folder);
    // Group and others may not write and others may not read; whether the group may read is left
    // open.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther), 0);
    const QString piece = folder + QStringLiteral("/one.bin");
    QFile file(piece);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(EngineLoader::privateFile(piece));
    // Write access for the group is enough for the file to stop counting as private.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
    EXPECT_FALSE(EngineLoader::privateFile(piece));
}

} // namespace
