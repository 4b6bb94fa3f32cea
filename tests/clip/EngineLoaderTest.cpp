/*
 * Runs the engine loader against a local HTTP server and checks what it asks for, reports and
 * leaves on disk when answers drop, are refused, come back wrong or never end. Service plays the
 * download host, and Recorder brings the loader's events to the test's thread and waits for the
 * end of a run. The fixture joins them with two pieces of noise and a temporary folder. A test
 * sets up the answers first, then calls start() and waitEnd(), and only then reads the events,
 * requests and files.
 */
#include "clip/EngineLoader.h"

#include "runtime/Log.h"
#include "support/LocalHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "support/LogTail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using Event = EngineLoader::Event;
using Kind = Event::Kind;

// A fixed seed gives the same bytes on each run. Unlike a single repeated byte, noise also shows
// when a resumed download is joined at the wrong place.
QByteArray noise(quint32 seed, qint64 size)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

QString digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}



// The events of one loader, gathered on the main thread in their order.
class Recorder final : public QObject
{
public:
    QList<Event> events;

    // May be called on the loader's thread. The queued call carries a copy of the event to the
    // recorder's thread, so the list and m_loop are touched there alone and need no lock. Nothing
    // arrives until an event loop runs on that thread.
    void take(const Event &event)
    {
        QMetaObject::invokeMethod(this, [this, event] {
            // Added before the loop is told to quit, so that waitEnd finds the end in the list
            // when it counts again.
            events.append(event);
            if (m_loop && (event.kind == Kind::done || event.kind == Kind::failed || event.kind == Kind::stopped))
                m_loop->quit();
        }, Qt::QueuedConnection);
    }

    // Waits for the run's end (done, failed or stopped); false when none came in time.
    bool waitEnd(int ms = 30000)
    {
        // m_ends is the number of ends that earlier calls have already accounted for; only one
        // beyond it counts as new.
        const qsizetype seen = m_ends;
        // An end that came in while another event loop was running is reported at once, without a
        // further wait.
        if (countEnds() > seen)
            return (m_ends = countEnds(), true);
        QEventLoop loop;
        m_loop = &loop;
        // The timer belongs to the loop and goes with it, so it can't fire into a later wait. It
        // quits the loop just as an end does, which is why the result comes from counting again.
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop is a local variable; an event handled after this call must not find its
        // address.
        m_loop = nullptr;
        const bool ended = countEnds() > seen;
        m_ends = countEnds();
        return ended;
    }

    // The count has to go back with the list. If it stayed at 1, the next run's single end would
    // not be more than 1, and waitEnd would sit out its whole time.
    void reset()
    {
        events.clear();
        m_ends = 0;
    }

    // Needs at least one event, so it is read after a waitEnd that succeeded.
    [[nodiscard]] const Event &last() const { return events.last(); }
    // One event comes for each second left, so a wait of 2 shows up as 2, 1.
    [[nodiscard]] QList<int> retries() const
    {
        QList<int> seconds;
        for (const Event &event : events)
            if (event.kind == Kind::retrying)
                seconds << event.seconds;
        return seconds;
    }
    [[nodiscard]] int count(Kind kind) const
    {
        return int(std::count_if(events.begin(), events.end(), [kind](const Event &e) { return e.kind == kind; }));
    }

private:
    qsizetype countEnds() const
    {
        return std::count_if(events.begin(), events.end(), [](const Event &e) {
            return e.kind == Kind::done || e.kind == Kind::failed || e.kind == Kind::stopped;
        });
    }
    QEventLoop *m_loop = nullptr;
    qsizetype m_ends = 0;
};

// A download service of our own: each piece's bytes, answered as the test says.
class Service
{
public:
    // partial honours a Range header with a 206; whole ignores it and sends the piece from its
    // first byte.
    enum class Ranges { partial, whole };

    explicit Service(test::LocalHttpServer &server) : m_server(server) {}

    void serve(const QByteArray &name, QByteArray bytes)
    {
        // The bytes are copied into the handler, but the fields below are read at each request, so
        // a test can set them after serve() was called.
        m_server.respond("/" + name, [this, name, bytes](const test::LocalHttpServer::Request &request) {
            // Counts this piece's requests from 1, the refused ones included.
            const int n = ++m_asked[name];
            test::LocalHttpServer::Answer answer;
            answer.contentType = "application/octet-stream";
            if (n <= refusals) {
                answer.status = refusalStatus;
                answer.body = "busy";
                return answer;
            }
            qint64 from = 0;
            const QByteArray range = request.headers.value("range");
            if (range.startsWith("bytes=") && ranges == Ranges::partial) {
                // "bytes=150000-" loses its first six characters and the dash at the end, which
                // leaves 150000.
                from = range.mid(6).chopped(1).toLongLong();
                answer.status = 206;
                // The skew changes only the start that the header claims; the body still begins at
                // the byte asked for.
                const qint64 start = from + rangeSkew;
                // Asked for 150000 onwards, a piece of 300000 bytes gives "bytes
                // 150000-299999/300000".
                answer.headers.append({"Content-Range", "bytes " + QByteArray::number(start) + '-'
                                                            + QByteArray::number(bytes.size() - 1) + '/'
                                                            + QByteArray::number(bytes.size())});
            }
            answer.body = bytes.mid(from) + extra;
            // A connection that drops half-way: the whole length is promised, half is sent.
            if (dropFirst.contains(name) && n == refusals + 1) {
                // The length is taken before the body is cut: 300000 bytes are promised and 150000
                // sent.
                answer.length = answer.body.size();
                answer.body = answer.body.left(answer.body.size() / 2);
            }
            return answer;
        });
    }

    int asked(const QByteArray &name) const { return m_asked.value(name); }
    // Starts the counts at zero again, so that dropFirst applies to the next run's first request
    // too.
    void forget() { m_asked.clear(); }

    Ranges ranges = Ranges::partial;
    // How many requests for each piece are refused before the first real answer.
    int refusals = 0;
    int refusalStatus = 503;
    qint64 rangeSkew = 0;
    // Sent after the piece's own bytes, which makes the answer longer than the piece.
    QByteArray extra;
    QList<QByteArray> dropFirst;

private:
    test::LocalHttpServer &m_server;
    QHash<QByteArray, int> m_asked;
};

class EngineLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_one = noise(1, 300000);
        m_two = noise(2, 70000);
        m_service.serve("one.bin", m_one);
        m_service.serve("two.bin", m_two);
    }

    // A base passed in has to end with a slash, as the names are appended directly.
    QList<EnginePiece> pieces(const QString &base = {}) const
    {
        const QString root = base.isEmpty() ? m_server.base() + u'/' : base;
        return {{QStringLiteral("one.bin"), QUrl(root + QStringLiteral("one.bin")), m_one.size(), digest(m_one)},
                {QStringLiteral("two.bin"), QUrl(root + QStringLiteral("two.bin")), m_two.size(), digest(m_two)}};
    }

    std::unique_ptr<EngineLoader> loader(const QString &base = {})
    {
        auto made = std::make_unique<EngineLoader>(pieces(base), m_dir.path());
        // Set before start(), so no event of the run is missed.
        made->setOnEvent([this](const Event &event) { m_events.take(event); });
        made->setWaits({2, 4, 8}, std::chrono::milliseconds(20));
        return made;
    }

    // A missing file reads as empty bytes, which fails a comparison with a piece as it should.
    QByteArray file(const QString &name) const
    {
        QFile reading(m_dir.filePath(name));
        return reading.open(QIODevice::ReadOnly) ? reading.readAll() : QByteArray();
    }

    // A request without a Range header appears as an empty entry.
    QList<QByteArray> rangesAsked(const QByteArray &target) const
    {
        QList<QByteArray> asked;
        for (const auto &request : m_server.requests())
            if (request.target == target)
                asked << request.headers.value("range");
        return asked;
    }

    QTemporaryDir m_dir;
    test::LocalHttpServer m_server;
    Service m_service{m_server};
    // The loaders are locals of the test bodies and are gone before this member, which their
    // callbacks write to.
    Recorder m_events;
    QByteArray m_one;
    QByteArray m_two;
};

TEST_F(EngineLoaderTest, a_dropped_connection_resumes_from_the_part_file_with_a_range)
{
    struct Case {
        const char *what;
        Service::Ranges ranges;
        QByteArray secondRange;
    };
    const Case cases[] = {{"answered 206", Service::Ranges::partial, "bytes=150000-"},
                          {"answered 200", Service::Ranges::whole, "bytes=150000-"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The second case needs an empty folder, or it would find both pieces installed and fetch
        // nothing.
        EngineLoader::deleteAll(pieces(), m_dir.path(), false);
        m_events.reset();
        m_service.forget();
        m_service.ranges = c.ranges;
        m_service.dropFirst = {"one.bin"};
        auto run = loader();
        // The server's list keeps growing over both cases, so this case looks only at the requests
        // from here on.
        const qsizetype before = m_server.requests().size();
        run->start();
        ASSERT_TRUE(m_events.waitEnd());
        EXPECT_EQ(m_events.last().kind, Kind::done);
        EXPECT_EQ(file(QStringLiteral("one.bin")), m_one);
        EXPECT_EQ(file(QStringLiteral("two.bin")), m_two);
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("one.bin.part"))));
        EXPECT_EQ(m_events.retries().mid(0, 2), (QList<int>{2, 1}));
        QList<QByteArray> asked;
        for (qsizetype i = before; i < m_server.requests().size(); ++i)
            if (m_server.requests()[i].target == "/one.bin")
                asked << m_server.requests()[i].headers.value("range");
        // The network layer sends a request again by itself when the kept-alive connection of
        // the case before turns out closed; that copy is not one of the loader's attempts.
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        // Half of the 300000 bytes had arrived, so the second request asks from 150000. Answered
        // 200, the piece comes whole again, and adding it to the part file instead of starting
        // over would spoil the content checked above.
        EXPECT_EQ(asked, (QList<QByteArray>{"", c.secondRange}));
        QFile record(m_dir.filePath(QStringLiteral("verified.json")));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        const QJsonObject recorded = QJsonDocument::fromJson(record.readAll()).object();
        EXPECT_TRUE(recorded.contains(QStringLiteral("one.bin")));
        EXPECT_TRUE(recorded.contains(QStringLiteral("two.bin")));
    }
}

TEST_F(EngineLoaderTest, refusals_wait_longer_each_time_counting_down_then_give_up)
{
    // Far more refusals than one run asks for, so no attempt succeeds.
    m_service.refusals = 1000;
    auto run = loader();
    // Taken before the run, so that lines logged earlier can't satisfy the check at the end.
    const qint64 logged = test::logSize();
    run->start();
    ASSERT_TRUE(m_events.waitEnd());
    EXPECT_EQ(m_events.retries(), (QList<int>{2, 1, 4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(m_events.last().kind, Kind::failed);
    EXPECT_EQ(m_events.last().problem, EngineProblem::network());
    // The first request and one after each of the waits of 2, 4 and 8 seconds.
    EXPECT_EQ(m_service.asked("one.bin"), 4);
    EXPECT_TRUE(test::logSince(logged).contains(QStringLiteral("photo search: one.bin answered 503")));
}

TEST_F(EngineLoaderTest, data_between_failures_starts_the_waits_again)
{
    m_service.dropFirst = {"one.bin", "two.bin"};
    auto run = loader();
    run->start();
    ASSERT_TRUE(m_events.waitEnd());
    EXPECT_EQ(m_events.last().kind, Kind::done);
    // Each piece drops once. Had the data in between not reset the waits, the second would have
    // been 4, 3, 2, 1.
    EXPECT_EQ(m_events.retries(), (QList<int>{2, 1, 2, 1}));
}

TEST_F(EngineLoaderTest, a_range_answer_from_elsewhere_is_refused_and_the_piece_starts_over)
{
    QFile part(m_dir.filePath(QStringLiteral("one.bin.part")));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(m_one.left(1000));
    part.close();
    // The loader asks from 1000 and the answer claims to start at 1010; joining it to the part
    // file would put bytes in the wrong place.
    m_service.rangeSkew = 10;
    auto run = loader();
    run->start();
    // Every ranged answer is refused; the answer to the fresh start from 0 is whole.
    ASSERT_TRUE(m_events.waitEnd());
    EXPECT_EQ(m_events.last().kind, Kind::done);
    EXPECT_EQ(file(QStringLiteral("one.bin")), m_one);
    // The second request has no range, so the part file's 1000 bytes were given up.
    EXPECT_EQ(rangesAsked("/one.bin").mid(0, 2), (QList<QByteArray>{"bytes=1000-", ""}));
}

TEST_F(EngineLoaderTest, an_endless_answer_never_grows_the_part_file_past_its_piece)
{
    m_service.ranges = Service::Ranges::whole;
    // With this the answer for one.bin is 700000 bytes long, more than twice its piece.
    m_service.extra = noise(9, 400000);
    auto run = loader();
    run->start();
    ASSERT_TRUE(m_events.waitEnd());
    EXPECT_EQ(m_events.last().kind, Kind::done);
    EXPECT_EQ(QFileInfo(m_dir.filePath(QStringLiteral("one.bin"))).size(), m_one.size());
    // The piece's own bytes come first, so cutting at 300000 leaves exactly the content that the
    // digest expects.
    EXPECT_EQ(file(QStringLiteral("one.bin")), m_one);
}

TEST_F(EngineLoaderTest, a_piece_corrupted_once_downloads_again_and_a_bad_digest_gives_up)
{
    {
        // The variable is set for this block only; the next block must not run with it.
        const test::ScopedEnv corrupt("MVM_TEST_CORRUPT_ONCE", "one.bin");
        const qint64 logged = test::logSize();
        auto run = loader();
        run->start();
        ASSERT_TRUE(m_events.waitEnd());
        EXPECT_EQ(m_events.last().kind, Kind::done);
        EXPECT_EQ(file(QStringLiteral("one.bin")), m_one);
        // The spoiled download and the good one that replaced it.
        EXPECT_EQ(m_service.asked("one.bin"), 2);
        EXPECT_TRUE(test::logSince(logged).contains(QStringLiteral("photo search: one.bin didn't match its checksum (1)")));
    }
    // Without this the second run would find both pieces installed and never reach the digest
    // check.
    EngineLoader::deleteAll(pieces(), m_dir.path(), false);
    {
        const test::ScopedEnv bad("MVM_TEST_BADSHA", "two.bin");
        const qint64 logged = test::logSize();
        auto run = loader();
        run->start();
        ASSERT_TRUE(m_events.waitEnd());
        EXPECT_EQ(m_events.last().kind, Kind::failed);
        EXPECT_EQ(m_events.last().problem, EngineProblem::network());
        // A second mismatch of the same piece ends the run. The piece finished before it stays
        // installed, and the bad one does not.
        EXPECT_TRUE(test::logSince(logged).contains(QStringLiteral("photo search: two.bin didn't match its checksum (2)")));
        EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("one.bin"))));
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("two.bin"))));
    }
}

TEST_F(EngineLoaderTest, too_little_space_fetches_nothing)
{
    QFile part(m_dir.filePath(QStringLiteral("one.bin.part")));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(m_one.left(100000));
    part.close();
    const test::ScopedEnv space("MVM_FREE_BYTES", "0");
    auto run = loader();
    run->start();
    ASSERT_TRUE(m_events.waitEnd());
    // 200000 bytes of one.bin and 70000 of two.bin are missing, 270000 in all. The loader wants a
    // tenth more, so the problem names 297000 needed and 0 free.
    const qint64 missing = m_one.size() - 100000 + m_two.size();
    EXPECT_EQ(m_events.last().problem, EngineProblem::space(missing * 11 / 10, 0));
    // The space is checked before the first request goes out.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(EngineLoaderTest, no_network_on_the_first_attempt_gives_up_at_once)
{
    // A port nobody listens on: the connection is refused before any answer.
    QString closed;
    {
        // Takes a port and gives it up at the end of the block; only its address is kept.
        test::LocalHttpServer gone;
        closed = gone.base() + u'/';
    }
    auto run = loader(closed);
    run->start();
    ASSERT_TRUE(m_events.waitEnd());
    EXPECT_EQ(m_events.last().kind, Kind::failed);
    // A connection that fails at the very start is not waited for, unlike the 503 answers above,
    // which are tried again.
    EXPECT_TRUE(m_events.retries().isEmpty());
}

TEST_F(EngineLoaderTest, a_stop_runs_its_closure_after_the_request_ended_and_keeps_the_part_file)
{
    // Takes the place of the answer set in SetUp, so that the request for one.bin is still open
    // when the stop comes.
    m_server.respond("/one.bin", [this](const test::LocalHttpServer::Request &) {
        test::LocalHttpServer::Answer answer;
        answer.contentType = "application/octet-stream";
        answer.silent = true;
        return answer;
    });
    auto run = loader();
    run->start();
    // The request is in flight once its first progress event has come.
    QEventLoop loop;
    // Looks every 10 ms because the progress event and the server's request can come in either
    // order; the single shot below ends the wait after 10 seconds.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_events.count(Kind::progress) > 0 && !m_server.requests().isEmpty())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(m_events.count(Kind::progress), 1);
    // On the loader's thread: the closure runs first, then the stopped event is sent.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    // The flags are written on the loader's thread and read on this one, hence atomic, and shared
    // because the closures keep copies.
    auto ranFirst = std::make_shared<std::atomic<bool>>(false);
    // Notes the flag at the moment the stopped event is sent. Looking at it only after the event
    // had been queued to this thread would not prove which came first.
    run->setOnEvent([this, ran, ranFirst](const Event &event) {
        if (event.kind == Kind::stopped)
            *ranFirst = ran->load();
        m_events.take(event);
    });
    run->stop([ran] { *ran = true; });
    ASSERT_TRUE(m_events.waitEnd());
    EXPECT_EQ(m_events.last().kind, Kind::stopped);
    EXPECT_TRUE(ranFirst->load()) << "the closure ran before the stopped event";
    // A stop leaves the part file in place, so a later run can go on from it.
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("one.bin.part"))));
}

} // namespace
