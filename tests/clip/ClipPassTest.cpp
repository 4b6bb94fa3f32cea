/*
 * Drives the background pass that fills the index's clip column with picture vectors, using an
 * engine, a library and picture files in a temporary folder. The usual path is to write pictures,
 * index them so that rows with a NULL clip exist, kick the pass, wait for jobEnded and read the
 * column back. Where a test must catch a job half way, it holds the pass with a movable clock, a
 * hold or a latch inside the encoding. The last test needs no engine and checks only how pictures
 * are decoded.
 */
#include "clip/ClipPass.h"

#include "clip/Clip.h"
#include "clip/ClipClassifier.h"
#include "clip/PhotoEngine.h"
#include "local/GeneratedPictures.h"
#include "local/IndexTesting.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "model/Sight.h"
#include "platform/Classifier.h"
#include "runtime/Settings.h"
#include "support/Await.h"
#include "support/EngineTable.h"
#include "support/LogTail.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

using Phase = PhotoEngine::Phase;
// The limit of each wait, two minutes. A wait returns as soon as its condition holds, so only a
// failing test spends it all.
constexpr int kDeadlineMs = 120000;

// Gives each test its own pictures folder, index and engine folder under one temporary home. The
// engine reaches the library through a callable that dereferences m_library, so the library has to
// be made first and let go last.
class ClipPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(test::fullEngine().isEmpty());
        ASSERT_TRUE(m_home.isValid());
        m_pictures = m_home.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(m_pictures);
        // Both settings are written before the library is built, so it can't start out with the
        // folder of an earlier test.
        Settings::setValue(QStringLiteral("localFolders"), QStringList{m_pictures});
        Settings::setValue(QStringLiteral("localReadText"), false);
        m_library = std::make_unique<LocalLibrary>(m_home.filePath(QStringLiteral("index.sqlite")));
        // An engine folder of the test's own: a removal deletes it. The pass the launch kicks
        // finds an empty index and ends.
        m_engine = test::readyEngine(test::fullEngine(), m_home.filePath(QStringLiteral("engine")),
                                     [this]() -> LocalLibrary & { return *m_library; }, kDeadlineMs);
        ASSERT_TRUE(m_engine);
    }

    void TearDown() override
    {
        // The engine goes before the library its callable refers to. The classifier in use is
        // shared by the whole process, so it is reset as well; otherwise the next test could begin
        // with one that holds this test's encoders.
        m_engine.reset();
        m_library.reset();
        Classifier::use(nullptr);
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. The path comes
    // back even when writing failed, and the test is then marked as failed.
    QString picture(const QString &name, quint32 seed) const
    {
        const QString path = m_pictures + u'/' + name;
        EXPECT_TRUE(test::writeScene(path, seed));
        return path;
    }

    // The clip column of each row: -1 for NULL, else the blob's length.
    QHash<QString, qsizetype> clips() const
    {
        // The three outcomes must stay apart: -1 is a row still to be done, 0 is an empty blob
        // that marks an unreadable picture, and 2048 is a stored vector. Keys are bare file names,
        // which works because the tests write into a single folder.
        const auto reading = [](LocalDB &d) {
            QHash<QString, qsizetype> found;
            d.query(QStringLiteral("SELECT path, clip FROM pics"), {}, [&found](const LocalDB::Row &row) {
                found.insert(QFileInfo(row.text(0)).fileName(), row.isNull(1) ? -1 : row.blob(1).size());
            });
            return found;
        };
        // The callable is handed over by reference, so it has to live until the query has run;
        // await blocks here until then.
        return test::await(m_library->db().on(std::cref(reading)));
    }

    QHash<QString, QString> labels() const
    {
        const auto reading = [](LocalDB &d) {
            QHash<QString, QString> found;
            d.query(QStringLiteral("SELECT path, labels FROM pics"), {}, [&found](const LocalDB::Row &row) {
                found.insert(QFileInfo(row.text(0)).fileName(), row.text(1));
            });
            return found;
        };
        return test::await(m_library->db().on(std::cref(reading)));
    }

    // Runs one job to its end. The spy exists before the kick, so an early end can't be missed;
    // false means that the deadline passed.
    bool passOnce()
    {
        QSignalSpy ended(&m_engine->pass(), &ClipPass::jobEnded);
        m_engine->pass().kick(0);
        return ended.wait(kDeadlineMs);
    }

    // Members are destroyed in reverse order, so the temporary folder outlives the library and the
    // engine, whose files lie in it.
    QTemporaryDir m_home;
    QString m_pictures;
    std::unique_ptr<LocalLibrary> m_library;
    std::unique_ptr<PhotoEngine> m_engine;
};

// 17 pictures make batches of 8, 8 and 1, so the last batch is a partial one. The counts go from
// (0, 17) over (8, 17) to (17, 17) and then back to (0, 0).
TEST_F(ClipPassTest, an_indexing_run_starts_the_pass_which_stores_every_vector_in_batches)
{
    for (int i = 0; i < 17; ++i)
        picture(QStringLiteral("p%1.jpg").arg(i), quint32(i + 1));
    // From here the end of an indexing run starts the pass, which is why this test never kicks it.
    m_engine->pass().follow(*m_library);
    QList<std::pair<int, int>> progress;
    QObject::connect(m_engine.get(), &PhotoEngine::stateChanged, m_engine.get(),
            [&] { progress.append({m_engine->passDone(), m_engine->passTotal()}); });
    // Set up before the indexing, because the pass starts by itself and its end must not slip by.
    QSignalSpy ended(&m_engine->pass(), &ClipPass::jobEnded);
    const qint64 generation = m_library->clipGeneration();
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    ASSERT_TRUE(ended.wait(kDeadlineMs));

    const QHash<QString, qsizetype> stored = clips();
    ASSERT_EQ(stored.size(), 17);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        EXPECT_EQ(it.value(), ClipPass::kVectorBytes) << it.key().toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), std::make_pair(0, 17));
    EXPECT_TRUE(progress.contains(std::make_pair(8, 17))) << "the first batch is published at once";
    EXPECT_TRUE(progress.contains(std::make_pair(17, 17))) << "and the last one always";
    // 16 is allowed but not demanded: the second batch may go unpublished on its own. A count such
    // as 5 would mean progress was published inside a batch.
    for (const auto &[done, total] : progress)
        EXPECT_TRUE(done == 0 || done == 8 || done == 16 || done == 17) << done;
    EXPECT_EQ(progress.last(), std::make_pair(0, 0));
    // Asks for at least two raises of the generation across the run and the pass; a single one at
    // the very end would fail.
    EXPECT_GT(m_library->clipGeneration(), generation + 1);
}

// The comparison is bit for bit: 512 floats of 4 bytes each make the 2048 bytes.
TEST_F(ClipPassTest, the_stored_vector_is_the_encoders_answer_for_the_decoded_picture)
{
    const QString path = picture(QStringLiteral("one.jpg"), 7);
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    ASSERT_TRUE(passOnce());
    const auto reading = [](LocalDB &d) {
        QByteArray blob;
        d.query(QStringLiteral("SELECT clip FROM pics"), {}, [&blob](const LocalDB::Row &row) { blob = row.blob(0); });
        return blob;
    };
    const QByteArray blob = test::await(m_library->db().on(std::cref(reading)));
    // The expected vector starts from the pass's own decoding. Another way of loading or scaling
    // could change pixels slightly, and the bytes would no longer be equal.
    const std::optional<QImage> decoded = ClipPass::picture(path);
    ASSERT_TRUE(decoded);
    const std::optional<Clip::Vector> expected = m_engine->clip()->embedImage(*decoded);
    ASSERT_TRUE(expected);
    ASSERT_EQ(blob.size(), 2048);
    EXPECT_EQ(0, std::memcmp(blob.constData(), expected->data(), 2048));
}

TEST_F(ClipPassTest, unreadable_files_are_marked_missing_ones_skipped_and_changed_ones_redone)
{
    const QString broken = picture(QStringLiteral("broken.jpg"), 1);
    const QString gone = picture(QStringLiteral("gone.jpg"), 2);
    const QString kept = picture(QStringLiteral("kept.jpg"), 3);
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    // Garbage under the indexed time: the row still matches, the file no longer decodes.
    const QDateTime when = QFileInfo(broken).lastModified();
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(6000, 'x'));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(passOnce());
    // The broken file leaves an empty blob, so its row counts as dealt with. The missing file
    // leaves NULL, so its row is still open.
    QHash<QString, qsizetype> stored = clips();
    EXPECT_EQ(stored.value(QStringLiteral("broken.jpg")), 0);
    EXPECT_EQ(stored.value(QStringLiteral("gone.jpg")), -1);
    EXPECT_EQ(stored.value(QStringLiteral("kept.jpg")), 2048);

    // A changed file gets a new row from the indexer, and with it a new vector.
    ASSERT_TRUE(test::writeScene(kept, 99));
    // ReadWrite keeps the new picture's bytes, where WriteOnly would truncate them. The time is
    // set 10 s ahead so that it surely differs from the indexed one, even if the whole test runs
    // within a second.
    QFile touch(kept);
    ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touch.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    touch.close();
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    // Read before the pass runs again: the new row starts from NULL and doesn't inherit the vector
    // of the old picture.
    EXPECT_EQ(clips().value(QStringLiteral("kept.jpg")), -1);
    ASSERT_TRUE(passOnce());
    stored = clips();
    EXPECT_EQ(stored.value(QStringLiteral("kept.jpg")), 2048);
    EXPECT_EQ(stored.value(QStringLiteral("broken.jpg")), 0) << "a marked row is not tried again";
}

// Covers a removal that meets a job still in its wait, before anything has been stored.
TEST_F(ClipPassTest, removing_the_engine_mid_pass_stops_it_and_a_later_kick_does_nothing)
{
    for (int i = 0; i < 5; ++i)
        picture(QStringLiteral("r%1.jpg").arg(i), quint32(40 + i));
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    ClipPass &pass = m_engine->pass();
    QSignalSpy ended(&pass, &ClipPass::jobEnded);
    // The hold is in seconds. 600 s is far beyond the test's deadline of 120 s, so the job can't
    // get past its wait by itself.
    pass.hold(600); // the job waits before its first sweep
    pass.kick(0);
    ASSERT_TRUE(pass.running());
    m_engine->remove();
    EXPECT_FALSE(pass.running());
    EXPECT_EQ(m_engine->clip(), nullptr);
    EXPECT_FALSE(m_engine->installed());
    QSignalSpy changes(m_engine.get(), &PhotoEngine::stateChanged);
    // stateChanged may come several times before the folder is gone, so the phase is checked again
    // after each one. It is also checked first, in case the removal is already complete.
    while (m_engine->phase() != Phase::absent)
        ASSERT_TRUE(changes.wait(kDeadlineMs));
    EXPECT_EQ(m_engine->passDone(), 0);
    EXPECT_EQ(m_engine->passTotal(), 0);
    pass.kick(0);
    EXPECT_FALSE(pass.running());
    EXPECT_EQ(ended.count(), 0) << "a cancelled job's end changes nothing";
    for (const qsizetype clip : clips())
        EXPECT_EQ(clip, -1);
}

// The race: the engine is removed while a batch is encoding. The batch is held just before
// its second picture reaches the encoder until the removal has deleted the engine's files;
// then it goes on. The closed encoders open nothing again, and the cancelled job stores and
// publishes nothing.
TEST_F(ClipPassTest, a_batch_encoding_when_the_engine_goes_opens_stores_and_publishes_nothing)
{
    for (int i = 0; i < 10; ++i)
        picture(QStringLiteral("b%1.jpg").arg(i), quint32(60 + i));
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));

    // Shared with the pass's thread, which may outlive a failed test: the guard lets the
    // batch go whatever happens, and no wait of either side is unbounded.
    struct Latch {
        // Counts the pictures that reach the hook. It is atomic because the hook runs on the
        // pass's thread while the test reads it. The first semaphore signals from the batch to the
        // test, the second from the test to the batch.
        std::atomic<int> seen{0};
        QSemaphore reached;
        QSemaphore go;
    };
    const auto latch = std::make_shared<Latch>();
    // A shared_ptr made with a deleter runs it even for a null pointer, so this releases the batch
    // on every way out of the test. After a normal run it is a second release, which merely leaves
    // one permit over.
    const std::shared_ptr<void> letGo(nullptr, [latch](void *) { latch->go.release(); });
    ClipPass &pass = m_engine->pass();
    pass.setBeforeEncoding([latch](const QString &) {
        // The old value is compared: the first picture sees 0 and goes through, the second sees 1
        // and stops here. One picture is therefore already past the hook when the engine goes, and
        // its result must be dropped too.
        if (latch->seen++ == 1) {
            latch->reached.release();
            latch->go.tryAcquire(1, kDeadlineMs);
        }
    });
    QSignalSpy changes(m_engine.get(), &PhotoEngine::stateChanged);
    pass.kick(0);
    // Polls with tryAcquire so that the event loop keeps running; a blocking acquire on this
    // thread would hold up the events the pass and the engine depend on.
    ASSERT_TRUE(QTest::qWaitFor([&latch] { return latch->reached.tryAcquire(); }, kDeadlineMs));
    ASSERT_EQ(m_engine->passTotal(), 10);
    // Only a weak pointer is kept. A strong one would keep the encoders alive, and the wait for
    // their expiry below could never succeed.
    const std::weak_ptr<Clip> clip = m_engine->clip();
    const qint64 logFrom = test::logSize();
    m_engine->remove();
    while (m_engine->phase() != Phase::absent)
        ASSERT_TRUE(changes.wait(kDeadlineMs));
    // The files must be gone before the batch goes on; only then would an attempt to open an
    // encoder again fail and show up in the log.
    ASSERT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("engine/") + Clip::kImageFile)));

    latch->go.release();
    // The batch holds the encoders until it has ended and its job has given up.
    ASSERT_TRUE(QTest::qWaitFor([&clip] { return clip.expired(); }, kDeadlineMs));
    // The third picture never reaches the hook, although the first batch could hold eight of the
    // ten.
    EXPECT_EQ(latch->seen, 2) << "the batch stops at the next picture";
    EXPECT_EQ(m_engine->passDone(), 0);
    EXPECT_EQ(m_engine->passTotal(), 0);
    const QHash<QString, qsizetype> stored = clips();
    ASSERT_EQ(stored.size(), 10);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        EXPECT_EQ(it.value(), -1) << it.key().toStdString() << ": nothing is stored for a removed engine";
    // Only lines written since the removal began are read, so a start that failed earlier can't be
    // mistaken for one here.
    const QString written = test::logSince(logFrom);
    EXPECT_FALSE(written.contains(QStringLiteral("didn't start"))) << written.toStdString();
}

// The pass gives way while the user scrolls, for 4 s after a search by meaning and while the
// indexer works. The holds are measured by a clock the test moves; each look at it is one
// round of the pass's wait.
TEST_F(ClipPassTest, the_pass_waits_out_a_scroll_a_search_and_an_indexing_run)
{
    picture(QStringLiteral("w.jpg"), 5);
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    m_library->setPhotoEngine(m_engine.get());
    ClipPass &pass = m_engine->pass();
    QDateTime now = QDateTime::currentDateTimeUtc();
    int looks = 0;
    // Counting the looks shows that the pass is still going round its wait, without relying on
    // real time.
    pass.setClock([&now, &looks] {
        ++looks;
        return now;
    });
    // A first job installs the pass's watch on the application's events.
    ASSERT_TRUE(passOnce());
    // These live outside the table because the hold of one case creates a task that has to survive
    // until it is awaited after the loop. They are optional because they are filled only when
    // their case runs.
    QSemaphore gate;
    std::optional<QCoro::Task<>> blocker;
    std::optional<QCoro::Task<std::optional<QList<RawHit>>>> search;
    // A bare QObject is target enough: the pass watches events at the application, not at a
    // window.
    QObject target;
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);

    // Each case begins a hold and knows how to end it. The cases run in turn on one engine, so
    // each has to leave the pass idle and free for the next.
    const struct {
        const char *name;
        std::function<void()> hold;
        std::function<void()> release;
    } cases[] = {
        {"a scroll holds it for a second", [&] { QCoreApplication::sendEvent(&target, &wheel); },
         [&] { now = now.addMSecs(1001); }},
        {"a search by meaning holds it for 4 s",
         [&] { search.emplace(m_library->clipSearch(QStringLiteral("cat"), QString(), {})); },
         [&] {
             // The two steps bracket the limit: after 3999 ms the hold still stands, after 4001 ms
             // it is over. Two further looks in between make sure that the pass has read the new
             // time and gone on waiting.
             now = now.addMSecs(3999);
             const int at = looks;
             ASSERT_TRUE(QTest::qWaitFor([&] { return looks >= at + 2; }, kDeadlineMs));
             EXPECT_EQ(clips().value(QStringLiteral("w.jpg")), -1) << "still held a moment before the 4 s";
             now = now.addMSecs(2);
         }},
        {"an indexing run holds it until it ends",
         [&] {
             // The index's queue is kept busy, so the run stays in its comparison.
             blocker.emplace(m_library->db().on([&gate](LocalDB &) { gate.acquire(); }));
             m_library->update();
             ASSERT_TRUE(m_library->indexing());
         },
         [&] { gate.release(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the picture back to NULL. Without this, the second and third job would find their
        // work already done and the final check would pass on the old vector.
        const auto clearing = [](LocalDB &d) { d.run(QStringLiteral("UPDATE pics SET clip = NULL"), {LocalDB::Args{}}); };
        test::await(m_library->db().on(std::cref(clearing)));
        QSignalSpy ended(&pass, &ClipPass::jobEnded);
        c.hold();
        pass.kick(0);
        ASSERT_TRUE(pass.running());
        const int at = looks;
        // Three more looks mean that the pass has come back to its wait several times, not just
        // that it hasn't begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return looks >= at + 3; }, kDeadlineMs));
        // Still in its wait: it hasn't counted its work yet (nor read the busy index).
        EXPECT_EQ(m_engine->passTotal(), 0);

        c.release();
        ASSERT_TRUE(ended.wait(kDeadlineMs));
        EXPECT_EQ(clips().value(QStringLiteral("w.jpg")), ClipPass::kVectorBytes);
    }
    // Both tasks are finished before the locals they refer to go away. Their results don't matter
    // here; the search served only to cause the hold.
    test::await(std::move(*blocker));
    test::await(std::move(*search));
}

TEST_F(ClipPassTest, a_kick_while_a_job_runs_makes_one_more_job_after_it)
{
    picture(QStringLiteral("k.jpg"), 6);
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    ClipPass &pass = m_engine->pass();
    // The time stands still until the test moves it, so the 10 s hold can't run out between the
    // kicks and all of them surely meet a running job.
    QDateTime now = QDateTime::currentDateTimeUtc();
    pass.setClock([&now] { return now; });
    pass.hold(10);
    QSignalSpy ended(&pass, &ClipPass::jobEnded);
    pass.kick(0);
    ASSERT_TRUE(pass.running());
    // Asked again while it runs: once or twice, one more job follows.
    pass.kick(0);
    pass.kick(0);
    // 11 s is past the 10 s hold, and the clock then stays there, so the second job isn't held
    // either.
    now = now.addSecs(11);

    ASSERT_TRUE(ended.wait(kDeadlineMs));
    EXPECT_EQ(clips().value(QStringLiteral("k.jpg")), ClipPass::kVectorBytes);
    EXPECT_TRUE(pass.running()) << "the job asked for follows at once";
    ASSERT_TRUE(ended.wait(kDeadlineMs));
    EXPECT_FALSE(pass.running()) << "and nothing after it";
    // Three kicks, two jobs: the first kick starts one, and the two that came during it are merged
    // into one more.
    EXPECT_EQ(ended.count(), 2);
}

TEST_F(ClipPassTest, labels_of_the_clip_classifier_reach_the_index_and_the_subject_check)
{
    const QString path = picture(QStringLiteral("labelled.jpg"), 5);
    ASSERT_FALSE(Classifier::current()->identifiers().isEmpty()) << "the engine's classifier is in use";
    // Two labels of our own over the engine's encoders: one of them is always confident.
    Classifier::use(std::make_shared<ClipClassifier>(m_engine->clip(),
                                                     QStringList{QStringLiteral("red_sand"), QStringLiteral("sky")}));
    ASSERT_TRUE(test::indexOnce(*m_library, kDeadlineMs));
    // The index keeps the labels as one text, joined by ", " and with spaces in place of
    // underscores.
    const QString stored = labels().value(QStringLiteral("labelled.jpg"));
    ASSERT_FALSE(stored.isEmpty());
    const QString first = stored.split(QStringLiteral(", ")).first();
    // The subject check reads the typed word as one of the classifier's identifiers and
    // confirms it on the picture.
    const QStringList asked = Sight::labels({first});
    // If the first stored label is "red sand", the check has to find the identifier "red_sand"
    // again.
    ASSERT_EQ(asked, QStringList{QString(first).replace(u' ', u'_')});
    const std::optional<QImage> decoded = ClipPass::picture(path);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(Sight::showsNow(*decoded, asked));
}

// Checks the decoding that the pass feeds to its encoder, without an engine or an index.
TEST(ClipPassPicture, large_pictures_are_decoded_scaled_with_their_orientation)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(test::scene(3, QSize(2000, 1000)).save(wide, "JPEG", 90));
    const std::optional<QImage> scaled = ClipPass::picture(wide);
    ASSERT_TRUE(scaled);
    // The longer side comes down from 2000 to 512 and the shorter follows in proportion: 1000 ×
    // 512 / 2000 = 256.
    EXPECT_EQ(scaled->size(), QSize(512, 256));
    const QString rotated = dir.filePath(QStringLiteral("rotated.jpg"));
    QFile out(rotated);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(test::withOrientation(test::encoded(test::scene(4, QSize(200, 100)), "JPEG", 90), 6));
    out.close();
    const std::optional<QImage> turned = ClipPass::picture(rotated);
    ASSERT_TRUE(turned);
    // Orientation 6 is a quarter turn, so width and height change places. At 200 × 100 the picture
    // is already small enough and keeps its scale.
    EXPECT_EQ(turned->size(), QSize(100, 200));
    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    QFile bad(junk);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(5000, 'j'));
    bad.close();
    // A file that doesn't decode gives no value; the pass records such a picture with the empty
    // blob.
    EXPECT_FALSE(ClipPass::picture(junk));
}

} // namespace
