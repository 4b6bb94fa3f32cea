/*
 * Checks the bridge to a companion program that searches pictures over HTTP on this machine. Most
 * tests let a local server play the companion: they register its answers, run a search by words or
 * by picture, and then look at the files that came back and the requests the server saw. Others
 * cover whose server may be asked, which folders are handed over, and what happens when there is
 * no server. The process tests start a real server from a made-up runtime folder and follow it
 * until it ends. The last test reads socket tables given as text.
 */
#include "local/Nuvarra.h"

#include "platform/LocalListener.h"
#include "support/Await.h"
#include "support/LocalHttpServer.h"
#include "support/LogTail.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

using Found = Nuvarra::Found;

test::LocalHttpServer::Answer json(int status, const QByteArray &body)
{
    return {status, body, "application/json", {}};
}

// Scores fall by 0.1 with each place in the list, 0.9, 0.8, 0.7 and so on, counted before the
// bridge drops anything.
QByteArray entries(const QStringList &paths)
{
    QJsonArray list;
    int n = 0;
    for (const QString &path : paths)
        list.append(QJsonObject{{"path", path}, {"score", 0.9 - 0.1 * n++}, {"width", 640}, {"height", 480}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray answer(const QStringList &results, const QStringList &copies = {})
{
    return "{\"copies\":" + entries(copies) + ",\"results\":" + entries(results) + "}";
}

// No answer and an empty answer both give an empty list here, so a test that must tell them apart
// checks has_value itself.
QStringList paths(const std::optional<QList<Found>> &found)
{
    QStringList list;
    for (const Found &one : found.value_or(QList<Found>()))
        list << one.path;
    return list;
}

// A companion server of our own on 127.0.0.1 (its socket is ours, as the real one's would be),
// and a folder of pictures the index covers.
class NuvarraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        folder = home.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(folder + QStringLiteral("/Trip"));
        for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("Trip/c.jpg")})
            touch(folder + u'/' + name);
        touch(home.filePath(QStringLiteral("outside.jpg")));
        server.answer("/api/status", json(200, "{\"searchable\":false}"));
    }

    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // The app path does not exist, so there is no companion to start and the bridge can only use
    // the test server, given as the usual port. Leaving indexed out means the fixture's folder,
    // while an empty list means that no folder is indexed. The folders callback holds this, so the
    // bridge must not outlive the fixture.
    std::unique_ptr<Nuvarra> bridge(std::function<QList<uint>(quint16)> owners = {}, bool sendsFolders = false,
                                    std::optional<QStringList> indexed = std::nullopt)
    {
        Nuvarra::Setup setup;
        setup.app = home.filePath(QStringLiteral("no-companion"));
        setup.usualPort = quint16(QUrl(server.base()).port());
        setup.folders = [this, indexed] { return indexed.value_or(QStringList{folder}); };
        setup.owners = std::move(owners);
        setup.sendsFolders = sendsFolders;
        return std::make_unique<Nuvarra>(std::move(setup));
    }

    QList<QByteArray> asked() const
    {
        QList<QByteArray> list;
        for (const test::LocalHttpServer::Request &request : server.requests())
            list << request.method + ' ' + request.target;
        return list;
    }

    QTemporaryDir home;
    QString folder;
    test::LocalHttpServer server;
};

TEST_F(NuvarraTest, WordsAreSentAsOneValueAndEveryPlainFileThatIsThereComesBack)
{
    const QString a = folder + QStringLiteral("/a.jpg");
    const QString c = folder + QStringLiteral("/Trip/c.jpg");
    const QString outside = home.filePath(QStringLiteral("outside.jpg"));
    const QString unclean = folder + QStringLiteral("/Trip/../b.jpg");
    const QString fifo = home.filePath(QStringLiteral("pipe.jpg"));
    // A pipe exists under its name but is no plain file, and opening one to read would block until
    // something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The words \"cat & dog=x\" must arrive as one value, so the space, & and = are escaped; a
    // bare & would start another parameter. Of the ten results, those at 0, 2, 4 and 7 remain. The
    // path with \"..\" comes back as it was sent, not shortened.
    server.answer("GET", "/api/search?q=cat%20%26%20dog%3Dx&limit=3000",
                  json(200, answer({a, folder + QStringLiteral("/gone.jpg"), outside, folder + QStringLiteral("/Trip"), unclean,
                                    fifo, a, c, QString(), QStringLiteral("Trip/c.jpg")},
                                   {folder + QStringLiteral("/b.jpg")})));
    // The companion's own folders count as much as ours: also with no folder indexed here.
    const struct {
        const char *what;
        QStringList indexed;
    } cases[] = {{"our folder indexed", {folder}}, {"nothing indexed here", {}}};
    for (const auto &row : cases) {
        auto nuvarra = bridge({}, false, row.indexed);
        const std::optional<QList<Found>> found = test::await(nuvarra->search(QStringLiteral("cat & dog=x")));
        // Copies are never read for words; missing files, folders, pipes, relative paths and
        // repeats are left out.
        EXPECT_EQ(paths(found), (QStringList{a, outside, unclean, c})) << row.what;
        ASSERT_EQ(found->size(), 4) << row.what;
        EXPECT_EQ(found->at(0).w, 640);
        EXPECT_EQ(found->at(0).h, 480);
        EXPECT_DOUBLE_EQ(found->at(0).score, 0.9);
        EXPECT_EQ(nuvarra->port(), QUrl(server.base()).port());
    }
}

TEST_F(NuvarraTest, APictureSearchSendsTheBytesAndPutsCopiesFirst)
{
    const QString a = folder + QStringLiteral("/a.jpg");
    const QString b = folder + QStringLiteral("/b.jpg");
    const QString c = folder + QStringLiteral("/Trip/c.jpg");
    server.answer("POST", "/api/search/image?limit=3000", json(200, answer({a, b, c}, {c, folder + QStringLiteral("/gone.jpg")})));
    auto nuvarra = bridge();
    // The file c.jpg is both a copy and a result: it moves to the front and is not repeated. The
    // copy that is gone is dropped just like a missing result.
    EXPECT_EQ(paths(test::await(nuvarra->similar(QByteArray("\x89PNG picture bytes", 18)))), (QStringList{c, a, b}));
    const test::LocalHttpServer::Request &sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.headers.value("x-requested-with"), "nuvarra");
    // The bytes go as they are, with no type named for them.
    EXPECT_FALSE(sent.headers.contains("content-type")) << sent.headers.value("content-type").toStdString();
    EXPECT_EQ(sent.headers.value("content-length"), "18");
    EXPECT_EQ(sent.body, QByteArray("\x89PNG picture bytes", 18));
}

TEST_F(NuvarraTest, ABusyServerIsAskedAgainUntilItAnswers)
{
    const QString a = folder + QStringLiteral("/a.jpg");
    int calls = 0;
    // The first two calls get 503 and the third gets the list. The count of exactly 3 below also
    // shows that the bridge stops asking once it has an answer.
    server.respond("/api/search?q=sea&limit=3000", [&calls, a](const test::LocalHttpServer::Request &) {
        return ++calls < 3 ? json(503, "{}") : json(200, answer({a}));
    });
    auto nuvarra = bridge();
    EXPECT_EQ(paths(test::await(nuvarra->search(QStringLiteral("sea")))), QStringList{a});
    EXPECT_EQ(calls, 3);
}

TEST_F(NuvarraTest, AnswersThatAreNotAListGiveNoneAndAnEmptyListStaysAList)
{
    struct Case {
        const char *what;
        test::LocalHttpServer::Answer reply;
        // Without a value, the server gave no usable answer; an empty list means it did answer but
        // nothing in it could be used. Callers can tell a failed search from one that found
        // nothing.
        std::optional<QStringList> expected;
        QString line;
    };
    const QString gone = folder + QStringLiteral("/gone.jpg");
    // The last body is valid JSON with an empty results array, so only its size, over 40 MiB, can
    // turn it into no answer. An empty line means that the log is not checked for that case.
    const Case cases[] = {
        {"another status", json(500, "{}"), std::nullopt, QStringLiteral("Nuvarra answered 500")},
        {"a body that is no object", json(200, "[1,2]"), std::nullopt, QStringLiteral("Nuvarra answered 200")},
        {"only files that are gone", json(200, answer({gone})), QStringList(), QString()},
        {"no results array", json(200, "{\"found\":[]}"), QStringList(), QString()},
        {"results that are not objects", json(200, "{\"results\":[\"/a.jpg\"]}"), QStringList(), QString()},
        {"a body larger than any answer", json(200, "{\"results\":[], \"pad\":\"" + QByteArray(40 * 1024 * 1024, 'x') + "\"}"),
         std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        server.answer("GET", "/api/search?q=x&limit=3000", c.reply);
        auto nuvarra = bridge();
        const qint64 from = test::logSize();
        const std::optional<QList<Found>> found = test::await(nuvarra->search(QStringLiteral("x")));
        // Stops the test on a mismatch, so that c.expected is known to hold a value when it is
        // read below.
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (found) {
            EXPECT_EQ(paths(found), *c.expected) << c.what;
        }
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(test::logSince(from).contains(c.line)) << c.what;
        }
    }
}

TEST_F(NuvarraTest, AServerOfAnotherUserIsNeverAsked)
{
    // The server has a good answer ready, so only the owner check can keep the search from
    // succeeding. The server must not see a single request, not even for its status, and the port
    // stays 0.
    server.answer("GET", "/api/search?q=x&limit=3000", json(200, answer({folder + QStringLiteral("/a.jpg")})));
    const uint stranger = LocalListener::user() + 1;
    auto nuvarra = bridge([stranger](quint16) { return QList<uint>{stranger}; });
    EXPECT_FALSE(test::await(nuvarra->search(QStringLiteral("x"))).has_value());
    EXPECT_FALSE(test::await(nuvarra->similar("bytes")).has_value());
    // One of ours beside one of theirs on the same port is no better.
    auto shared = bridge([stranger](quint16) { return QList<uint>{LocalListener::user(), stranger}; });
    EXPECT_FALSE(test::await(shared->search(QStringLiteral("x"))).has_value());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(nuvarra->port(), 0);
}

TEST_F(NuvarraTest, TheRealSocketTableShowsOurOwnServerAsOurs)
{
    // The test server listens in this process, so the system's table must give exactly one owner,
    // the current user.
    const QList<uint> owners = LocalListener::owners(quint16(QUrl(server.base()).port()));
    EXPECT_EQ(owners, QList<uint>{LocalListener::user()});
}

TEST_F(NuvarraTest, NoServerAndNoCompanionGiveNone)
{
    // A free port has no listener and the app folder does not exist, so the bridge can neither
    // find a server nor start one. Calling stop is allowed even though nothing was started.
    auto nuvarra = std::make_unique<Nuvarra>(Nuvarra::Setup{home.filePath(QStringLiteral("none")), Nuvarra::freePort(),
                                                           [this] { return QStringList{folder}; }, {}, false});
    EXPECT_FALSE(nuvarra->installed());
    EXPECT_FALSE(test::await(nuvarra->search(QStringLiteral("x"))).has_value());
    nuvarra->stop();
    EXPECT_EQ(nuvarra->port(), 0);
}

TEST_F(NuvarraTest, FoldersTheCompanionLacksAreAddedOnceAndThenIndexed)
{
    const QString pictures = QStringLiteral("/home/a/Pictures");
    struct Case {
        const char *what;
        QStringList listed;
        QStringList indexed;
        int added;
    };
    // A folder counts as covered when it is listed itself or lies below a listed one, and the
    // comparison must end at a slash: /home/a/Pic begins the text /home/a/Pictures but is not its
    // parent, so that folder is added. Cover does not work upwards: with only Trips listed,
    // Pictures still has to be added, and /home/b as well.
    const Case cases[] = {
        {"covered by a parent, with or without its slash", {pictures}, {pictures + QStringLiteral("/Trips"), pictures}, 0},
        {"a parent with its slash", {pictures + u'/'}, {pictures + QStringLiteral("/Trips")}, 0},
        {"a name that only begins the same", {QStringLiteral("/home/a/Pic")}, {pictures}, 1},
        {"a listed folder inside ours", {pictures + QStringLiteral("/Trips")}, {pictures, QStringLiteral("/home/b")}, 2},
    };
    for (const Case &c : cases) {
        // Each case has a server of its own, so the requests counted below belong to that case
        // alone.
        test::LocalHttpServer companion;
        companion.answer("/api/status", json(200, "{\"searchable\":true}"));
        QJsonArray listed;
        for (const QString &path : c.listed)
            listed.append(QJsonObject{{"path", path}});
        companion.answer("GET", "/api/folders", json(200, QJsonDocument(listed).toJson()));
        companion.answer("POST", "/api/folders", json(200, "{}"));
        companion.answer("POST", "/api/index/start", json(200, "{}"));
        companion.answer("GET", "/api/search?q=x&limit=3000", json(200, answer({})));
        Nuvarra nuvarra(Nuvarra::Setup{home.filePath(QStringLiteral("none")), quint16(QUrl(companion.base()).port()),
                                       [&c] { return c.indexed; }, {}, true});
        // The search runs twice on the same bridge. The counts below cover both runs, so a folder
        // sent again or a second look at the list would show.
        ASSERT_TRUE(test::await(nuvarra.search(QStringLiteral("x"))).has_value()) << c.what;
        ASSERT_TRUE(test::await(nuvarra.search(QStringLiteral("x"))).has_value()) << c.what;
        int added = 0;
        bool started = false;
        for (const test::LocalHttpServer::Request &request : companion.requests()) {
            if (request.target == "/api/index/start") {
                started = true;
                EXPECT_EQ(request.method, "POST") << c.what;
                EXPECT_EQ(request.headers.value("x-requested-with"), "nuvarra") << c.what;
                EXPECT_FALSE(request.headers.contains("content-type")) << c.what;
                EXPECT_EQ(request.headers.value("content-length"), "0") << c.what;
            }
            if (request.method == "POST" && request.target == "/api/folders") {
                ++added;
                EXPECT_EQ(request.headers.value("content-type"), "application/json") << c.what;
                EXPECT_EQ(request.headers.value("x-requested-with"), "nuvarra") << c.what;
                const QString path = QJsonDocument::fromJson(request.body).object().value(QLatin1String("path")).toString();
                EXPECT_TRUE(c.indexed.contains(path) && !c.listed.contains(path)) << c.what;
            }
        }
        EXPECT_EQ(added, c.added) << c.what;
        const qsizetype lists = std::count_if(companion.requests().cbegin(), companion.requests().cend(),
                                              [](const auto &r) { return r.target == "/api/folders" && r.method == "GET"; });
        EXPECT_EQ(lists, 1) << c.what;
        // Indexing is started only when a folder was added; a companion that already covers
        // everything is left alone.
        EXPECT_EQ(started, c.added > 0) << c.what;
    }
}

// The companion's own runtime folder, whose interpreter runs our stand-in server module.
class NuvarraProcessTest : public NuvarraTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because it makes the folder and the files that the answers
        // below name. The file .ready is left out on purpose: a test that wants the companion to
        // count as installed creates it.
        NuvarraTest::SetUp();
        app = home.filePath(QStringLiteral("Nuvarra/resources"));
        ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/runtime")));
        ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/app")));
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"), app + QStringLiteral("/runtime/python3")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MVI_FIXTURES_DIR "/nuvarra/nuvcore.py"), app + QStringLiteral("/app/nuvcore.py")));
        QFile answers(app + QStringLiteral("/app/answers.json"));
        ASSERT_TRUE(answers.open(QIODevice::WriteOnly));
        answers.write(answer({folder + QStringLiteral("/b.jpg"), folder + QStringLiteral("/gone.jpg")}));
    }

    std::unique_ptr<Nuvarra> companion()
    {
        // Nothing listens on the usual port, so the bridge starts the companion's server.
        return std::make_unique<Nuvarra>(
            Nuvarra::Setup{app, Nuvarra::freePort(), [this] { return QStringList{folder}; }, {}, false});
    }

    qint64 serverPid() const
    {
        // A missing file gives 0, which the tests read as no server having been started.
        QFile file(app + QStringLiteral("/app/server.pid"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
    }

    static bool running(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // A process that ended but was not reaped yet shows the state Z.
        const QByteArray text = stat.readAll();
        // The state letter follows the program name, which is in brackets and may contain brackets
        // itself, hence the search for the last one. In \"42 (python3) Z 1\" that bracket is at
        // 11, and 2 further on, at 13, is the Z.
        return !text.mid(text.lastIndexOf(')') + 2, 1).startsWith('Z');
    }

    QString app;
};

TEST_F(NuvarraProcessTest, TheCompanionIsStartedAskedAndEndedWithUs)
{
    // Opening the file is enough to create it; its presence matters, not its content.
    QFile ready(app + QStringLiteral("/runtime/.ready"));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    auto nuvarra = companion();
    ASSERT_TRUE(nuvarra->installed());
    const qint64 from = test::logSize();
    EXPECT_EQ(paths(test::await(nuvarra->search(QStringLiteral("beach")))), QStringList{folder + QStringLiteral("/b.jpg")});
    EXPECT_TRUE(test::logSince(from).contains(QStringLiteral("Nuvarra started for This Mac (port %1)").arg(nuvarra->port())));
    const qint64 pid = serverPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(running(pid));
    ASSERT_GT(nuvarra->serverShell(), 0);

    // A second search finds the same server at its stored port.
    EXPECT_EQ(paths(test::await(nuvarra->similar("bytes"))), QStringList{folder + QStringLiteral("/b.jpg")});
    // The same process number shows that the second search did not start another server.
    EXPECT_EQ(serverPid(), pid);

    // Port and shell are cleared by the time stop returns, but the server itself may take a little
    // longer to end. The loop below checks up to 100 times, 20 ms apart, so about 2 seconds, and
    // awaits each pause so that the event loop keeps running.
    nuvarra->stop();
    EXPECT_EQ(nuvarra->port(), 0);
    EXPECT_EQ(nuvarra->serverShell(), 0);
    // The server got its signal with the shell; it is gone within moments, not at the next check.
    for (int i = 0; i < 100 && running(pid); ++i)
        test::await(QCoro::sleepFor(std::chrono::milliseconds(20)));
    EXPECT_FALSE(running(pid));
}

TEST_F(NuvarraProcessTest, ACompanionWhoseRuntimeIsNotReadyIsNotStarted)
{
    // The interpreter and the server module are in place; only .ready is missing, and that alone
    // must keep the bridge from starting anything.
    auto nuvarra = companion();
    EXPECT_FALSE(nuvarra->installed());
    EXPECT_FALSE(test::await(nuvarra->search(QStringLiteral("beach"))).has_value());
    EXPECT_EQ(serverPid(), 0);
    EXPECT_EQ(nuvarra->serverShell(), 0);
}

TEST(LocalListenerTest, OnlyListenersALoopbackConnectionReachesCount)
{
    const QByteArray v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:2124 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
        "   1: 00000000:2124 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
        "   2: 0100007F:2124 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1002        0 3 1\n"
        "   3: 0A00020F:2124 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1003        0 4 1\n"
        "   4: 0100007F:2125 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1004        0 5 1\n";
    // A listener on the IPv6 address of all zeros also accepts loopback connections, so user 1005
    // counts as well.
    const QByteArray v6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:2124 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  1005        0 6 1\n";
    // The owners come in the order of the tables and their rows. A port without a listener gives
    // an empty list.
    EXPECT_EQ(LocalListener::owners(0x2124, {v4, v6}), (QList<uint>{1000, 1001, 1005}));
    EXPECT_EQ(LocalListener::owners(0x2125, {v4, v6}), QList<uint>{1004});
    EXPECT_TRUE(LocalListener::owners(0x2126, {v4, v6}).isEmpty());
}

} // namespace
