/*
 * Downloads the engine's pieces one at a time, resuming part files, checks each against its digest
 * and moves it into place. The public methods post to a Work object on its own thread, which holds
 * the state of a run and calls the event handler there. next() picks a piece and requests what is
 * missing; the reply's signals lead through onResponse() and onData() to onFinished(), which goes
 * on to verify() or retry(), or ends the run. verify() hashes on a pool and returns through
 * checked(), which moves on to next(). Set the event handler before start(), or the first events
 * are lost.
 */
#include "clip/EngineLoader.h"

#include "platform/Environment.h"
#include "platform/Paths.h"
#include "runtime/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

// Counted in steps, by default one second. They add up to 254 seconds, and the ninth failure in a
// row, with no data in between, ends the run.
const QList<int> EngineLoader::kWaits = {2, 4, 8, 15, 30, 45, 60, 90};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestTimeoutMs = 30000;
constexpr std::chrono::milliseconds kProgressEvery{250};
constexpr double kSpeedWindow = 6.0;
constexpr double kSpeedLeast = 0.9;

QString partOf(const QString &dir, const EnginePiece &piece)
{
    return QDir(dir).filePath(piece.name + QStringLiteral(".part"));
}

// The errors that mean there is no network at all, as opposed to a connection that broke.
bool noNetwork(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// Lives on the loader's thread, where its state is used without locks. The hashing job works on
// copies and comes back through a queued call.
class EngineLoader::Work final : public QObject
{
public:
    Work(QList<EnginePiece> pieces, QString dir) : m_pieces(std::move(pieces)), m_dir(std::move(dir))
    {
        m_hashing.setMaxThreadCount(1);
    }
    ~Work() override
    {
        // Going away mid-run: the request ends quietly, without events or retries.
        m_running = false;
        m_stopped = {};
        onEvent = {};
        if (m_task) {
            // Disconnected first, because abort() emits finished(), which would enter onFinished()
            // on an object being destroyed.
            m_task->disconnect(this);
            m_task->abort();
        }
        // A hash under way isn't cut short, so this can last until the whole file has been read.
        m_hashing.waitForDone();
    }

    std::function<void(const Event &)> onEvent;
    QList<int> waits = kWaits;
    std::chrono::milliseconds step{1000};

    void start();
    void stop(std::function<void()> then);
    void testDrop();

private:
    void send(Event event)
    {
        if (onEvent)
            onEvent(event);
    }
    void sendProgress() { send({Event::Kind::progress, have(), speed(), 0, {}}); }
    void sendStopped() { send({Event::Kind::stopped, have(), 0, 0, {}}); }
    // Measured on disk: finished pieces plus part files, so the figure includes what earlier runs
    // left.
    qint64 have() const { return EngineLoader::have(m_pieces, m_dir); }
    QNetworkAccessManager &session();
    void next();
    void verify(int index);
    void checked(int index, int gen, bool passed);
    void retry();
    void fail(EngineProblem problem);
    void restartFile();
    double speed();
    void endCountdown();
    void closeOut();
    void onResponse(QNetworkReply *reply);
    void onData(QNetworkReply *reply);
    void onFinished(QNetworkReply *reply);

    const QList<EnginePiece> m_pieces;
    const QString m_dir;
    QNetworkAccessManager *m_session = nullptr;
    // Raised by start() and stop(). Timers and hashing jobs keep the number they began with, and a
    // different one tells them that their run is over.
    int m_gen = 0;
    bool m_running = false;
    // The current request. Signals from any other reply are recognised by comparing with it.
    QPointer<QNetworkReply> m_task;
    std::unique_ptr<QFile> m_out;
    int m_current = 0;
    // Bytes in the current part file, and where the Range request starts. It must match the file's
    // real length, since data is appended.
    qint64 m_offset = 0;
    // Set just before onResponse() aborts on an unwanted answer, so onFinished() can tell that
    // abort from a broken connection.
    std::optional<int> m_badStatus;
    // Failures in a row; arriving data sets it back to 0.
    int m_attempts = 0;
    // Failed digests per piece in this run: the first leads to a fresh download, the second ends
    // the run.
    QHash<QString, int> m_hashFails;
    bool m_connected = false;
    QList<std::pair<Clock::time_point, qint64>> m_samples;
    Clock::time_point m_lastTold{};
    QTimer *m_countdown = nullptr;
    // What stop() was asked to call, kept until the aborted request has finished.
    std::function<void()> m_stopped;
    bool m_dropping = false;
    // The piece has all its bytes though the server sent more; the abort that follows counts as a
    // success.
    bool m_full = false;
    QThreadPool m_hashing;
};

QNetworkAccessManager &EngineLoader::Work::session()
{
    // Made on first use, so that it belongs to the loader's thread; the constructor still runs on
    // the owner's.
    if (!m_session) {
        m_session = new QNetworkAccessManager(this);
        // From the https service only to https addresses; the test server's plain address
        // stays plain.
        m_session->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *m_session;
}

void EngineLoader::Work::start()
{
    if (m_running)
        return;
    ++m_gen;
    m_running = true;
    m_attempts = 0;
    m_hashFails.clear();
    m_connected = false;
    m_samples.clear();
    qint64 missing = 0;
    for (const EnginePiece &piece : m_pieces) {
        if (size(QDir(m_dir).filePath(piece.name)) != piece.bytes)
            missing += piece.bytes - std::clamp<qint64>(size(partOf(m_dir, piece)), 0, piece.bytes);
    }
    // Asks for a tenth more than is missing: 1,000 bytes to fetch need 1,100 free. Bytes already
    // in part files aren't counted again.
    const qint64 need = missing * 11 / 10;
    const qint64 free = freeSpace(m_dir);
    if (free >= need) {
        next();
        return;
    }
    Log::write(QStringLiteral("photo search: not enough space (%1 needed, %2 free)").arg(need).arg(free));
    m_running = false;
    send({Event::Kind::failed, 0, 0, 0, EngineProblem::space(need, free)});
}

// Starts over from the first piece whose file has the wrong size, so the same call serves the
// start, the next piece and each retry. Sizes alone decide here; digests are checked before a file
// gets its final name.
void EngineLoader::Work::next()
{
    if (!m_running)
        return;
    int index = -1;
    for (int i = 0; i < m_pieces.size(); ++i) {
        if (size(QDir(m_dir).filePath(m_pieces[i].name)) != m_pieces[i].bytes) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        m_running = false;
        send({Event::Kind::done, 0, 0, 0, {}});
        return;
    }
    m_current = index;
    const EnginePiece &piece = m_pieces[index];
    const QString file = QDir(m_dir).filePath(piece.name);
    if (size(file) >= 0)
        QFile::remove(file);
    const QString part = partOf(m_dir, piece);
    // Created empty with owner-only permissions before any data goes in. An existing part is left
    // alone, as its bytes are what the download resumes from.
    if (!QFile::exists(part)) {
        QFile made(part);
        if (made.open(QIODevice::WriteOnly))
            made.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    m_offset = std::max<qint64>(0, size(part));
    // A part completed by an earlier run needs no request, only its check; a range starting at the
    // end would be refused.
    if (m_offset >= piece.bytes) {
        verify(index);
        return;
    }
    // Unbuffered: what the loader counts as written is on disk, even when the process ends.
    m_out = std::make_unique<QFile>(part);
    if (!m_out->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        Log::write(QStringLiteral("photo search: can't write ") + piece.name + QStringLiteral(".part"));
        m_out.reset();
        fail(EngineProblem::network());
        return;
    }
    QNetworkRequest request(piece.url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Limits the time in which no bytes move, not the whole transfer, so a slow but steady
    // download isn't cut off.
    request.setTransferTimeout(kRequestTimeoutMs);
    const QString version = QCoreApplication::applicationVersion();
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("MirvoMedia/") + (version.isEmpty() ? QStringLiteral("1") : version));
    // With 1,000 bytes kept this asks for "bytes=1000-", the first byte not yet on disk.
    if (m_offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
    m_badStatus.reset();
    m_full = false;
    QNetworkReply *reply = session().get(request);
    m_task = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onResponse(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onData(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    sendProgress();
}

// Decides from the status whether the body may be written. It can run several times for one
// request, for instance at a redirect.
void EngineLoader::Work::onResponse(QNetworkReply *reply)
{
    if (reply != m_task) {
        reply->abort();
        return;
    }
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid())
        return;
    const int status = code.toInt();
    // A redirect is followed by the session; its own headers decide nothing.
    if (status >= 300 && status < 400 && reply->hasRawHeader("Location"))
        return;
    // Once data has come, m_offset has moved: judging the same answer again would empty the part
    // on a 200 and reject a valid 206.
    if (reply->property("accepted").toBool())
        return;
    // A 200 carries the whole file even though a range was asked for, so the kept bytes must go or
    // the file would be appended to them.
    if (status == 200) {
        if (m_offset > 0)
            restartFile();
    } else if (status == 206) {
        const QByteArray wanted = "bytes " + QByteArray::number(m_offset) + '-';
        // A partial answer must begin exactly at the kept length, or the appended bytes would land
        // in the wrong place. If it doesn't, the part is emptied and the retry asks for the whole
        // piece.
        if (!reply->rawHeader("Content-Range").startsWith(wanted)) {
            restartFile();
            m_badStatus = 206;
            reply->abort();
            return;
        }
    } else {
        // Stored before the abort, because abort() can run onFinished() before it returns.
        m_badStatus = status;
        reply->abort();
        return;
    }
    // onData() writes nothing without this mark, which keeps the body of a redirect or an error
    // page out of the part file.
    reply->setProperty("accepted", true);
    m_connected = true;
}

void EngineLoader::Work::onData(QNetworkReply *reply)
{
    if (reply != m_task || !m_out || !reply->property("accepted").toBool())
        return;
    const EnginePiece &piece = m_pieces[m_current];
    QByteArray data = reply->readAll();
    // A part file never grows past its piece: an answer that goes on is cut, and what was
    // kept is checked like a finished file.
    const qint64 room = piece.bytes - m_offset;
    // With 90 of 100 bytes kept and 25 arriving, 10 are written and m_full is set. Data that fits
    // exactly doesn't set it; that request ends normally.
    if (data.size() > room) {
        data.truncate(std::max<qint64>(room, 0));
        m_full = true;
    }
    // The abort ends in retry(), and next() then takes the offset from the file's real size, so a
    // partly written block does no harm to the count.
    if (!data.isEmpty() && m_out->write(data) != data.size()) {
        Log::write(QStringLiteral("photo search: writing failed: ") + m_out->errorString());
        m_full = false;
        reply->abort();
        return;
    }
    m_offset += data.size();
    // Progress resets the count, so a long download may break many times as long as each attempt
    // brings some data.
    m_attempts = 0;
    if (m_full) {
        reply->abort();
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - m_lastTold >= kProgressEvery) {
        m_lastTold = now;
        sendProgress();
    }
}

// Each end of the current request comes through here, the loader's own aborts included. The flags
// tell them apart and are tested in order: stopped, dropped by a test, full, network error,
// unwanted status.
void EngineLoader::Work::onFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_task)
        return;
    m_task = nullptr;
    // Closed before anything else, since what follows may hash, rename or delete the part file.
    closeOut();
    if (!m_running) {
        // Taken out of the member before the call, so it can't run twice.
        std::function<void()> then = std::exchange(m_stopped, {});
        if (then)
            then();
        sendStopped();
        return;
    }
    const EnginePiece &piece = m_pieces[m_current];
    if (m_dropping) {
        m_dropping = false;
        Log::write(QStringLiteral("photo search: connection dropped (test)"));
        retry();
        return;
    }
    if (std::exchange(m_full, false)) {
        verify(m_current);
        return;
    }
    if (!m_badStatus) {
        const QNetworkReply::NetworkError error = reply->error();
        if (error != QNetworkReply::NoError) {
            Log::write(QStringLiteral("photo search: ") + piece.name + QStringLiteral(": QNetworkReply ")
                       + QString::number(int(error)));
            // With no answer accepted in this run and no failure before, being offline is reported
            // at once. After a connection has worked, the same error goes through the waits.
            if (noNetwork(error) && !m_connected && m_attempts == 0)
                fail(EngineProblem::network());
            else
                retry();
            return;
        }
        // An answer can end without an error and still be short; the retry then resumes from what
        // was kept.
        if (m_offset < piece.bytes)
            retry();
        else
            verify(m_current);
        return;
    }
    const int status = *std::exchange(m_badStatus, std::nullopt);
    if (status == 416 && m_offset >= piece.bytes) {
        verify(m_current);
        return;
    }
    // The server can't continue from this offset, so the short part is dropped and the next
    // attempt starts from zero.
    if (status == 416)
        QFile::remove(partOf(m_dir, piece));
    Log::write(QStringLiteral("photo search: ") + piece.name + QStringLiteral(" answered ") + QString::number(status));
    retry();
}

void EngineLoader::Work::closeOut()
{
    if (m_out) {
        m_out->flush();
        m_out->close();
        m_out.reset();
    }
}

// File and offset go back to zero together. The file is open for appending, so the next write
// lands at its start.
void EngineLoader::Work::restartFile()
{
    if (m_out)
        m_out->resize(0);
    m_offset = 0;
}

// Reports the wait and counts it down, one event per step: a wait of 4 sends 4, 3, 2, 1, and then
// next() resumes the download.
void EngineLoader::Work::retry()
{
    if (!m_running)
        return;
    ++m_attempts;
    if (m_attempts > waits.size()) {
        fail(EngineProblem::network());
        return;
    }
    const int wait = waits[m_attempts - 1];
    send({Event::Kind::retrying, 0, 0, wait, {}});
    endCountdown();
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(step);
    m_countdown = timer;
    const int gen = m_gen;
    auto count = std::make_shared<int>(wait);
    connect(timer, &QTimer::timeout, this, [this, timer, gen, count] {
        // A tick may belong to a run that has been stopped or to a countdown since replaced; it
        // must not start a second download.
        if (gen != m_gen || !m_running || m_countdown != timer) {
            timer->stop();
            return;
        }
        if (--*count <= 0) {
            endCountdown();
            next();
            return;
        }
        send({Event::Kind::retrying, 0, 0, *count, {}});
    });
    timer->start();
}

// The timer may be the one whose timeout is being handled, so it is deleted later rather than
// here.
void EngineLoader::Work::endCountdown()
{
    if (m_countdown) {
        m_countdown->stop();
        m_countdown->deleteLater();
        m_countdown = nullptr;
    }
}

// Needs the part file closed. Sends the checking event, hashes on the pool and has checked()
// called with the verdict on the loader's thread.
void EngineLoader::Work::verify(int index)
{
    const EnginePiece piece = m_pieces[index];
    const int gen = m_gen;
    send({Event::Kind::checking, 0, 0, 0, {}});
    QString expected = piece.sha256;
    const QString part = partOf(m_dir, piece);
    if (Paths::home()) {
        if (Environment::value("MVM_TEST_BADSHA") == piece.name)
            expected = QString(64, u'0');
        // Damages the part only until a failed check is recorded for the piece, so the second
        // download goes through untouched.
        if (Environment::value("MVM_TEST_CORRUPT_ONCE") == piece.name && !m_hashFails.contains(piece.name)) {
            QFile corrupt(part);
            if (corrupt.open(QIODevice::ReadWrite) && corrupt.seek(1000))
                corrupt.write("\x5A\xA5", 2);
        }
    }
    // Hashing 89 MB takes a while: the loader's own thread stays free for stops meanwhile. The
    // pool is waited for before the loader goes, so `this` outlives the work.
    m_hashing.start([this, part, expected, bytes = piece.bytes, index, gen] {
        // An empty expected digest must fail by itself: sha256() also returns an empty string for
        // a file it can't open, and the two would compare equal.
        const bool passed = !expected.isEmpty() && sha256(part) == expected && size(part) == bytes;
        QMetaObject::invokeMethod(this, [this, index, gen, passed] { checked(index, gen, passed); }, Qt::QueuedConnection);
    });
}

void EngineLoader::Work::checked(int index, int gen, bool passed)
{
    // The run ended while the hash was computed. The part stays where it is, and a later start()
    // finds it complete and checks it again.
    if (gen != m_gen || !m_running) {
        sendStopped();
        return;
    }
    const EnginePiece &piece = m_pieces[index];
    const QString part = partOf(m_dir, piece);
    if (!passed) {
        QFile::remove(part);
        const int fails = ++m_hashFails[piece.name];
        Log::write(QStringLiteral("photo search: %1 didn't match its checksum (%2)").arg(piece.name).arg(fails));
        // One mismatch may be a damaged transfer, so the piece is fetched again from zero; a
        // second in the same run ends it.
        if (fails > 1)
            fail(EngineProblem::network());
        else
            next();
        return;
    }
    const QString file = QDir(m_dir).filePath(piece.name);
    // QFile::rename() doesn't replace an existing file. exists() follows links and reports a
    // dangling one as missing, hence the separate test for a link.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
        QFile::remove(file);
    QFile moving(part);
    if (!moving.rename(file)) {
        Log::write(QStringLiteral("photo search: can't keep ") + piece.name + QStringLiteral(": ") + moving.errorString());
        fail(EngineProblem::network());
        return;
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // Must follow the rename, because it reads the modification time under the final name.
    remember(piece, m_dir);
    next();
}

// Part files stay on disk, so a later start() resumes from them.
void EngineLoader::Work::fail(EngineProblem problem)
{
    m_running = false;
    endCountdown();
    closeOut();
    send({Event::Kind::failed, 0, 0, 0, problem});
}

// With a request open, `then` waits until onFinished() has closed the part file; otherwise it is
// called right here. It runs on the loader's thread and comes before the stopped event.
void EngineLoader::Work::stop(std::function<void()> then)
{
    endCountdown();
    if (m_running) {
        m_running = false;
        ++m_gen;
        if (m_task) {
            // Stored before the abort, since onFinished() may run inside abort() and looks for it
            // there.
            m_stopped = std::move(then);
            m_task->abort();
            return;
        }
        closeOut();
    }
    if (then)
        then();
    sendStopped();
}

void EngineLoader::Work::testDrop()
{
    if (!m_task)
        return;
    // Makes onFinished() treat the abort as a lost connection and retry, where a plain abort would
    // be logged as a network error first.
    m_dropping = true;
    m_task->abort();
}

// Average over the samples of the last six seconds: 10 MB on disk five seconds ago and 30 MB now
// give 4 MB a second. Each call adds a sample, so the progress events themselves feed it.
double EngineLoader::Work::speed()
{
    const Clock::time_point now = Clock::now();
    const qint64 bytes = have();
    m_samples.append({now, bytes});
    m_samples.removeIf([now](const auto &sample) { return seconds(now - sample.first) > kSpeedWindow; });
    // The sample just added has age zero and survives the clean-up, so the list is never empty
    // here.
    const auto &[when, then] = m_samples.first();
    const double span = seconds(now - when);
    return span > kSpeedLeast ? double(bytes - then) / span : 0.0;
}

// ---- The owner's side: every call hops onto the loader's thread.

EngineLoader::EngineLoader(QList<EnginePiece> pieces, QString dir, QObject *parent)
    : QObject(parent), m_pieces(std::move(pieces)), m_dir(std::move(dir))
{
    // Made without a parent, because an object with a parent can't be moved to another thread.
    m_work = new Work(m_pieces, m_dir);
    m_thread.setObjectName(QStringLiteral("MirvoMedia.engine"));
    m_work->moveToThread(&m_thread);
    // The deferred deletion is carried out as the thread ends, so Work's destructor runs there,
    // beside its timers and request.
    connect(&m_thread, &QThread::finished, m_work, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
}

EngineLoader::~EngineLoader()
{
    m_thread.quit();
    // Returns after Work is gone, which includes waiting for a hash under way.
    m_thread.wait();
}

void EngineLoader::setOnEvent(std::function<void(const Event &)> onEvent)
{
    // Queued, not waited for: every event comes of a request queued after this one, and the
    // owner, often made while the first window is, doesn't wait for a thread just started.
    QMetaObject::invokeMethod(m_work, [work = m_work, onEvent = std::move(onEvent)] { work->onEvent = onEvent; },
                              Qt::QueuedConnection);
}

// Waits until the values are in place. Calling it from the loader's own thread, such as from an
// event handler, would deadlock.
void EngineLoader::setWaits(QList<int> waits, std::chrono::milliseconds step)
{
    QMetaObject::invokeMethod(m_work, [work = m_work, waits = std::move(waits), step] {
        work->waits = waits;
        work->step = step;
    }, Qt::BlockingQueuedConnection);
}

void EngineLoader::start()
{
    QMetaObject::invokeMethod(m_work, [work = m_work] { work->start(); }, Qt::QueuedConnection);
}

// Returns at once; `then` is called on the loader's thread, not the caller's.
void EngineLoader::stop(std::function<void()> then)
{
    QMetaObject::invokeMethod(m_work, [work = m_work, then = std::move(then)] { work->stop(then); },
                              Qt::QueuedConnection);
}

void EngineLoader::testDrop()
{
    QMetaObject::invokeMethod(m_work, [work = m_work] { work->testDrop(); }, Qt::QueuedConnection);
}
