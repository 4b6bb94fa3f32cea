/*
 * Moves real files to the trash and back, and checks the files, the trash and its records on disk
 * after each step. moveToTrash returns the file's place in the trash, and that place is the key
 * for everything after it: infoFile, origin and putBack all start from it. The later tests repeat
 * this on a separately mounted disk, which has a trash of its own. FileMoves is tested for the
 * same rule that putBack follows: an empty file is a reserved name, any other file is left alone.
 */
#include "platform/FileMoves.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test a temporary folder of its own for the files, while the trash under the data
// folder is shared. A test that expects an exact name in the trash therefore needs a file name
// that no other test leaves there.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trash under the data folder, which the test runner put inside the test home: no
        // real trash is touched.
        data = qEnvironmentVariable("XDG_DATA_HOME");
        // A fatal failure in SetUp keeps the test body from running, so no file is trashed when
        // this check fails.
        ASSERT_TRUE(data.startsWith(qEnvironmentVariable("MVI_HOME")));
        ASSERT_TRUE(dir.isValid());
    }

    // Creates the file or replaces its content. With empty bytes it makes the zero-length file
    // that counts as a reserved name.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // Gives empty bytes for a missing file as well as for an empty one, so tests check existence
    // separately where the difference matters.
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
    // The record lies in the info folder beside files, under the trashed name with ".trashinfo"
    // added.
    EXPECT_EQ(info, data + QStringLiteral("/Trash/info/a.jpg.trashinfo"));
    EXPECT_TRUE(read(info).contains("Path="));

    ASSERT_TRUE(Trash::putBack(*place, path, &error)) << error.toStdString();
    EXPECT_EQ(read(path), QByteArray("picture"));
    EXPECT_FALSE(QFileInfo::exists(*place));
    EXPECT_FALSE(QFileInfo::exists(info));

    // The trash entry is gone and the original path is taken again by now. The error expected is
    // the one about the missing entry, so that is what has to be reported when both hold.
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
    // The name was taken by a new file in the meantime. The refusal must leave both sides whole:
    // the new file keeps its bytes and the old one stays in the trash.
    EXPECT_FALSE(Trash::putBack(*place, path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read(path), QByteArray("second"));
    EXPECT_TRUE(QFileInfo::exists(*place));

    // An empty file holds the name, and putting back may replace it.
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
    // A target that doesn't exist is as good as a reserved one. The copy comes before the move
    // because the move takes the source away.
    EXPECT_TRUE(FileMoves::copyOnto(from, dir.filePath(QStringLiteral("copy.jpg"))));
    EXPECT_TRUE(FileMoves::moveOnto(from, file(QStringLiteral("moved.jpg"), QByteArray())));
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("moved.jpg"))), QByteArray("bytes"));
    EXPECT_EQ(read(dir.filePath(QStringLiteral("copy.jpg"))), QByteArray("bytes"));
    // The source has been moved, so this fails for want of a file, not because of the target.
    EXPECT_FALSE(FileMoves::moveOnto(from, dir.filePath(QStringLiteral("again.jpg")), &error));
}

TEST_F(TrashTest, TheRecordEscapesThePlaceAndPutBackReadsItWhateverTheName)
{
    // The "100%41.jpg" row shows why the percent sign itself must be escaped: written raw, it
    // would be read back as "100A.jpg".
    const struct {
        const char *name;
        const char *escapedName;
    } cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"a b%c ü.jpg", "a%20b%25c%20%C3%BC.jpg"},
        {"two\nlines.jpg", "two%0Alines.jpg"},
        {"100%41.jpg", "100%2541.jpg"},
        {"日本 (1).png", "%E6%97%A5%E6%9C%AC%20%281%29.png"},
    };
    // The temporary folder's path is escaped the same way as the names, with slashes kept, to
    // build the expected Path line.
    const QByteArray folder = QFile::encodeName(dir.path()).toPercentEncoding("/");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each file holds its own name as content, so a mix-up between cases would show when it's
        // read back.
        const QString path = file(QString::fromUtf8(c.name), c.name);
        QString error;
        const std::optional<QString> place = Trash::moveToTrash(path, &error);
        ASSERT_TRUE(place) << error.toStdString();
        const QByteArray record = read(Trash::infoFile(*place));
        const QList<QByteArray> lines = record.split('\n');
        ASSERT_GE(lines.size(), 3) << record.constData();
        EXPECT_EQ(lines.at(0), "[Trash Info]");
        EXPECT_EQ(lines.at(1), "Path=" + folder + '/' + c.escapedName);
        EXPECT_TRUE(lines.at(2).startsWith("DeletionDate=")) << record.constData();
        EXPECT_EQ(Trash::origin(*place), path);

        // The target comes from the record and not from the known path, which takes the name
        // through escaping and back. origin has to be called before the file is put back, as
        // putting back removes the record.
        ASSERT_TRUE(Trash::putBack(*place, *Trash::origin(*place), &error)) << error.toStdString();
        EXPECT_EQ(read(path), QByteArray(c.name));
    }
}

TEST_F(TrashTest, ASecondFileOfTheSameNameGetsARecordOfItsOwn)
{
    const QString path = file(QStringLiteral("same.jpg"), "first");
    const std::optional<QString> first = Trash::moveToTrash(path);
    // The first move freed the path, so a second file can be made there. Both then share one
    // origin, but need separate places and records to keep their contents apart.
    file(QStringLiteral("same.jpg"), "second");
    const std::optional<QString> second = Trash::moveToTrash(path);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read(*first), "first");
    EXPECT_EQ(read(*second), "second");
    EXPECT_EQ(Trash::origin(*first), path);
    EXPECT_EQ(Trash::origin(*second), path);
}

namespace {

// A disk of its own (a small tmpfs mounted for the test): files on it go to that disk's trash.
// Mounting needs root; where that isn't allowed the tests skip and say why.
class TrashOtherDiskTest : public TrashTest
{
protected:
    void SetUp() override
    {
        TrashTest::SetUp();
        top = dir.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(top));
        // Skipping in SetUp also keeps the test body from running.
        if (::mount("tmpfs", QFile::encodeName(top).constData(), "tmpfs", 0, "size=4m,mode=0755") != 0)
            GTEST_SKIP() << "can't mount a tmpfs here: " << std::strerror(errno);
        // Set only once the mount has worked, so TearDown never tries to unmount a disk that isn't
        // there.
        mounted = true;
        ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/sub")));
    }

    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the disk is detached before
        // the temporary folder is removed. MNT_DETACH lets it go even if something on it is still
        // in use.
        if (mounted)
            ::umount2(QFile::encodeName(top).constData(), MNT_DETACH);
    }

    QString top;
    bool mounted = false;
};

} // namespace

TEST_F(TrashOtherDiskTest, AFileOnAnotherDiskGoesToThatDisksTrashWithItsPlaceRelativeToTheTop)
{
    // The trash folder carries the user's number: for user 0 it is ".Trash/0" inside a shared
    // folder, or else ".Trash-0".
    const QString uid = QString::number(::getuid());
    const struct {
        const char *shared; // how "$top/.Trash" is set up: "", "sticky", "plain", "link"
        QString bin;        // the trash used, under the top
    } cases[] = {
        {"", QStringLiteral(".Trash-") + uid},
        {"sticky", QStringLiteral(".Trash/") + uid},
        // Without the sticky bit, or as a link, another user could take the files.
        {"plain", QStringLiteral(".Trash-") + uid},
        {"link", QStringLiteral(".Trash-") + uid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shared);
        // What the case before set up goes.
        for (const QString &old : {QStringLiteral(".Trash"), QStringLiteral(".Trash-") + uid, QStringLiteral("elsewhere")}) {
            // The first call removes a link itself, the second a real folder with its contents.
            // Whichever doesn't fit the entry does nothing.
            QFile::remove(QDir(top).filePath(old));
            QDir(QDir(top).filePath(old)).removeRecursively();
        }
        const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
        if (QByteArray(c.shared) == "sticky" || QByteArray(c.shared) == "plain") {
            // The mode is set by a separate chmod because the process's umask limits what creating
            // the folder gives. The leading 1 in 01777 is the sticky bit, the only difference
            // between the two cases.
            ASSERT_TRUE(QDir().mkpath(shared));
            ::chmod(QFile::encodeName(shared).constData(), QByteArray(c.shared) == "sticky" ? 01777 : 0777);
        } else if (QByteArray(c.shared) == "link") {
            // The folder behind the link does have the sticky bit, so being a link is the only
            // reason to pass it over.
            const QString elsewhere = QDir(top).filePath(QStringLiteral("elsewhere"));
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            ::chmod(QFile::encodeName(elsewhere).constData(), 01777);
            ASSERT_TRUE(QFile::link(elsewhere, shared));
        }

        // The file lies in a subfolder, so its place relative to the top of the disk is more than
        // a bare name.
        const QString path = top + QStringLiteral("/sub/a b%c ü.jpg");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("on the disk");
        // Closing writes out the buffered bytes before the file is moved.
        out.close();
        QString error;
        const std::optional<QString> place = Trash::moveToTrash(path, &error);
        ASSERT_TRUE(place) << error.toStdString();
        EXPECT_EQ(*place, top + u'/' + c.bin + QStringLiteral("/files/a b%c ü.jpg"));
        // The record's place has no leading slash and starts at the top of the disk, yet origin
        // must return the full path again.
        EXPECT_TRUE(read(Trash::infoFile(*place)).contains("\nPath=sub/a%20b%25c%20%C3%BC.jpg\n")) << read(Trash::infoFile(*place)).constData();
        EXPECT_EQ(Trash::origin(*place), path);
        // The home trash never saw it.
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Trash/info/a b%c ü.jpg.trashinfo")));

        // Putting back has to work from each kind of trash folder, and must take the record away
        // there too.
        ASSERT_TRUE(Trash::putBack(*place, path, &error)) << error.toStdString();
        EXPECT_EQ(read(path), QByteArray("on the disk"));
        EXPECT_FALSE(QFileInfo::exists(Trash::infoFile(*place)));
    }
}
