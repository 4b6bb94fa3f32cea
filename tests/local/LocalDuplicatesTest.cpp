/*
 * Checks how LocalLibrary finds groups of copies among indexed pictures, over a temporary folder
 * and index file. One test writes real images, runs the indexing and asks for the duplicates. The
 * others skip the indexing and insert rows by hand through library->db(), so that hashes, byte
 * counts and pixel counts are exact, and then question the same library.
 */
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"

#include "local/GeneratedPictures.h"
#include "support/Await.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kDeadlineMs = 60000;
// 32 of 64 bits set: a hash with enough detail to be compared on its own terms.
constexpr qint64 kDetailed = 0x00FF00FF00FF00FF;

class LocalDuplicatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(root);
        library = std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
        library->setFolders({root});
    }

    void index()
    {
        // The spy has to exist before update(), and its count is looked at before wait(), because
        // wait() only notices signals sent after it was called.
        QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
        library->update();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));
    }

    // Filler, not a picture: it gives a row made by row() a file on disk, since copies whose file
    // is gone drop out of their group. The 5000 bytes needn't match the size in the row.
    QString file(const QString &name)
    {
        const QString path = root + u'/' + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(5000, 'x'));
        return path;
    }

    // A row of the index with a cached gradient hash whose first `bits` bits are set.
    void row(const QString &path, qint64 w, qint64 h, qint64 size, int bits, qint64 dhash = kDetailed)
    {
        // Room for 512 bits, the upper limit for `bits`. With bits = 12, byte 0 becomes 0xFF and
        // byte 1 becomes 0x0F. Hashes made with m and n bits therefore differ in exactly |m - n|
        // places.
        QByteArray fine(64, '\0');
        for (int i = 0; i < bits; ++i)
            fine[i / 8] = char(fine[i / 8] | (1 << (i % 8)));
        test::await(library->db().on([=](LocalDB &d) {
            d.run(QStringLiteral("INSERT INTO pics (path, w, h, size, mtime, dhash, video) VALUES (?,?,?,?,?,?,0)"),
                  {{path, w, h, size, 100.0, dhash}});
            // Path and mtime are the same as in the pics row, so the cached hash belongs to that
            // state of the file.
            d.run(QStringLiteral("INSERT OR REPLACE INTO fine (path, mtime, hash) VALUES (?,?,?)"), {{path, 100.0, fine}});
        }));
    }

    // Writes a hit as group:rank:title, with a star on the one to keep, as in "1:0:a.jpg*". Title
    // and star go in by one arg() call, so a percent sign in a title isn't taken for a place
    // marker.
    static QStringList titles(const QList<RawHit> &hits)
    {
        QStringList found;
        for (const RawHit &hit : hits)
            found << QStringLiteral("%1:%2:%3%4").arg(hit.group).arg(hit.rank).arg(hit.title, hit.keep ? QStringLiteral("*") : QString());
        return found;
    }

    // Declared before the library and so destroyed after it: the index is closed before its folder
    // is deleted.
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<LocalLibrary> library;
};

TEST_F(LocalDuplicatesTest, ReEncodedAndResizedCopiesFormOneGroupBestFirst)
{
    const QImage original = test::scene(11);
    ASSERT_TRUE(original.save(root + QStringLiteral("/original.png")));
    ASSERT_TRUE(original.save(root + QStringLiteral("/reencoded.jpg"), "JPEG", 60));
    QDir().mkpath(root + QStringLiteral("/Small"));
    ASSERT_TRUE(original.scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(root + QStringLiteral("/Small/half.jpg"), "JPEG", 85));
    ASSERT_TRUE(test::scene(12).save(root + QStringLiteral("/other.jpg"), "JPEG", 90));
    index();

    const QList<RawHit> hits = test::await(library->duplicates());

    ASSERT_EQ(hits.size(), 3) << titles(hits).join(u' ').toStdString();
    EXPECT_EQ(hits.at(0).group, 1);
    EXPECT_TRUE(hits.at(0).keep);
    // 640 is the full width, so the kept file is the PNG or the first JPEG, not the 320-pixel
    // copy. Which of the two it is stays open here.
    EXPECT_EQ(hits.at(0).width, 640);
    EXPECT_FALSE(hits.at(1).keep);
    EXPECT_FALSE(hits.at(2).keep);
    QStringList names;
    for (const RawHit &hit : hits) {
        names << hit.title;
        EXPECT_EQ(hit.kind, HitKind::copy);
        EXPECT_EQ(hit.full, hit.thumb);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("half.jpg")));
    EXPECT_FALSE(names.contains(QStringLiteral("other.jpg")));
    const auto half = std::find_if(hits.begin(), hits.end(), [](const RawHit &h) { return h.title == QStringLiteral("half.jpg"); });
    EXPECT_EQ(half->site, QFileInfo(root).fileName() + QStringLiteral("/Small"));
    EXPECT_EQ(half->full, QUrl::fromLocalFile(root + QStringLiteral("/Small/half.jpg")).toString(QUrl::FullyEncoded));
}

TEST_F(LocalDuplicatesTest, ExtraCopiesAreEachCheckedAgainstTheKeptOne)
{
    // a ~ b and b ~ c by their gradient hashes (12 bits apart), but a and c are 24 apart.
    const QString a = file(QStringLiteral("a.jpg"));
    const QString b = file(QStringLiteral("b.jpg"));
    const QString c = file(QStringLiteral("c.jpg"));
    row(a, 400, 300, 9000, 0);
    row(b, 200, 150, 8000, 12);
    row(c, 100, 75, 7000, 24);

    const QList<RawHit> hits = test::await(library->duplicates());

    // All three share one dhash, and a, the largest, is kept. b is 12 bits from a and stays; c is
    // 24 from a and is left out, although b alone would link it to the group.
    EXPECT_EQ(titles(hits), (QStringList{QStringLiteral("1:0:a.jpg*"), QStringLiteral("1:1:b.jpg")}));
}

TEST_F(LocalDuplicatesTest, AFileUnderTwoSpellingsIsNotItsOwnCopy)
{
    const QString real = file(QStringLiteral("a.jpg"));
    const QString link = dir.filePath(QStringLiteral("Linked"));
    ASSERT_TRUE(QFile::link(root, link));
    library->setFolders({root, link});
    // Both rows lead to one file through the link, with equal hashes, so only the file's identity
    // can keep them from forming a pair.
    row(real, 400, 300, 5000, 0);
    row(link + QStringLiteral("/a.jpg"), 400, 300, 5000, 0);

    EXPECT_TRUE(test::await(library->duplicates()).isEmpty());
}

TEST_F(LocalDuplicatesTest, DeletedCopiesLeaveTheGroupAndNumbersStayConsecutive)
{
    const QString a = file(QStringLiteral("a.jpg"));
    const QString b = file(QStringLiteral("b.jpg"));
    const QString c = file(QStringLiteral("c.jpg"));
    const QString d = file(QStringLiteral("d.jpg"));
    const QString e = file(QStringLiteral("e.jpg"));
    // Two groups: {a, b} with more waste, then {c, d, e}.
    row(a, 2000, 1500, 900000, 0, kDetailed);
    row(b, 2000, 1500, 800000, 1, kDetailed);
    // Also 32 bits set, and 32 bits away from kDetailed, which keeps the two groups well apart.
    const qint64 other = qint64(0x0F0F0F0F0F0F0F0F);
    row(c, 400, 300, 9000, 0, other);
    row(d, 400, 300, 8000, 1, other);
    row(e, 400, 300, 7000, 2, other);
    QFile::remove(b);
    QFile::remove(c);

    const QList<RawHit> hits = test::await(library->duplicates());

    // Without b, a is alone and no longer a group. Without c, the larger of the remaining two, d,
    // becomes the kept one. The surviving group takes number 1, leaving no gap.
    EXPECT_EQ(titles(hits), (QStringList{QStringLiteral("1:0:d.jpg*"), QStringLiteral("1:1:e.jpg")}));
}

TEST_F(LocalDuplicatesTest, FingerprintsReadIndexedFilesOnlyAndShortPrintsAreMissing)
{
    const QString a = root + QStringLiteral("/a.jpg");
    test::await(library->db().on([a](LocalDB &d) {
        // No file is created for this row, so the answer comes from the index alone. The signed -1
        // comes back as 64 set bits, 300 by 200 gives aspect 1.5 and 60000 pixels, and the 60-byte
        // print is too short to count.
        d.run(QStringLiteral("INSERT INTO pics (path, w, h, size, mtime, dhash, print) VALUES (?,?,?,?,?,?,?)"),
              {{a, 300, 200, 4444, 5.5, qint64(-1), QByteArray(60, '\1')}});
    }));
    const auto items = test::await(library->fingerprints({a, root + QStringLiteral("/none.jpg")}));
    ASSERT_EQ(items.size(), 1);
    const Duplicates::Item item = items.value(a);
    EXPECT_EQ(item.dhash, ~quint64(0));
    EXPECT_FALSE(item.print.has_value());
    EXPECT_DOUBLE_EQ(item.aspect, 1.5);
    EXPECT_EQ(item.pixels, 60000);
    EXPECT_EQ(item.name, QStringLiteral("a.jpg"));
    EXPECT_TRUE(test::await(library->fineHashes({})).isEmpty());
}

} // namespace
