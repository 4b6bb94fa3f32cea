/*
 * Searches files by words or by a picture through a companion server on this machine, reached over
 * HTTP at 127.0.0.1. A search first gets a port from server(), which reuses a server that answers
 * or starts one under a small watching shell, and then posts or gets through results(), which
 * waits out a busy server. HTTP traffic passes through exchange(), which checks who owns the port
 * and caps the size of the answer. The paths that come back are checked on disk in a separate
 * thread pool before callers see them. The remembered port, the shell process and the folders-sent
 * flag are shared by the coroutines, so these look again whether the object still exists after
 * they suspend.
 */
#include "local/Nuvarra.h"

#include "local/LocalLibrary.h"
#include "platform/LocalListener.h"
#include "platform/Paths.h"
#include "runtime/Log.h"
#include "runtime/Pool.h"
#include "runtime/Settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// These go to Qt's transfer timeout, which limits silence and not the whole exchange: a reply that
// keeps delivering bytes may take longer.
constexpr int kStatusTimeoutMs = 1500;
constexpr int kWordsTimeoutMs = 60000;
constexpr int kPictureTimeoutMs = 90000;
constexpr int kFoldersTimeoutMs = 60000;
constexpr int kListTimeoutMs = 20000;
// Deadlines are tested between attempts, so a request sent just before one may still run past it.
constexpr auto kStartWait = 60s;
constexpr auto kStartPoll = 400ms;
constexpr auto kBusyWait = 90s;
constexpr auto kBusyPoll = 700ms;
// Used for the polite wait and again after the forced kill, so ending a process can block the
// caller for about 3 seconds in all.
constexpr int kEndWaitMs = 1500;
// The answers we read: a status line is tiny, a folder list small, 3000 results about a
// megabyte. Anything far beyond that is not the companion talking.
constexpr qint64 kMostStatus = 64 * 1024;
constexpr qint64 kMostList = 4 * 1024 * 1024;
constexpr qint64 kMostResults = 32 * 1024 * 1024;

// Goes with the POST requests here; the GET requests carry no header of ours.
const QByteArray kRequestedWith = "X-Requested-With";
const QByteArray kRequestedBy = "nuvarra";

// The application object owns the instance, and the destructor clears this pointer, so it doesn't
// outlive what it points at.
Nuvarra *g_shared = nullptr;

// The companion lives on this machine: no proxy of the user's (or of a test run) may stand
// between us and it.
QNetworkAccessManager &loopback()
{
    // The manager is a child of the application object; the QPointer turns null when that deletes
    // it, where a plain static pointer would dangle.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setProxy(QNetworkProxy::NoProxy);
    }
    return *manager;
}

QThreadPool &checks()
{
    // Separate from Qt's global pool, so that slow disk checks don't hold up other work queued
    // there.
    static QThreadPool pool;
    return pool;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        // The awaiting coroutine can resume from inside one of the reply's own signals, so the
        // reply must not be deleted on the spot.
        if (reply)
            reply->deleteLater();
    }
};

// A plain file that is there now. The companion indexes folders of its own too, so where the
// file lies is its business; a relative path names nothing the companion could have meant.
bool acceptable(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    // Empty for a missing file or a dangling link. Links are resolved before the type is tested,
    // so a link to a folder is refused as the folder itself would be.
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && QFileInfo(real).isFile();
}

// All or nothing: a value that isn't an array gives an empty list, and so does an array with a
// single item that isn't an object, even after good ones.
QList<QJsonObject> objects(const QJsonValue &value)
{
    QList<QJsonObject> list;
    if (!value.isArray())
        return list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            return {};
        list.append(item.toObject());
    }
    return list;
}

// The entries in order, each path once, only those naming a file we may show.
QList<Nuvarra::Found> kept(const QList<QJsonObject> &entries)
{
    QList<Nuvarra::Found> found;
    QSet<QString> seen;
    for (const QJsonObject &entry : entries) {
        const QJsonValue path = entry.value(QLatin1String("path"));
        if (!path.isString() || path.toString().isEmpty())
            continue;
        const QString file = path.toString();
        if (seen.contains(file))
            continue;
        // Noted before the disk check, so a path that fails it isn't looked up again when
        // repeated. The first entry for a path wins, along with its score and size.
        seen.insert(file);
        if (!acceptable(file))
            continue;
        // A missing or non-numeric field reads as 0 and doesn't cost the entry its place.
        const auto number = [&entry](const char *key) {
            const QJsonValue value = entry.value(QLatin1String(key));
            return value.isDouble() ? value.toDouble() : 0.0;
        };
        // The bounds keep the conversion in range: 1920.7 becomes 1920, while -5 and 1e12 both
        // become 0.
        const auto whole = [&number](const char *key) {
            const double value = number(key);
            return value > 0 && value < 1e9 ? qint64(value) : qint64(0);
        };
        found.append({file, number("score"), whole("width"), whole("height")});
    }
    return found;
}

// True if the folder is a listed one or lies below it. The slash added before comparing keeps
// siblings apart: "/a/Pics" covers "/a/Pics/2020" but not "/a/Pics2".
bool covered(const QString &folder, const QStringList &listed)
{
    for (const QString &path : listed) {
        if (path.isEmpty())
            continue;
        if (folder == path || folder.startsWith(path.endsWith(u'/') ? path : path + u'/'))
            return true;
    }
    return false;
}

} // namespace

const QString Nuvarra::kDefaultApp = QStringLiteral("/opt/nuvarra/resources");

// An empty owners function is replaced here because trusted() calls it without a test, and calling
// an empty std::function throws.
Nuvarra::Nuvarra(Setup setup, QObject *parent)
    : QObject(parent),
      m_app(std::move(setup.app)),
      m_usualPort(setup.usualPort),
      m_folders(std::move(setup.folders)),
      m_owners(setup.owners ? std::move(setup.owners)
                            : std::function<QList<uint>(quint16)>([](quint16 port) { return LocalListener::owners(port); })),
      m_sendsFolders(setup.sendsFolders)
{
}

Nuvarra::~Nuvarra()
{
    // Must come before the QObject base deletes its children: the process is one of them and needs
    // the orderly ending in end().
    stop();
    if (g_shared == this)
        g_shared = nullptr;
}

// Settings are read once, when the first call builds the instance; later changes to them don't
// reach it. A port outside 1 to 65535, such as 0 or 70000, gives way to kUsualPort.
Nuvarra &Nuvarra::shared()
{
    if (!g_shared) {
        const QVariant port = Settings::value(QStringLiteral("nuvarraPort"));
        const int chosen = Settings::isNumber(port) ? port.toInt() : kUsualPort;
        Setup setup;
        setup.app = Settings::value(QStringLiteral("nuvarraApp"), kDefaultApp).toString();
        setup.usualPort = chosen > 0 && chosen < 65536 ? quint16(chosen) : kUsualPort;
        setup.folders = [] { return LocalLibrary::shared().folders(); };
        setup.sendsFolders = !Paths::home().has_value();
        g_shared = new Nuvarra(std::move(setup), QCoreApplication::instance());
    }
    return *g_shared;
}

// Doesn't create an instance merely to stop it. The instance stays, and a later search may start a
// server again.
void Nuvarra::stopShared()
{
    if (g_shared)
        g_shared->stop();
}

// Asked only when a server has to be started; one that already answers is used whether or not
// these files exist.
bool Nuvarra::installed() const
{
    const QFileInfo python(m_app + QStringLiteral("/runtime/python3"));
    return python.isFile() && python.isExecutable() && QFileInfo::exists(m_app + QStringLiteral("/runtime/.ready"));
}

// The id of the watching shell, not of the Python server below it, and 0 when no shell of ours is
// running.
qint64 Nuvarra::serverShell() const
{
    return m_process ? m_process->processId() : 0;
}

// Listening on port 0 makes the system pick a free port. The probe is closed so that the server
// can bind the number; whether it did shows only when alive() gets an answer there.
quint16 Nuvarra::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0) || probe.serverPort() == 0)
        return kFallbackPort;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// $1 is this application's process id, $2 the Python program and $3 the port; they travel as
// arguments, so their text is never parsed as shell code. "kill -0" only tests that a process
// exists. Every 2 seconds the loop looks at both sides: if the application is gone, even by a
// crash, the server is killed, and if the server is gone, the shell ends too, which server()
// notices while waiting.
const QString &Nuvarra::script()
{
    static const QString text = QStringLiteral(
        "\"$2\" -m nuvcore serve --port \"$3\" --no-rescan & c=$!\n"
        "trap 'kill $c 2>/dev/null; exit 0' TERM INT\n"
        "while kill -0 \"$1\" 2>/dev/null && kill -0 $c 2>/dev/null; do sleep 2; done\n"
        "kill $c 2>/dev/null");
    return text;
}

QUrl Nuvarra::url(quint16 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

// The path must be relative, as "api/status" is, to land below the root. Strict mode takes the
// query as already encoded, so callers encode their values first.
QUrl Nuvarra::endpoint(quint16 port, const QString &path, const QString &query)
{
    QUrl address = url(port).resolved(QUrl(path));
    if (!query.isEmpty())
        address.setQuery(query, QUrl::StrictMode);
    return address;
}

bool Nuvarra::trusted(quint16 port) const
{
    const QList<uint> owners = m_owners(port);
    const uint me = LocalListener::user();
    // The empty test is needed because all_of is true for an empty list, and a port without a
    // listener must not pass. With several owners, one foreign user is enough to refuse the port.
    return !owners.isEmpty() && std::all_of(owners.cbegin(), owners.cend(), [me](uint owner) { return owner == me; });
}

// Empty means there was no usable HTTP answer: the owner check failed, the connection gave no
// status, or the body was too large. Any status that did arrive is returned, 503 included, for the
// caller to judge. The request is taken by value so that it lives in the coroutine across the
// suspension.
QCoro::Task<std::optional<Nuvarra::Reply>> Nuvarra::exchange(Request request)
{
    // Checked before every request, so a server that another user put in our server's place
    // after it ended never hears from us.
    if (!trusted(quint16(request.url.port())))
        co_return std::nullopt;
    QNetworkRequest asked(request.url);
    asked.setTransferTimeout(request.timeoutMs);
    for (const auto &[name, value] : std::as_const(request.headers))
        asked.setRawHeader(name, value);
    // A POST carries exactly the headers given: post() would add a form type to one that names
    // none, and the picture search sends its bytes with no type at all.
    QNetworkReply *sent = nullptr;
    if (request.method == "POST") {
        sent = loopback().sendCustomRequest(asked, "POST", request.body);
    } else {
        sent = loopback().get(asked);
    }
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sent);
    QNetworkReply *running = reply.get();
    const qint64 most = request.most;
    // Tells our own abort from other endings: the status may already have arrived by then, and the
    // cut-off body would pass for a full answer.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(running, &QNetworkReply::downloadProgress, running, [running, most, tooLarge](qint64 received, qint64 total) {
        // The total is -1 when the server names no length, so the received count must be tested as
        // well; a declared length over the limit ends the transfer early.
        if (received > most || total > most) {
            *tooLarge = true;
            running->abort();
        }
    });
    co_await running;
    if (*tooLarge)
        co_return std::nullopt;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt;
    // One byte more than allowed is asked for, so an overlong body shows itself: with a limit of
    // 65536, getting 65537 bytes means refusal.
    const QByteArray body = reply->read(most + 1);
    if (body.size() > most)
        co_return std::nullopt;
    co_return Reply{status.toInt(), body};
}

QCoro::Task<bool> Nuvarra::alive(quint16 port)
{
    // exchange() checks this too; it is done here first so that a foreign owner can be logged. A
    // port nobody listens on is the ordinary case and stays silent.
    if (!trusted(port)) {
        if (!m_owners(port).isEmpty())
            Log::write(QStringLiteral("Nuvarra: the server on port %1 belongs to another user; not used").arg(port));
        co_return false;
    }
    QCoro::Task<std::optional<Reply>> asking =
        exchange({"GET", endpoint(port, QStringLiteral("api/status")), {}, {}, kStatusTimeoutMs, kMostStatus});
    const std::optional<Reply> reply = co_await std::move(asking);
    if (!reply || reply->status != 200)
        co_return false;
    const QJsonDocument document = QJsonDocument::fromJson(reply->body);
    // The key alone marks the companion, whatever its value, so a server that is up but can't
    // search yet also counts as alive.
    co_return document.isObject() && document.object().contains(QLatin1String("searchable"));
}

// Tries the remembered port, then the usual one, and only then starts a server on a free port.
// Each await may outlast this object, so self is tested before any member is touched again.
QCoro::Task<std::optional<quint16>> Nuvarra::server()
{
    QPointer<Nuvarra> self(this);
    if (m_port >= 1) {
        QCoro::Task<bool> asking = alive(m_port);
        const bool live = co_await std::move(asking);
        if (!self)
            co_return std::nullopt;
        if (live)
            co_return m_port;
    }
    {
        QCoro::Task<bool> asking = alive(m_usualPort);
        const bool live = co_await std::move(asking);
        if (!self)
            co_return std::nullopt;
        if (live) {
            m_port = m_usualPort;
            QCoro::Task<> sending = sendFolders();
            co_await std::move(sending);
            co_return self ? std::optional<quint16>(m_usualPort) : std::nullopt;
        }
    }
    if (!installed())
        co_return std::nullopt;

    const quint16 port = freePort();
    auto *process = new QProcess(this);
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), script(), QStringLiteral("mirvo-nuvarra"),
                           QString::number(QCoreApplication::applicationPid()), m_app + QStringLiteral("/runtime/python3"),
                           QString::number(port)});
    // Python must find nuvcore in the app's own folder. The user's site packages are shut out, and
    // an inherited PYTHONHOME is dropped because it would point the interpreter at another
    // standard library.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), m_app + QStringLiteral("/app"));
    environment.insert(QStringLiteral("PYTHONNOUSERSITE"), QStringLiteral("1"));
    environment.remove(QStringLiteral("PYTHONHOME"));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(QDir::homePath());
    // Nothing here reads the output, and through pipes QProcess would collect it in memory for as
    // long as the server runs.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that ending it reaches the server and the shell's sleep at once.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    // Until this succeeds m_process and m_port are untouched, so a failed start leaves the earlier
    // state as it was.
    if (!process->waitForStarted()) {
        Log::write(QStringLiteral("Nuvarra didn't start: ") + process->errorString());
        delete process;
        co_return std::nullopt;
    }
    if (m_process)
        end(m_process);
    m_process = process;
    m_port = port;
    Log::write(QStringLiteral("Nuvarra started for This Mac (port %1)").arg(port));

    // Turns null if stop() or another server() call deletes the process while this one is
    // suspended. The loop then ends at once, as it does when the shell has exited, and doesn't
    // wait out the full 60 seconds.
    const QPointer<QProcess> shell(process);
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline && shell && shell->state() != QProcess::NotRunning) {
        QCoro::Task<bool> asking = alive(port);
        const bool live = co_await std::move(asking);
        if (!self)
            co_return std::nullopt;
        if (live) {
            QCoro::Task<> sending = sendFolders();
            co_await std::move(sending);
            co_return self ? std::optional<quint16>(port) : std::nullopt;
        }
        co_await QCoro::sleepFor(kStartPoll);
        if (!self)
            co_return std::nullopt;
    }
    // The port and process are kept, so a server that comes up after the deadline is found by the
    // first check of the next call.
    Log::write(QStringLiteral("Nuvarra's server didn't answer"));
    co_return std::nullopt;
}

QCoro::Task<> Nuvarra::sendFolders()
{
    QPointer<Nuvarra> self(this);
    if (m_foldersSent)
        co_return;
    // Set before the first suspension, so that a second call arriving while this one waits returns
    // at once and doesn't send the same folders again.
    m_foldersSent = true;
    if (!m_sendsFolders || !m_folders)
        co_return;
    const QStringList folders = m_folders();
    // Copied because m_port can change during the awaits; the whole sequence has to address one
    // server.
    const quint16 port = m_port;
    QCoro::Task<std::optional<Reply>> listing =
        exchange({"GET", endpoint(port, QStringLiteral("api/folders")), {}, {}, kListTimeoutMs, kMostList});
    const std::optional<Reply> list = co_await std::move(listing);
    if (!self || !list)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(list->body);
    if (!document.isArray())
        co_return;
    QStringList listed;
    const QJsonArray entries = document.array();
    for (const QJsonValue &entry : entries) {
        // A list in an unexpected form ends the attempt: without knowing what is listed, covered()
        // can't tell which folders are new.
        if (!entry.isObject())
            co_return;
        const QJsonValue path = entry.toObject().value(QLatin1String("path"));
        if (path.isString())
            listed << path.toString();
    }
    bool added = false;
    for (const QString &folder : folders) {
        if (covered(folder, listed))
            continue;
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("path"), folder}}).toJson(QJsonDocument::Compact);
        QCoro::Task<std::optional<Reply>> adding =
            exchange({"POST", endpoint(port, QStringLiteral("api/folders")), body,
                      {{kRequestedWith, kRequestedBy}, {"Content-Type", "application/json"}}, kFoldersTimeoutMs, kMostStatus});
        const std::optional<Reply> reply = co_await std::move(adding);
        if (!self)
            co_return;
        // A folder that is refused or gets no answer is passed over and the rest are still sent.
        // Indexing is started once, after the loop, and only if at least one was added.
        if (reply && reply->status == 200) {
            Log::write(QStringLiteral("Nuvarra: added ") + folder + QStringLiteral(" to its library"));
            added = true;
        }
    }
    if (!added)
        co_return;
    QCoro::Task<std::optional<Reply>> starting =
        exchange({"POST", endpoint(port, QStringLiteral("api/index/start")), {}, {{kRequestedWith, kRequestedBy}},
                  kFoldersTimeoutMs, kMostStatus});
    co_await std::move(starting);
}

// Empty means no server or no usable answer, while an empty list means the server answered but
// named no file that can be shown. The first search may take long, since server() may have to
// start one.
QCoro::Task<std::optional<QList<Nuvarra::Found>>> Nuvarra::search(QString words)
{
    QPointer<Nuvarra> self(this);
    QCoro::Task<std::optional<quint16>> finding = server();
    const std::optional<quint16> port = co_await std::move(finding);
    if (!port || !self)
        co_return std::nullopt;
    // The words travel as one percent-encoded value: nothing in them can add a parameter.
    const QString query = QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(words))
                          + QStringLiteral("&limit=%1").arg(kLimit);
    QCoro::Task<std::optional<QList<Found>>> reading =
        results({"GET", endpoint(*port, QStringLiteral("api/search"), query), {}, {}, kWordsTimeoutMs, kMostResults}, false);
    co_return co_await std::move(reading);
}

// Like search(), but the picture itself is the request body, and the entries under "copies" are
// put ahead of the ordinary results.
QCoro::Task<std::optional<QList<Nuvarra::Found>>> Nuvarra::similar(QByteArray bytes)
{
    QPointer<Nuvarra> self(this);
    QCoro::Task<std::optional<quint16>> finding = server();
    const std::optional<quint16> port = co_await std::move(finding);
    if (!port || !self)
        co_return std::nullopt;
    QCoro::Task<std::optional<QList<Found>>> reading =
        results({"POST", endpoint(*port, QStringLiteral("api/search/image"), QStringLiteral("limit=%1").arg(kLimit)),
                 bytes, {{kRequestedWith, kRequestedBy}}, kPictureTimeoutMs, kMostResults},
                true);
    co_return co_await std::move(reading);
}

// Only a 503 is repeated; a failed exchange or any other status ends the loop. The reply is
// cleared before each pause, so running out of time on a busy server returns nothing and not the
// last 503.
QCoro::Task<std::optional<QList<Nuvarra::Found>>> Nuvarra::results(Request request, bool copiesFirst)
{
    QPointer<Nuvarra> self(this);
    const auto deadline = std::chrono::steady_clock::now() + kBusyWait;
    std::optional<Reply> reply;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoro::Task<std::optional<Reply>> sending = exchange(request);
        reply = co_await std::move(sending);
        if (!self || !reply)
            co_return std::nullopt;
        if (reply->status != 503)
            break;
        // Busy (indexing, say): asked again shortly, until the deadline.
        reply.reset();
        co_await QCoro::sleepFor(kBusyPoll);
        if (!self)
            co_return std::nullopt;
    }
    if (!reply)
        co_return std::nullopt;
    if (reply->status != 200) {
        Log::write(QStringLiteral("Nuvarra answered %1").arg(reply->status));
        co_return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->body);
    if (!document.isObject()) {
        Log::write(QStringLiteral("Nuvarra answered %1").arg(reply->status));
        co_return std::nullopt;
    }
    const QJsonObject answer = document.object();
    QList<QJsonObject> entries;
    // The order matters beyond display: kept() drops later repeats, so a file in both lists keeps
    // its place and score from "copies".
    if (copiesFirst)
        entries = objects(answer.value(QLatin1String("copies")));
    entries += objects(answer.value(QLatin1String("results")));
    // Thousands of files are looked at on disk: that leaves the main thread.
    const QFuture<QList<Found>> checking = Pool::run(checks(), [entries] { return kept(entries); });
    // The job works on its own copy of the entries and no member is used after this await, so the
    // object may go away in the meantime.
    co_return co_await checking;
}

// Takes over the process and deletes it, blocking until it has ended or both waits have run out;
// callers must not use the pointer afterwards.
void Nuvarra::end(QProcess *process)
{
    // Is 0 once the process has finished, and must then not reach kill(): a target of 0 means our
    // own process group. A negative id addresses a group, so for shell 4242 the signal goes to
    // -4242, but only if the shell really leads that group.
    const qint64 pid = process->processId();
    // The shell defers its trap until its sleep ends; the whole group ends at once instead.
    if (pid > 0 && ::getpgid(pid_t(pid)) == pid_t(pid))
        ::kill(-pid_t(pid), SIGTERM);
    else
        process->terminate();
    // Deleting a running process would kill the shell outright and leave the server behind.
    if (!process->waitForFinished(kEndWaitMs)) {
        // Asked again because the shell may have ended during the wait. SIGKILL can't be caught,
        // so it also ends a server that ignored SIGTERM.
        if (pid > 0 && ::getpgid(pid_t(pid)) == pid_t(pid))
            ::kill(-pid_t(pid), SIGKILL);
        process->kill();
        process->waitForFinished(kEndWaitMs);
    }
    delete process;
}

// Ends only a server started here; one found already running has no m_process and is left alone.
// Clearing the port makes the next server() call skip the remembered one.
void Nuvarra::stop()
{
    if (m_process) {
        QProcess *process = m_process;
        m_process = nullptr;
        end(process);
    }
    m_port = 0;
}
