/*
 * Accepts connections on the thread that owns the server, gathers each request's bytes until it is
 * whole, records it, then picks an answer and sends it. The state of a connection lives in the
 * socket's own properties, "buffer" and "silent", and goes with the socket. An answer leaves in
 * one of four ways: at once, in timed pieces, without end, or held until enough requests for its
 * target have come. Answers are looked up when a request is complete, so a test registers them
 * before that.
 */
#include "support/LocalHttpServer.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <utility>

namespace test {

namespace {
constexpr int kHoldPollMs = 10;
} // namespace

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free one, which base() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void LocalHttpServer::answer(const QByteArray &target, Answer answer)
{
    m_answers.insert(target, std::move(answer));
}

void LocalHttpServer::answer(const QByteArray &method, const QByteArray &target, Answer answer)
{
    m_methodAnswers.insert({method, target}, std::move(answer));
}

void LocalHttpServer::respond(const QByteArray &target, Responder responder)
{
    m_responders.insert(target, std::move(responder));
}

void LocalHttpServer::gather(const QByteArray &target, int count)
{
    m_gathered.insert(target, count);
}

bool LocalHttpServer::holdUntilRequested(qsizetype count, int ms)
{
    // The deadline is checked between rounds, so a wait can overrun it by the polls of one round.
    const QDeadlineTimer until(ms);
    while (m_requests.size() < count && !until.hasExpired()) {
        // Both emit their signals here, so the request is read and served as it would be later.
        m_server.waitForNewConnection(kHoldPollMs);
        // Accepted sockets are children of the server. One that disconnects during the loop is
        // only marked by deleteLater, so the pointers in this list stay good.
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
            if (m_requests.size() >= count)
                break;
            socket->waitForReadyRead(kHoldPollMs);
        }
    }
    return m_requests.size() >= count;
}

QString LocalHttpServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

// Runs whenever bytes arrive, perhaps many times for one request: an incomplete one goes back into
// "buffer" and is parsed afresh from its start next time.
void LocalHttpServer::serve(QTcpSocket *socket)
{
    if (socket->property("silent").toBool())
        return;
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Request request{first.value(0), first.value(1), {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A request with a body is answered once all of it is here, as a real server does: an
    // answer sent while the client still uploads would cut the upload off.
    const qint64 declared = request.headers.value("content-length").toLongLong();
    // The body starts 4 bytes past `end`: with end 100 and 20 bytes declared, 124 must be here.
    // Without a Content-Length the value is 0 and the head alone is enough.
    if (buffer.size() - (end + 4) < declared) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(end + 4, declared);
    socket->setProperty("buffer", QByteArray());
    m_requests.append(request);

    Answer answer{404, "not found", "text/plain", {}};
    if (const auto own = m_methodAnswers.constFind({request.method, request.target}); own != m_methodAnswers.constEnd())
        answer = *own;
    else if (const auto any = m_answers.constFind(request.target); any != m_answers.constEnd())
        answer = *any;
    if (const auto responder = m_responders.constFind(request.target); responder != m_responders.constEnd())
        answer = (*responder)(request);
    if (answer.silent) {
        socket->setProperty("silent", true);
        return;
    }
    // -1 leaves the header out, as for an endless answer with no length set. A length of 10 over a
    // 5 byte body makes the client see a transfer cut short.
    const qint64 length = answer.endless ? answer.length.value_or(-1) : answer.length.value_or(answer.body.size());
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    if (length >= 0)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (answer.endless) {
        sendForever(socket, request.target, out, answer.body, answer.trickle);
        return;
    }
    // The Content-Length above still tells the size of the body that a HEAD request doesn't get.
    if (request.method != "HEAD")
        out += answer.body;
    if (const auto count = m_gathered.constFind(request.target); count != m_gathered.constEnd()) {
        QList<Held> &held = m_held[request.target];
        held.append({socket, out});
        if (held.size() < *count)
            return;
        // With a count of 3, two requests wait and the third releases all. Taking the list out
        // leaves it empty for the next round, and a held socket deleted meanwhile reads as null
        // and is passed over.
        for (const Held &each : std::exchange(held, {})) {
            if (each.socket)
                send(each.socket, each.out);
        }
        return;
    }
    if (answer.trickle > 0)
        sendSlowly(socket, out, answer.trickle);
    else
        send(socket, out);
}

void LocalHttpServer::sendSlowly(QTcpSocket *socket, const QByteArray &out, qint64 chunk)
{
    // As a child of the socket the timer ends with it, so it can't write to a deleted one.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, out, chunk, sent] {
        socket->write(out.mid(*sent, chunk));
        *sent += chunk;
        // The count moves by whole chunks: 25 bytes in chunks of 10 go as 10, 10 and 5, and it
        // stops at 30. The head is part of what trickles.
        if (*sent >= out.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(10);
}

void LocalHttpServer::sendForever(QTcpSocket *socket, const QByteArray &target, const QByteArray &head,
                                  const QByteArray &body, qint64 chunk)
{
    // Shared by the writer and the disconnect handler, both of which outlive this call.
    auto sent = std::make_shared<qint64>(0);
    const auto put = [socket, sent](const QByteArray &bytes) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            *sent += socket->write(bytes);
    };
    put(head);
    connect(socket, &QTcpSocket::disconnected, this, [this, target, sent] { emit hungUp(target, *sent); });
    if (chunk > 0) {
        auto *timer = new QTimer(socket);
        auto at = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [put, body, chunk, at] {
            QByteArray piece;
            // Fills the piece across the body's end: "abc" with a chunk of 5 gives "abcab", then
            // "cabca", as `at` keeps the place between ticks.
            while (piece.size() < chunk) {
                const qint64 take = std::min<qint64>(chunk - piece.size(), body.size() - *at);
                piece += body.mid(*at, take);
                *at = (*at + take) % body.size();
            }
            put(piece);
        });
        timer->start(10);
        return;
    }
    // A copy more whenever the last has nearly gone out: the client sets the pace, and what
    // waits here stays small.
    const auto more = [socket, put, body] {
        // Copies are queued until 256 KiB wait: with a 100 KiB body and nothing leaving, the third
        // copy is the last.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
            put(body);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    // The first call is needed to fill the queue; after that bytesWritten keeps it going.
    more();
}

void LocalHttpServer::send(QTcpSocket *socket, const QByteArray &out)
{
    socket->write(out);
    // Qt closes the connection only after the bytes still waiting have been written, so the answer
    // isn't cut off.
    socket->disconnectFromHost();
}

} // namespace test
