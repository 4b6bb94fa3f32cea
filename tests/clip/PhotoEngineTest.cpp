/*
 * Takes a PhotoEngine through its phases against a local HTTP server: launch check, download,
 * pause, cancel, removal and the start of the runtime. The calls start work whose end is announced
 * later, so the tests make a call and then wait for a phase. The fixture makes the engine's files
 * once for the suite, serves them from memory and builds an engine on a fresh home for each test.
 * The current Classifier and the log are shared by the process, so the one is reset and the other
 * is read from a remembered size.
 */
#include "clip/PhotoEngine.h"

#include "clip/Clip.h"
#include "clip/ClipPass.h"
#include "clip/EngineLoader.h"
#include "local/LocalLibrary.h"
#include "platform/Classifier.h"
#include "runtime/Log.h"
#include "support/EngineTable.h"
#include "support/LocalHttpServer.h"
#include "support/ServedEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "support/LogTail.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Phase = PhotoEngine::Phase;



// Waits on the engine's announcements until `done` holds; false when it didn't in time.
bool waitUntil(PhotoEngine &engine, const std::function<bool()> &done, int ms = 60000)
{
    return test::waitForEngine(engine, done, ms);
}

class PhotoEngineTest : public ::testing::Test
{
protected:
    // Makes the files once for all tests, which only read or copy them. A failure is kept in
    // s_made and reported by each SetUp.
    static void SetUpTestSuite()
    {
        s_source = new QTemporaryDir;
        s_made = test::makeFullEngine(s_source->path());
    }
    static void TearDownTestSuite()
    {
        delete s_source;
        s_source = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_made);
        ASSERT_TRUE(m_home.isValid());
        m_library = std::make_unique<LocalLibrary>(m_home.filePath(QStringLiteral("index.sqlite")));
        for (const QString &name : test::engineNames()) {
            QFile file(s_source->filePath(name));
            // The server gets the whole content, so a test may later change one answer without
            // touching the shared files.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            m_server.answer(("/mvm-" + name + ".bin").toUtf8(),
                            {200, file.readAll(), "application/octet-stream", {}, std::nullopt, false});
        }
    }

    void TearDown() override
    {
        // The engine goes first, while the library, server and home it uses still exist. The
        // classifier outlives it as state of the process, so it is reset for the next test.
        m_engine.reset();
        Classifier::use(nullptr);
    }

    // Builds the engine over this test's home and library. The new engine is made before the old
    // one is destroyed, and the reference holds only until the next call or TearDown. The library
    // is fetched through a callback that captures the fixture, so the fixture must outlive the
    // engine.
    PhotoEngine &engine(QList<EnginePiece> pieces)
    {
        m_engine = std::make_unique<PhotoEngine>(
            PhotoEngine::Setup{std::move(pieces), dir(), [this]() -> LocalLibrary & { return *m_library; }});
        m_engine->setPassDelays(0, 0);
        m_engine->loader().setWaits({1, 1}, std::chrono::milliseconds(20));
        return *m_engine;
    }
    PhotoEngine &served() { return engine(test::piecesOf(s_source->path(), m_server.base() + u'/')); }

    QString dir() const { return m_home.filePath(QStringLiteral("engines/photo-search")); }
    QStringList files() const { return QDir(dir()).entryList(QDir::Files, QDir::Name); }

    static QTemporaryDir *s_source;
    static bool s_made;
    // Members are destroyed in reverse order, so the home directory is deleted after the library
    // whose database lies in it.
    QTemporaryDir m_home;
    std::unique_ptr<LocalLibrary> m_library;
    test::LocalHttpServer m_server;
    std::unique_ptr<PhotoEngine> m_engine;
};

QTemporaryDir *PhotoEngineTest::s_source = nullptr;
bool PhotoEngineTest::s_made = false;

TEST_F(PhotoEngineTest, before_the_launch_check_nothing_is_installed_or_asked_for)
{
    PhotoEngine &e = served();
    EXPECT_EQ(e.phase(), Phase::starting);
    EXPECT_FALSE(e.installed());
    EXPECT_FALSE(e.downloading());
    EXPECT_FALSE(e.wantsAttention());
    // No write for the group and neither read nor write for others; the mask leaves reading by the
    // group out of the check.
    EXPECT_EQ(QFile::permissions(dir()) & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther), 0);
}

TEST_F(PhotoEngineTest, the_launch_check_finds_nothing_a_part_file_or_the_whole_engine)
{
    struct Case {
        const char *what;
        std::function<void(const QString &)> lay;
        Phase phase;
        const char *line;
    };
    const Case cases[] = {
        {"empty", [](const QString &) {}, Phase::absent, "photo search: not downloaded"},
        {"part-way",
         [](const QString &d) {
             // The ".part" ending marks an unfinished piece, and its 10000 bytes are what the log
             // line reports.
             QFile part(d + QStringLiteral("/clip_text.onnx.part"));
             part.open(QIODevice::WriteOnly);
             part.write(QByteArray(10000, 'p'));
         },
         Phase::paused, "photo search: part-way (10000 bytes)"},
        {"installed",
         [](const QString &d) {
             for (const QString &name : test::engineNames())
                 QFile::copy(s_source->filePath(name), d + u'/' + name);
         },
         Phase::ready, "photo search: installed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last round's engine must be gone before its directory is cleared, and the files must
        // be in place before prepare() looks for them.
        m_engine.reset();
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
        c.lay(dir());
        PhotoEngine &e = served();
        // Both values are taken before prepare(), so a line or a step from an earlier round can't
        // satisfy the checks below.
        const qint64 logged = test::logSize();
        const qint64 generation = m_library->clipGeneration();
        e.prepare();
        ASSERT_TRUE(waitUntil(e, [&] { return e.phase() != Phase::starting; }));
        EXPECT_EQ(e.phase(), c.phase);
        EXPECT_TRUE(test::logSince(logged).contains(QString::fromUtf8(c.line)));
        if (c.phase == Phase::ready) {
            EXPECT_EQ(e.have(), e.total());
            // An engine found at launch is ready but not "just" ready; that is kept for a finished
            // download.
            EXPECT_FALSE(e.justReady());
            EXPECT_EQ(m_library->clipGeneration(), generation + 1);
            // The classifier of the engine takes over once its runtime has loaded.
            ASSERT_TRUE(QTest::qWaitFor([] { return !Classifier::current()->identifiers().isEmpty(); }, 20000));
            EXPECT_TRUE(e.installed());
        } else {
            EXPECT_TRUE(e.wantsAttention());
        }
        e.prepare(); // after the check it does nothing
        EXPECT_NE(e.phase(), Phase::starting);
    }
}

TEST_F(PhotoEngineTest, a_download_installs_every_piece_and_a_removal_takes_them_all_away)
{
    PhotoEngine &e = served();
    e.prepare();
    ASSERT_TRUE(waitUntil(e, [&] { return e.phase() == Phase::absent; }));
    const qint64 logged = test::logSize();
    // Taken after the launch check, so the one step expected below belongs to the download alone.
    const qint64 generation = m_library->clipGeneration();
    e.download();
    EXPECT_EQ(e.phase(), Phase::downloading);
    EXPECT_TRUE(e.downloading());
    e.download(); // a second call while downloading changes nothing
    // Failure ends the wait too; otherwise a failed download would use up the whole minute before
    // its problem is printed.
    ASSERT_TRUE(waitUntil(e, [&] { return e.phase() == Phase::ready || e.phase() == Phase::failed; }));
    ASSERT_EQ(e.phase(), Phase::ready) << EngineStateText::problem(e.problem()).toStdString();
    EXPECT_TRUE(e.justReady());
    EXPECT_EQ(e.have(), e.total());
    EXPECT_EQ(m_library->clipGeneration(), generation + 1);
    EXPECT_TRUE(test::logSince(logged).contains(QStringLiteral("photo search: downloaded and checked")));
    QStringList expected = test::engineNames();
    // The download leaves one file besides the pieces. files() lists by name, so the expected list
    // is sorted after the addition.
    expected << QStringLiteral("verified.json");
    expected.sort();
    EXPECT_EQ(files(), expected);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Classifier::current()->identifiers().isEmpty(); }, 20000));
    ASSERT_NE(e.clip(), nullptr);

    // The removal lets go of the model and the classifier within the call itself; only the files
    // take until the absent phase. That is why these checks stand before the wait.
    e.remove();
    EXPECT_EQ(e.phase(), Phase::removing);
    EXPECT_FALSE(e.installed());
    EXPECT_EQ(e.clip(), nullptr);
    EXPECT_TRUE(Classifier::current()->identifiers().isEmpty()) << "the unavailable classifier is back";
    ASSERT_TRUE(waitUntil(e, [&] { return e.phase() == Phase::absent; }));
    EXPECT_EQ(e.have(), 0);
    EXPECT_FALSE(e.justReady());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(test::logSince(logged).contains(QStringLiteral("photo search: removed")));
}

TEST_F(PhotoEngineTest, a_table_without_digests_or_service_says_from_launch_that_it_cant_be_downloaded_yet)
{
    QList<EnginePiece> unpublished = test::piecesOf(s_source->path(), m_server.base() + u'/');
    // One piece without a digest is enough to make the whole table unpublished; the second table
    // has digests but no addresses.
    unpublished[1].sha256.clear();
    const QList<EnginePiece> nowhere = test::piecesOf(s_source->path(), {});
    for (const QList<EnginePiece> &table : {unpublished, nowhere}) {
        PhotoEngine &e = engine(table);
        EXPECT_FALSE(e.downloadable());
        e.prepare();
        // Known before any click: no invitation to download and no attention dot.
        ASSERT_TRUE(waitUntil(e, [&] { return e.phase() != Phase::starting; }));
        EXPECT_EQ(e.phase(), Phase::failed);
        EXPECT_EQ(e.problem(), PhotoEngine::Problem::unpublished());
        EXPECT_FALSE(e.wantsAttention());
        // Asking anyway changes nothing: same phase, same problem, and no request reaches the
        // server for either table.
        e.download();
        EXPECT_EQ(e.phase(), Phase::failed);
        EXPECT_EQ(e.problem(), PhotoEngine::Problem::unpublished());
        EXPECT_FALSE(e.wantsAttention());
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(PhotoEngineTest, pause_keeps_the_part_file_and_cancel_deletes_everything)
{
    // The text model is never answered: the download stays on it until told otherwise.
    m_server.answer("/mvm-clip_text.onnx.bin", {200, {}, "application/octet-stream", {}, std::nullopt, true});
    PhotoEngine &e = served();
    e.prepare();
    ASSERT_TRUE(waitUntil(e, [&] { return e.phase() == Phase::absent; }));
    e.download();
    ASSERT_TRUE(waitUntil(e, [&] { return QFile::exists(dir() + QStringLiteral("/clip_text.onnx.part")); }));
    e.pause();
    ASSERT_TRUE(waitUntil(e, [&] { return e.phase() == Phase::paused; }));
    const qint64 kept = e.have();
    // The text model has sent nothing, so these bytes come from the runtime library, which was
    // already complete.
    EXPECT_GT(kept, 0);
    EXPECT_TRUE(QFile::exists(dir() + QStringLiteral("/libonnxruntime.so")));

    e.download();
    // Going on counts from the bytes already kept, not from zero.
    ASSERT_TRUE(waitUntil(e, [&] { return e.phase() == Phase::downloading && e.have() >= kept; }));
    e.cancelDownload();
    EXPECT_EQ(e.phase(), Phase::removing);
    ASSERT_TRUE(waitUntil(e, [&] { return e.phase() == Phase::absent; }));
    EXPECT_EQ(e.have(), 0);
    // Cancelling is no failure: it ends in the absent phase without a problem, and takes the
    // finished pieces along with the part file.
    EXPECT_FALSE(e.problem().has_value());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PhotoEngineTest, a_runtime_others_may_write_is_not_loaded)
{
    QDir().mkpath(dir());
    for (const QString &name : test::engineNames())
        ASSERT_TRUE(QFile::copy(s_source->filePath(name), dir() + u'/' + name));
    // Has to follow the copy, since QFile::copy() brings the permissions of its source along. All
    // files are present, so only the right of others to write sets this engine apart.
    QFile::setPermissions(dir() + QStringLiteral("/libonnxruntime.so"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    PhotoEngine &e = served();
    const qint64 logged = test::logSize();
    e.prepare();
    // Waits for the problem and not for the phase, since the files alone make the phase ready.
    ASSERT_TRUE(waitUntil(e, [&] { return e.problem().has_value(); }));
    // The phase speaks for the files, installed() for a runtime that started: here the first holds
    // and the second doesn't.
    EXPECT_EQ(e.phase(), Phase::ready);
    EXPECT_EQ(e.problem(), PhotoEngine::Problem::cantStart());
    EXPECT_FALSE(e.installed());
    EXPECT_TRUE(e.wantsAttention());
    const QString lines = test::logSince(logged);
    EXPECT_TRUE(lines.contains(QStringLiteral("libonnxruntime.so may be changed by others; not loaded")));
    EXPECT_TRUE(lines.contains(QStringLiteral("photo search: installed but could not start")));
    EXPECT_TRUE(Classifier::current()->identifiers().isEmpty());
}

} // namespace
