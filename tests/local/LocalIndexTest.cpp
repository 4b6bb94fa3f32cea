/*
 * Checks LocalLibrary's indexing from start to end on real files in a temporary folder. A test
 * writes pictures, calls update(), waits for chainEnded and then compares three things: the rows
 * in the database, the "local index: " lines in the log and the signals sent. Later tests press
 * stop in the middle of a run, look at how rows are batched, and call moved(), forget() and
 * putBack() to see that the index follows file operations without reading pictures again.
 */
#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"

#include "local/IndexTesting.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/PictureSamples.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <memory>

namespace {

constexpr int kDeadlineMs = 60000;

// The log lines written since the mark was taken, without their time stamps.
class LogMark
{
public:
    // Notes how long the log is now, so a mark belongs right before the run it should cover.
    // lines() reads the log when called and would include later runs too.
    LogMark() : m_from(test::logText().size()) {}
    [[nodiscard]] QStringList lines() const
    {
        // The first 20 characters of a line are its time stamp. Lines of other origin are dropped,
        // so tests can compare the list exactly.
        QStringList found;
        for (const QString &line : test::logText().mid(m_from).split(u'\n', Qt::SkipEmptyParts))
            if (line.mid(20).startsWith(QStringLiteral("local index: ")))
                found << line.mid(20);
        return found;
    }

private:
    qsizetype m_from;
};

// The columns that show whether a row was touched. Equality is exact, doubles included, so a row
// written anew with another mtime or added time compares as different.
struct Stored {
    qint64 size = 0;
    double mtime = 0;
    double added = 0;
    QString name;
    QString folder;
    friend bool operator==(const Stored &, const Stored &) = default;
};

class LocalIndexTest : public ::testing::Test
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

    // A photograph-like JPEG, well above the 4096-byte floor.
    QString picture(const QString &relative, quint32 seed)
    {
        const QString path = root + u'/' + relative;
        // Tests pass names such as Trips/b.jpg without making the folder first, so writeScene()
        // has to create it.
        EXPECT_TRUE(test::writeScene(path, seed));
        return path;
    }

    // One update() and everything it chains, up to the last run's end.
    void index() { ASSERT_TRUE(test::indexOnce(*library, kDeadlineMs)); }

    // The columns are selected in the order of Stored's fields after the path; change both
    // together. The map sorts by path with capitals first, which is why the expected lists put
    // /Trips/b.jpg before /a.jpg.
    QMap<QString, Stored> rows()
    {
        return test::await(library->db().on([](LocalDB &d) {
            QMap<QString, Stored> found;
            d.query(QStringLiteral("SELECT path, size, mtime, added, name, folder FROM pics"), {},
                    [&found](const LocalDB::Row &row) {
                        found.insert(row.text(0), {row.int64(1), row.real(2), row.real(3), row.text(4), row.text(5)});
                    });
            return found;
        }));
    }

    static void shiftTime(const QString &path, double seconds)
    {
        QFile file(path);
        // ReadWrite leaves the contents alone, where WriteOnly would empty the file. setFileTime()
        // needs the file open.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime was = QFileInfo(path).lastModified();
        // Counts from the file's present time, not from now: 0.9 moves it by 900 ms.
        ASSERT_TRUE(file.setFileTime(was.addMSecs(qint64(seconds * 1000)), QFileDevice::FileModificationTime));
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<LocalLibrary> library;
};

TEST_F(LocalIndexTest, FirstRunReadsEveryPictureAndWritesOneRowEach)
{
    picture(QStringLiteral("a.jpg"), 1);
    picture(QStringLiteral("Trips/b.JPG"), 2);
    // This and the next two must stay out: a hidden folder, an .app folder and a text file. The
    // note has 8000 bytes, so its size can't be the reason.
    picture(QStringLiteral(".hidden/c.jpg"), 3);
    picture(QStringLiteral("Photos.app/d.jpg"), 4);
    QFile note(root + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(QByteArray(8000, 'x'));
    note.close();
    const LogMark mark;

    index();

    EXPECT_EQ(rows().keys(), (QStringList{root + QStringLiteral("/Trips/b.JPG"), root + QStringLiteral("/a.jpg")}));
    // The name column is in lower case, while the path keeps the spelling on disk.
    EXPECT_EQ(rows().value(root + QStringLiteral("/Trips/b.JPG")).name, QStringLiteral("b.jpg"));
    // "1 folder" counts the library's folders, not the subfolder Trips inside it.
    EXPECT_EQ(mark.lines(), (QStringList{QStringLiteral("local index: 2 pictures in 1 folder, 2 to read, 0 gone"),
                                         QStringLiteral("local index: 2 of 2 read")}));
    EXPECT_EQ(library->count(), 2);
    EXPECT_EQ(library->perFolder().value(root), 2);
    EXPECT_FALSE(library->indexing());
    EXPECT_TRUE(library->lastUpdate().has_value());
    EXPECT_EQ(library->status(), QStringLiteral("2 pictures on this computer"));
}

TEST_F(LocalIndexTest, NextRunReadsOnlyNewAndChangedFilesAndDeletesGoneOnes)
{
    const QString same = picture(QStringLiteral("same.jpg"), 1);
    const QString nudged = picture(QStringLiteral("nudged.jpg"), 2);
    const QString touched = picture(QStringLiteral("touched.jpg"), 3);
    const QString redrawn = picture(QStringLiteral("redrawn.jpg"), 4);
    const QString deleted = picture(QStringLiteral("deleted.jpg"), 5);
    index();
    const auto before = rows();
    ASSERT_EQ(before.size(), 5);

    // The two sides of the limit: times less than a second apart count as equal, a full second
    // counts as a change.
    shiftTime(nudged, 0.9);
    shiftTime(touched, 1.0);
    // This save may come less than a second after the first one, which would pass as unchanged by
    // time. Its new byte count can still give it away.
    test::scene(40, QSize(400, 300)).save(redrawn, "JPEG", 90);
    QFile::remove(deleted);
    picture(QStringLiteral("new.jpg"), 6);
    const LogMark mark;
    index();

    // Found are same, nudged, touched, redrawn and new. The last three are read, and the deleted
    // one is the row that goes.
    EXPECT_EQ(mark.lines(), (QStringList{QStringLiteral("local index: 5 pictures in 1 folder, 3 to read, 1 gone"),
                                         QStringLiteral("local index: 3 of 3 read")}));
    const auto after = rows();
    EXPECT_EQ(after.size(), 5);
    EXPECT_FALSE(after.contains(deleted));
    EXPECT_EQ(after.value(same), before.value(same));
    // The row keeps its old mtime, so the 0.9 s difference is still there for the next run to
    // compare.
    EXPECT_EQ(after.value(nudged), before.value(nudged)) << "a 0.9 s shift is not a change";
    EXPECT_NE(after.value(touched).mtime, before.value(touched).mtime);

    const LogMark quiet;
    index();
    // Nothing to read now shows that the second run stored the new times and sizes of the files it
    // read.
    EXPECT_EQ(quiet.lines(), (QStringList{QStringLiteral("local index: 5 pictures in 1 folder, 0 to read, 0 gone"),
                                          QStringLiteral("local index: 0 of 0 read")}));
}

TEST_F(LocalIndexTest, RequestsDuringARunMakeExactlyOneFollowUpRunAndOneKickAfterIt)
{
    picture(QStringLiteral("a.jpg"), 1);
    QSignalSpy started(library.get(), &LocalLibrary::runStarted);
    QSignalSpy stale(library.get(), &LocalLibrary::searchStale);
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);

    // The first call starts a run. The other three come while it is under way, with no event loop
    // turning in between, and are folded into a single second run.
    library->update();
    library->update();
    library->update();
    library->update();
    // Checked without waiting: runStarted is sent from within update() itself.
    EXPECT_EQ(started.count(), 1);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));

    EXPECT_EQ(started.count(), 2);
    // chainEnded comes once for the whole chain, after the follow-up run, not once for each run.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(stale.count(), 1) << "only the first run changed rows";
    EXPECT_FALSE(library->indexing());

    // A request after the chain has ended starts a run at once.
    library->update();
    EXPECT_EQ(started.count(), 3);
    // One chainEnded is already on record, so more than one is needed to show that this chain has
    // ended too.
    ASSERT_TRUE(ended.count() > 1 || ended.wait(kDeadlineMs));
}

TEST_F(LocalIndexTest, AFolderUnderTwoSpellingsIsIndexedOnceUnderTheFirst)
{
    picture(QStringLiteral("a.jpg"), 1);
    picture(QStringLiteral("Trips/b.jpg"), 2);
    const QString link = dir.filePath(QStringLiteral("Linked"));
    ASSERT_TRUE(QFile::link(root, link));

    struct Case {
        QStringList folders;
        QString spelling;
    };
    // The folder listed first decides the spelling of the paths. In the last case, Trips lies
    // inside root and the link leads back to root, yet both files are stored once, under root.
    const Case cases[] = {
        {{link}, link},
        {{link, root}, link},
        {{root, link}, root},
        {{root, root + QStringLiteral("/Trips"), link}, root},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so that the paths found come from this case's folder list and not
        // from rows of the one before.
        test::await(library->db().on([](LocalDB &d) { d.exec(QStringLiteral("DELETE FROM pics")); }));
        library->setFolders(c.folders);
        index();
        EXPECT_EQ(rows().keys(), (QStringList{c.spelling + QStringLiteral("/Trips/b.jpg"), c.spelling + QStringLiteral("/a.jpg")}))
            << c.folders.join(u' ').toStdString();
    }
}

TEST_F(LocalIndexTest, NestedFoldersReadEachFileOnceButCountItTwice)
{
    picture(QStringLiteral("Trips/b.jpg"), 2);
    library->setFolders({root, root + QStringLiteral("/Trips")});
    const LogMark mark;
    index();
    // b.jpg is found once under each folder, which makes 2 pictures, but both finds have the same
    // path and so need one read.
    EXPECT_EQ(mark.lines(), (QStringList{QStringLiteral("local index: 2 pictures in 2 folders, 1 to read, 0 gone"),
                                         QStringLiteral("local index: 1 of 1 read")}));
    EXPECT_EQ(library->perFolder().value(root), 1);
    EXPECT_EQ(library->perFolder().value(root + QStringLiteral("/Trips")), 1);
}

TEST_F(LocalIndexTest, MissingFoldersFindNothingAndChangeNothing)
{
    QSignalSpy stale(library.get(), &LocalLibrary::searchStale);
    library->setFolders({dir.filePath(QStringLiteral("nowhere"))});
    const LogMark mark;
    index();
    // A folder that doesn't exist isn't counted, hence 0 folders although one is set. The run
    // still writes both of its log lines.
    EXPECT_EQ(mark.lines(), (QStringList{QStringLiteral("local index: 0 pictures in 0 folders, 0 to read, 0 gone"),
                                         QStringLiteral("local index: 0 of 0 read")}));
    // searchStale belongs to changed rows, and here none changed.
    EXPECT_EQ(stale.count(), 0);
    EXPECT_EQ(library->status(), QStringLiteral("No pictures indexed yet"));
}

TEST_F(LocalIndexTest, ADefaultFolderTheHomeLacksIsPassedOverQuietlyAndIndexedOnceItIsMade)
{
    // The home has its Pictures only; its Desktop comes after the first start.
    library->setFolders(LocalLibrary::defaultFolders(dir.path()));
    // root is the Pictures folder of this made-up home, so the picture lands in one of the default
    // folders.
    const QString first = picture(QStringLiteral("a.jpg"), 1);
    // LogMark keeps only the index's own lines. The absent folders mustn't be named anywhere in
    // the log, so the whole text is searched from here.
    const qsizetype from = test::logText().size();
    const LogMark mark;
    index();
    EXPECT_EQ(rows().keys(), QStringList{first});
    EXPECT_EQ(mark.lines(), (QStringList{QStringLiteral("local index: 1 picture in 1 folder, 1 to read, 0 gone"),
                                         QStringLiteral("local index: 1 of 1 read")}));
    const QString log = test::logText().mid(from);
    EXPECT_FALSE(log.contains(QStringLiteral("Desktop")) || log.contains(QStringLiteral("Downloads"))) << log.toStdString();

    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    ASSERT_TRUE(test::writeScene(desktop + QStringLiteral("/b.jpg"), 2));
    // setFolders() isn't called again: the list still holds Desktop, and each run looks anew at
    // which folders exist.
    index();
    EXPECT_EQ(rows().keys(), (QStringList{desktop + QStringLiteral("/b.jpg"), first}));
    EXPECT_EQ(library->perFolder().value(desktop), 1);
}

TEST_F(LocalIndexTest, StopBeforeTheNextFolderWritesNothingButTheRunStillEnds)
{
    picture(QStringLiteral("a.jpg"), 1);
    const QString second = dir.filePath(QStringLiteral("Second"));
    QDir().mkpath(second);
    library->setFolders({root, second});
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
    const LogMark mark;

    // Stop is pressed while the first folder is walked; the run sees it before the second.
    QObject::connect(library.get(), &LocalLibrary::phaseChanged, library.get(), [this] {
        // The phase is compared as shown to the user, with the folder's last name and the ellipsis
        // character. If that wording changes, stop is never pressed and the test fails because the
        // row is written.
        if (library->phase() == QStringLiteral("Looking for pictures in Pictures…")) {
            EXPECT_EQ(library->status(), library->phase());
            library->setStopRequested(true);
        }
    });
    library->update();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));

    EXPECT_TRUE(rows().isEmpty());
    // A run stopped this early doesn't log its counts either. It still sets lastUpdate and sends
    // chainEnded, so whoever waits for the end is released.
    EXPECT_TRUE(mark.lines().isEmpty()) << mark.lines().join(u'\n').toStdString();
    EXPECT_TRUE(library->lastUpdate().has_value());
    EXPECT_FALSE(library->indexing());
}

TEST_F(LocalIndexTest, EveryPictureTypeIsIndexedWithItsSizeHashesAndThumbnail)
{
    // One photograph in every picture type; the raw types are DNG files under each name, as
    // no Debian tool writes the cameras' own formats.
    const QImage photo = test::scene(7, QSize(640, 480));
    QStringList paths;
    for (const QString &extension : LocalAnalyzer::pictureExtensions()) {
        const QString path = root + QStringLiteral("/photo.") + extension;
        ASSERT_TRUE(test::writeSample(photo, path)) << extension.toStdString();
        paths << path;
    }
    const LogMark mark;
    index();

    struct Row {
        qint64 w, h, dhash;
        bool print;
    };
    const auto stored = test::await(library->db().on([](LocalDB &d) {
        QMap<QString, Row> found;
        // The print itself isn't fetched: IS NOT NULL yields 1 or 0, which is enough to know that
        // one was stored.
        d.query(QStringLiteral("SELECT path, w, h, dhash, print IS NOT NULL FROM pics"), {}, [&found](const LocalDB::Row &row) {
            found.insert(row.text(0), {row.int64(1), row.int64(2), row.int64(3), row.int64(4) != 0});
        });
        return found;
    }));
    // One file for each of the 26 picture extensions. A type added to pictureExtensions() changes
    // this number and the one below. value(1) gives an empty string if the line is absent, so the
    // check fails instead of reading past the list.
    EXPECT_EQ(mark.lines().value(1), QStringLiteral("local index: 26 of 26 read"));
    ASSERT_EQ(stored.size(), 26);
    const qint64 jpeg = stored.value(root + QStringLiteral("/photo.jpg")).dhash;
    for (const QString &path : std::as_const(paths)) {
        SCOPED_TRACE(path.toStdString());
        const Row row = stored.value(path);
        EXPECT_EQ(row.w, 640);
        EXPECT_EQ(row.h, 480);
        EXPECT_TRUE(row.print);
        // The XOR leaves a 1 wherever the two hashes differ and popcount counts them. Up to 2 of
        // 64 may differ, because lossy formats don't decode to quite the same pixels.
        EXPECT_LE(std::popcount(quint64(row.dhash ^ jpeg)), 2) << "the same photograph as the JPEG";
        EXPECT_TRUE(LocalAnalyzer::fineHash(QUrl::fromLocalFile(path))) << "a thumbnail of the file";
    }
}

TEST_F(LocalIndexTest, AFileNoReaderCanReadIsTriedAgainOnlyOnceItChanges)
{
    picture(QStringLiteral("a.jpg"), 1);
    const QString broken = root + QStringLiteral("/broken.heic");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The start looks like a HEIC file, but no picture follows. The length 24 is given because the
    // text contains zero bytes, and the literal is split after \x18 so that the f of ftyp isn't
    // read as another hex digit.
    file.write(QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + QByteArray(8000, 'x'));
    file.close();
    const auto unread = [this] {
        return test::await(library->db().on([](LocalDB &d) {
            QStringList found;
            d.query(QStringLiteral("SELECT path FROM unread"), {}, [&found](const LocalDB::Row &row) { found << row.text(0); });
            return found;
        }));
    };

    const LogMark first;
    index();
    // "2 of 2 read" counts files tried: the broken one is included, although it gets no row.
    EXPECT_EQ(first.lines(), (QStringList{QStringLiteral("local index: 2 pictures in 1 folder, 2 to read, 0 gone"),
                                          QStringLiteral("local index: 2 of 2 read")}));
    EXPECT_EQ(rows().keys(), QStringList{root + QStringLiteral("/a.jpg")});
    EXPECT_EQ(unread(), QStringList{broken});

    const LogMark unchanged;
    index();
    // The entry in unread works like a row here: as long as the file is unchanged, it isn't due
    // for reading.
    EXPECT_EQ(unchanged.lines(), (QStringList{QStringLiteral("local index: 2 pictures in 1 folder, 0 to read, 0 gone"),
                                              QStringLiteral("local index: 0 of 0 read")}));

    // Saved again, now as a real picture: read, indexed and no longer remembered as unreadable.
    ASSERT_TRUE(test::writeSample(test::scene(3, QSize(640, 480)), broken));
    // The new file may be written within a second of the broken one. Five seconds more make the
    // change of time certain.
    shiftTime(broken, 5);
    const LogMark changed;
    index();
    EXPECT_EQ(changed.lines(), (QStringList{QStringLiteral("local index: 2 pictures in 1 folder, 1 to read, 0 gone"),
                                            QStringLiteral("local index: 1 of 1 read")}));
    EXPECT_TRUE(rows().contains(broken));
    EXPECT_TRUE(unread().isEmpty());

    // Broken again: its row goes, it is remembered and left alone; once gone, it is forgotten.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8000, 'x'));
    file.close();
    // Rewriting set the time back to now, while the indexed time lies up to 5 s ahead. Shifting by
    // 10 puts it clearly past that.
    shiftTime(broken, 10);
    index();
    EXPECT_FALSE(rows().contains(broken));
    EXPECT_EQ(unread(), QStringList{broken});
    const LogMark broke;
    index();
    EXPECT_EQ(broke.lines().value(0), QStringLiteral("local index: 2 pictures in 1 folder, 0 to read, 0 gone"));
    QFile::remove(broken);
    // The entry in unread goes in the same way as a row does when its file is gone.
    index();
    EXPECT_TRUE(unread().isEmpty());
}

TEST_F(LocalIndexTest, FilesUnder4096BytesAreLeftOutAndOneOfExactly4096IsRead)
{
    // One small picture, padded after its end to the byte counts around the floor.
    QImage image(LocalAnalyzer::kSmallest * 2, LocalAnalyzer::kSmallest * 2, QImage::Format_RGB32);
    // A flat colour with a one-pixel diagonal compresses to far less than 4095 bytes, which leaves
    // room for the padding.
    image.fill(QColor(30, 120, 200));
    for (int x = 0; x < image.width(); ++x)
        image.setPixelColor(x, x, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    // The padding is size minus bytes.size(), so a larger PNG could not be brought to the exact
    // sizes wanted.
    ASSERT_LT(bytes.size(), 4095);
    // A PNG ends with its own end chunk, so the zeros after it change the byte count but not the
    // picture.
    for (const auto &[name, size] : {std::pair{"under.png", 4095}, std::pair{"floor.png", 4096}}) {
        QFile file(root + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes + QByteArray(size - bytes.size(), '\0'));
    }
    const LogMark mark;

    index();

    EXPECT_EQ(rows().keys(), QStringList{root + QStringLiteral("/floor.png")});
    EXPECT_EQ(rows().value(root + QStringLiteral("/floor.png")).size, 4096);
    // The file of 4095 bytes isn't even counted as found: the floor applies while looking for
    // files, before any reading.
    EXPECT_EQ(mark.lines().value(0), QStringLiteral("local index: 1 picture in 1 folder, 1 to read, 0 gone"));
}

// Rows are stored 64 to a transaction and the rest at the end. Files no reader can read are
// remembered along with them and never make a batch of rows smaller.
TEST_F(LocalIndexTest, RowsAreWrittenInBatchesOf64AndTheRestAtTheEnd)
{
    for (int i = 0; i < 130; ++i)
        picture(QStringLiteral("p%1.jpg").arg(i), quint32(i + 1));
    for (int i = 0; i < 70; ++i) {
        QFile junk(root + QStringLiteral("/junk%1.jpg").arg(i));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // 5000 bytes of one letter: above the size floor, so the file is tried, but no reader can
        // make a picture of it.
        junk.write(QByteArray(5000, char('a' + i % 26)));
    }
    QSignalSpy batches(library.get(), &LocalLibrary::batchWritten);

    index();

    QList<qsizetype> sizes;
    for (const QList<QVariant> &batch : std::as_const(batches))
        sizes << batch.value(0).value<qsizetype>();
    // batchWritten carries the number of rows stored: 64 + 64 + 2 = 130. If the 70 junk files took
    // up places in a batch, the first numbers would be below 64.
    EXPECT_EQ(sizes, (QList<qsizetype>{64, 64, 2}));
    EXPECT_EQ(rows().size(), 130);
    // The unreadable files were stored too: the next run doesn't read them again.
    const LogMark again;
    index();
    // 130 pictures and 70 junk files are found, and none is due.
    EXPECT_EQ(again.lines().value(0), QStringLiteral("local index: 200 pictures in 1 folder, 0 to read, 0 gone"));
}

TEST_F(LocalIndexTest, StopWhileReadingKeepsWhatWasReadAndTheNextRunReadsTheRest)
{
    for (int i = 0; i < 12; ++i)
        picture(QStringLiteral("p%1.jpg").arg(i), quint32(i + 1));
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
    const LogMark mark;
    // Stop is pressed as the reading starts: the first answer in is kept, the rest dropped.
    const QMetaObject::Connection stopping = QObject::connect(library.get(), &LocalLibrary::todoChanged, library.get(), [this] {
        if (library->todo() > 0)
            library->setStopRequested(true);
    });
    library->update();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));
    // Must go before the second run, or the handler would press stop again as soon as that run has
    // 11 files to read.
    QObject::disconnect(stopping);

    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(mark.lines(), (QStringList{QStringLiteral("local index: 12 pictures in 1 folder, 12 to read, 0 gone"),
                                         QStringLiteral("local index: 1 of 12 read")}));
    EXPECT_FALSE(library->indexing());

    // Cleared before the next update(), so that the second run can go through to its end.
    library->setStopRequested(false);
    const LogMark again;
    index();
    EXPECT_EQ(rows().size(), 12);
    // All 12 are found again, but the one stored before the stop is unchanged, leaving 11.
    EXPECT_EQ(again.lines().value(0), QStringLiteral("local index: 12 pictures in 1 folder, 11 to read, 0 gone"));
}

// The file operations' side of the index, over the same folder fixture.
class InStepTest : public LocalIndexTest
{
};

TEST_F(InStepTest, MovesRenamesTrashAndPutBackKeepTheRowsTrue)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString c = picture(QStringLiteral("c.jpg"), 3);
    index();
    const auto before = rows();

    // Rename and move, on disk and in the index.
    const QString renamed = root + QStringLiteral("/Été 2.JPG");
    const QString movedTo = root + QStringLiteral("/Trips/b.jpg");
    QDir().mkpath(root + QStringLiteral("/Trips"));
    // The test renames the files on disk itself; moved() is then told of the pairs and brings the
    // rows into line.
    ASSERT_TRUE(QFile::rename(a, renamed));
    ASSERT_TRUE(QFile::rename(b, movedTo));
    // The last pair names a path without a row. It must pass without an error and without adding
    // one.
    test::await(library->moved({{a, renamed}, {b, movedTo}, {root + QStringLiteral("/none.jpg"), root + QStringLiteral("/x.jpg")}}));
    EXPECT_EQ(rows().value(renamed).name, QStringLiteral("été 2.jpg"));
    // The folder column is in lower case as well, so the whole expected path is lowered, the
    // temporary folder's part included.
    EXPECT_EQ(rows().value(movedTo).folder, (root + QStringLiteral("/Trips")).toLower());
    EXPECT_EQ(rows().value(renamed).added, before.value(a).added);

    // Trash into a folder outside the library, then undo.
    const QString trash = dir.filePath(QStringLiteral("Trash"));
    QDir().mkpath(trash);
    ASSERT_TRUE(QFile::rename(c, trash + QStringLiteral("/c.jpg")));
    // forget() hands back the rows it removed, and putBack() restores them from that list, so the
    // caller has to keep it for as long as undo is possible. never.jpg had no row and adds nothing
    // to the list.
    const LocalLibrary::Rows forgotten = test::await(library->forget({c, root + QStringLiteral("/never.jpg")}));
    ASSERT_EQ(forgotten.size(), 1);
    EXPECT_FALSE(rows().contains(c));
    EXPECT_EQ(library->count(), 2);
    ASSERT_TRUE(QFile::rename(trash + QStringLiteral("/c.jpg"), c));
    test::await(library->putBack(forgotten));
    // Equal in every field of Stored, with the old added time, so undo doesn't make the picture
    // look newly added.
    EXPECT_EQ(rows().value(c), before.value(c));
    EXPECT_EQ(library->count(), 3);

    const LogMark mark;
    index();
    // Renaming keeps a file's modification time, so the moved and restored rows still match their
    // files and nothing is read again.
    EXPECT_EQ(mark.lines(), (QStringList{QStringLiteral("local index: 3 pictures in 1 folder, 0 to read, 0 gone"),
                                         QStringLiteral("local index: 0 of 0 read")}));
}

TEST_F(InStepTest, MovingOntoAnIndexedPathLeavesOneRowAndEmptyListsDoNothing)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    index();
    const auto before = rows();
    QSignalSpy counted(library.get(), &LocalLibrary::perFolderChanged);
    QSignalSpy cleared(library.get(), &LocalLibrary::tablesCleared);

    // Empty lists send neither signal, so callers needn't check for them first.
    EXPECT_TRUE(test::await(library->forget({})).isEmpty());
    test::await(library->putBack({}));
    test::await(library->moved({}));
    EXPECT_EQ(counted.count(), 0);
    EXPECT_EQ(cleared.count(), 0);

    // Only the index is told; the files stay where they are. b already has a row, which must give
    // way to the one coming from a.
    test::await(library->moved({{a, b}}));
    const auto after = rows();
    ASSERT_EQ(after.size(), 1);
    // The surviving row is a's under b's path, as its added time shows.
    EXPECT_EQ(after.value(b).added, before.value(a).added);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(InStepTest, ForgetAndPutBackRestoreNullPrintsAndNullTextsAsEmpty)
{
    const QString p = root + QStringLiteral("/x.jpg");
    test::await(library->db().on([p](LocalDB &d) {
        // std::nullopt is stored as NULL. clip isn't named at all, so it starts out as NULL too.
        d.run(QStringLiteral("INSERT INTO pics (path, size, mtime, print, labels, dhash, added) VALUES (?,?,?,?,?,?,?)"),
              {{p, 5000, 12.5, std::nullopt, std::nullopt, qint64(-3), 99.25}});
    }));
    const auto forgotten = test::await(library->forget({p}));
    ASSERT_EQ(forgotten.size(), 1);
    test::await(library->putBack(forgotten));
    const auto back = test::await(library->db().on([p](LocalDB &d) {
        QStringList found;
        // typeof() tells NULL from an empty value, which would both read as an empty string
        // otherwise.
        d.query(QStringLiteral("SELECT typeof(print), labels, typeof(labels), dhash, added, typeof(clip) FROM pics WHERE path = ?"),
                {p}, [&found](const LocalDB::Row &row) {
                    for (int i = 0; i < 6; ++i)
                        found << row.text(i);
                });
        return found;
    }));
    // After the round trip the print is still NULL, but the labels have become an empty text. The
    // negative dhash and the fraction in added come back unchanged.
    EXPECT_EQ(back, (QStringList{QStringLiteral("null"), QString(), QStringLiteral("text"), QStringLiteral("-3"),
                                 QStringLiteral("99.25"), QStringLiteral("null")}));
}

} // namespace
