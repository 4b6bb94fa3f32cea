/*
 * Runs the application as a process of its own in --engine mode and checks the lines it prints,
 * its exit codes and the files it leaves. For the long test a generated engine folder is served
 * over HTTP from inside the test, and two environment variables tell the application where to
 * fetch the pieces and which ones to expect. Two runs share one home folder, so the second starts
 * from the partial download the first left. The two short tests pass no such variables and expect
 * the download to fail. Output is compared whole where it is fixed and by pattern where it holds
 * times or byte counts.
 */
#include "diagnostics/AppRun.h"
#include "local/GeneratedPictures.h"
#include "support/EngineTable.h"
#include "support/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Anchoring makes the pattern cover the whole line, so stray text before or after the expected
// words fails the check.
bool matches(const QString &pattern, const QString &line)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(line).hasMatch();
}

// Builds the files list as the STATE line prints it: the names b and a become ["a", "b"], and no
// names give []. Because it sorts a copy, a caller may append names in any order.
QString quoted(const QStringList &names)
{
    QStringList sorted = names;
    sorted.sort();
    for (QString &name : sorted)
        name = u'"' + name + u'"';
    return u'[' + sorted.join(QStringLiteral(", ")) + u']';
}

// The download service for the application's own process: a server on a thread of its own,
// since this thread blocks while the application runs. The merges file trickles, so thresholds
// inside it meet a transfer in flight.
class Service
{
public:
    // The server is created inside the invoked lambda so that it belongs to m_thread, whose event
    // loop answers requests while the test's thread waits for the application. The blocking call
    // also makes m_server and m_base ready before the constructor returns, so base() needs no
    // lock.
    explicit Service(const QString &source)
    {
        m_thread.start();
        // Created without a parent, since Qt refuses to move an object that has one to another
        // thread. The thread has to be running by the first blocking call, which would otherwise
        // wait forever.
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_context, [this, source] {
            m_server = new test::LocalHttpServer;
            for (const QString &name : test::engineNames()) {
                QFile file(source + u'/' + name);
                file.open(QIODevice::ReadOnly);
                const QByteArray bytes = file.readAll();
                // The path is the piece's name between /mvm- and .bin, so clip_vocab.bin is served
                // as /mvm-clip_vocab.bin.bin. mergesRanges() compares against the same form, so
                // the two must change together.
                const QByteArray target = ("/mvm-" + name + ".bin").toUtf8();
                const bool slow = name == QStringLiteral("bpe_simple_vocab_16e6.txt.gz");
                // The bytes are captured by value because the handler runs after this turn of the
                // loop, and its locals, are gone.
                m_server->respond(target, [bytes, slow](const test::LocalHttpServer::Request &request) {
                    test::LocalHttpServer::Answer answer;
                    answer.contentType = "application/octet-stream";
                    qint64 from = 0;
                    const QByteArray range = request.headers.value("range");
                    if (range.startsWith("bytes=")) {
                        // Reads the open-ended form of the header: bytes=200000- loses its first
                        // six characters and the closing dash, which leaves 200000. Without a
                        // Range header the offset stays 0 and the whole file is sent.
                        from = range.mid(6).chopped(1).toLongLong();
                        answer.status = 206;
                        // A file of 1000 bytes resumed at 400 answers bytes 400-999/1000: the last
                        // position counts from zero, hence the minus one, while the figure after
                        // the slash is the full size.
                        answer.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + '-'
                                                                    + QByteArray::number(bytes.size() - 1) + '/'
                                                                    + QByteArray::number(bytes.size())});
                    }
                    answer.body = bytes.mid(from);
                    answer.trickle = slow ? 4096 : 0;
                    return answer;
                });
            }
            m_base = m_server->base() + u'/';
        }, Qt::BlockingQueuedConnection);
    }

    ~Service()
    {
        // The server is deleted on the thread it lives on, and before the loop is told to stop,
        // because the blocking call needs that loop to run it. The wait at the end keeps m_thread
        // from being destroyed while it still runs, which Qt treats as fatal.
        QMetaObject::invokeMethod(m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_context->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }

    [[nodiscard]] QString base() const { return m_base; }
    // The Range headers of the merges file's requests so far.
    [[nodiscard]] QList<QByteArray> mergesRanges() const
    {
        QList<QByteArray> ranges;
        // Reads the list on the server's own thread, so it can't change during the copy. Capturing
        // ranges by reference holds because the call blocks until the lambda has finished. A
        // request without the header still adds an entry, so the size of the result is the number
        // of requests.
        QMetaObject::invokeMethod(m_context, [this, &ranges] {
            for (const auto &request : m_server->requests())
                if (request.target == "/mvm-bpe_simple_vocab_16e6.txt.gz.bin")
                    ranges << request.headers.value("range");
        }, Qt::BlockingQueuedConnection);
        return ranges;
    }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    // Used only from calls that run on m_thread.
    test::LocalHttpServer *m_server = nullptr;
    QString m_base;
};

TEST(EngineMode, the_steps_download_quit_resume_drop_pause_index_pass_search_and_remove)
{
    QTemporaryDir source;
    QTemporaryDir home;
    QTemporaryDir pictures;
    ASSERT_TRUE(test::makeFullEngine(source.path()));
    for (const char *name : {"zanzibar.jpg", "quokka.jpg", "umbrella.jpg"})
        ASSERT_TRUE(test::scene(quint32(qHash(QByteArray(name))), QSize(320, 240)).save(pictures.filePath(name), "JPEG", 90));
    Service service(source.path());
    QProcessEnvironment environment = test::appEnvironment(home.path());
    environment.insert(QStringLiteral("MVM_ENGINE_BASE"), service.base());
    environment.insert(QStringLiteral("MVM_ENGINE_PIECES"), QString::fromUtf8(test::tableOf(source.path(), {})));

    qint64 total = 0;
    qint64 before = 0; // the bytes of the pieces ahead of the merges file
    // The thresholds in the steps count bytes over the whole download, so an offset meant for the
    // merges file has to be added to the size of the pieces ahead of it.
    for (const EnginePiece &piece : test::piecesOf(source.path(), {})) {
        total += piece.bytes;
        if (piece.name == QStringLiteral("libonnxruntime.so") || piece.name == QStringLiteral("clip_vocab.bin"))
            before += piece.bytes;
    }
    const QString folder = home.filePath(QStringLiteral("support/engines/photo-search"));

    const test::AppRun first = test::runAppWith(
        environment, {QStringLiteral("--engine"), QStringLiteral("state"), QStringLiteral("download"),
                      QStringLiteral("quit@%1").arg(before + 200000)});
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.code, 3) << first.out.toStdString() << first.err.toStdString();
    EXPECT_EQ(first.lines().value(0), QStringLiteral("STATE absent have 0 of %1 problem nil files []").arg(total));
    EXPECT_EQ(first.lines().value(1), QStringLiteral("DOWNLOAD from 0 bytes (phase absent)"));
    const QString quit = first.lineStarting(QStringLiteral("QUIT mid-download at "));
    ASSERT_TRUE(matches(QStringLiteral("QUIT mid-download at (\\d+) \\(as if the app closed\\)"), quit)) << first.out.toStdString();
    EXPECT_TRUE(first.lineStarting(QStringLiteral("HEARTBEAT download")).size() > 0);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/bpe_simple_vocab_16e6.txt.gz.part")));
    // Marks where the first run's requests end, so that mid(asked) below sees only those of the
    // second.
    const qsizetype asked = service.mergesRanges().size();

    // The drop and the pause lie 600,000 and 1,000,000 bytes into the merges file, both past the
    // 200,000 where the first run was told to quit, so the resumed transfer still meets them in
    // this order.
    const test::AppRun second = test::runAppWith(
        environment,
        {QStringLiteral("--engine"), QStringLiteral("state"), QStringLiteral("download"),
         QStringLiteral("drop@%1").arg(before + 600000), QStringLiteral("pause@%1").arg(before + 1000000),
         QStringLiteral("bogus@1"), QStringLiteral("state"), QStringLiteral("index"), pictures.path(),
         QStringLiteral("pass"), QStringLiteral("search"), QStringLiteral("zanzibar"), QStringLiteral("remove"),
         QStringLiteral("state"), QStringLiteral("fly")});
    ASSERT_TRUE(second.finished);
    // Steps the application doesn't know, such as fly at the end, don't turn the exit code into a
    // failure.
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    const QStringList lines = second.lines();
    const QString out = second.out;
    ASSERT_TRUE(matches(QStringLiteral("STATE paused have (\\d+) of %1 problem nil files \\[.*\\]").arg(total), lines.value(0)))
        << out.toStdString();
    EXPECT_TRUE(lines.value(0).contains(QStringLiteral("\"bpe_simple_vocab_16e6.txt.gz.part\"")));
    EXPECT_TRUE(matches(QStringLiteral("DOWNLOAD from \\d+ bytes \\(phase paused\\)"), lines.value(1)));
    EXPECT_FALSE(second.lineStarting(QStringLiteral("  dropping the connection at ")).isEmpty()) << out.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("photo search: connection dropped (test)")));
    EXPECT_FALSE(second.lineStarting(QStringLiteral("  pause at ")).isEmpty());
    EXPECT_TRUE(matches(QStringLiteral("  PAUSED have \\d+; continuing in 3 s"), second.lineStarting(QStringLiteral("  PAUSED"))));
    EXPECT_TRUE(matches(QStringLiteral("  \\w+ \\d+\\.\\d of \\d+\\.\\d MB, \\d+\\.\\d MB/s, retry in \\d+"),
                        second.lineStarting(QStringLiteral("  downloading"))));
    // There is one download step, so reaching ready after the dropped connection means the
    // application retried by itself.
    EXPECT_TRUE(matches(QStringLiteral("DOWNLOAD ended: ready \\(problem nil\\) in \\d+ s, retried yes"),
                        second.lineStarting(QStringLiteral("DOWNLOAD ended"))))
        << out.toStdString();
    // The second run resumed the part file the first one left.
    const QList<QByteArray> ranges = service.mergesRanges().mid(asked);
    ASSERT_FALSE(ranges.isEmpty());
    EXPECT_TRUE(ranges.first().startsWith("bytes=")) << ranges.first().toStdString();
    // verified.json is not among the engine's pieces but lies beside them once the download is
    // ready.
    QStringList installed = test::engineNames();
    installed << QStringLiteral("verified.json");
    // One arg(total) fills both places marked %1, which gives "have N of N".
    EXPECT_TRUE(lines.contains(QStringLiteral("STATE ready have %1 of %1 problem nil files %2").arg(total).arg(quoted(installed))))
        << out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("INDEXED 3 pictures")));
    EXPECT_TRUE(matches(QStringLiteral("PASS done in \\d+\\.\\d s: \\d+ pictures had work, 3 have vectors now"),
                        second.lineStarting(QStringLiteral("PASS done"))))
        << out.toStdString();
    // The file named by the words is found by them; the tiny encoders may also match others by meaning.
    EXPECT_TRUE(matches(QStringLiteral("SEARCH \"zanzibar\": [1-3] results in \\d+\\.\\d\\d s: (.+, )?zanzibar\\.jpg(, .+)?"),
                        second.lineStarting(QStringLiteral("SEARCH"))))
        << out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("REMOVED: phase absent, clip loaded false, files left []")));
    // The unknown step prints the last line, so the state after the removal is the one before it.
    EXPECT_EQ(lines.value(lines.size() - 2), QStringLiteral("STATE absent have 0 of %1 problem nil files []").arg(total));
    EXPECT_EQ(lines.last(), QStringLiteral("unknown step fly"));
    for (const char *label : {"HEARTBEAT download", "HEARTBEAT index", "HEARTBEAT pass", "HEARTBEAT search"})
        EXPECT_FALSE(second.lineStarting(QString::fromLatin1(label)).isEmpty()) << label;
}

TEST(EngineMode, without_a_published_service_the_download_says_it_cant_be_done_yet)
{
    const test::AppRun run = test::runApp({QStringLiteral("--engine"), QStringLiteral("download"), QStringLiteral("state")});
    ASSERT_TRUE(run.finished);
    // A failed download is a result to report, not a failure of the run.
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(matches(QStringLiteral("DOWNLOAD ended: failed \\(problem Optional\\(MirvoImages\\.PhotoEngine\\.Problem\\.unpublished\\)\\) in \\d+ s, retried no"),
                        run.lineStarting(QStringLiteral("DOWNLOAD ended"))))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("photo search: the engine can't be downloaded yet")));
}

// A pause asked for when the download has already ended would be waited for forever: the run
// says so and fails instead.
TEST(EngineMode, a_pause_that_cant_come_ends_the_run_with_a_line_and_a_failure)
{
    const test::AppRun run = test::runApp({QStringLiteral("--engine"), QStringLiteral("download"), QStringLiteral("pause@0"),
                                           QStringLiteral("state")},
                                          90000);
    ASSERT_TRUE(run.finished) << run.out.toStdString();
    // The download fails here as in the test above, which exits with 0; the pause that can't be
    // met is what makes this 1. The state step behind it prints nothing, since the NO PAUSE line
    // is the last.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.lineStarting(QStringLiteral("  pause at ")), QStringLiteral("  pause at 0"));
    EXPECT_EQ(run.lines().last(), QStringLiteral("  NO PAUSE: the download is over (phase failed)")) << run.out.toStdString();
}

} // namespace
