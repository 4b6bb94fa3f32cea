#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <optional>

namespace test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers each path from a table of canned
// answers (404 for anything else) and remembers every request it was sent. An answer given
// for one method wins over one given for every method; HEAD answers never carry their body.
class LocalHttpServer final : public QObject
{
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        // The Content-Length declared instead of the body's size; a negative one declares none.
        std::optional<qint64> length = std::nullopt;
        // Records the request and never answers it, as a stalled server does.
        bool silent = false;
        // Sends the body this many bytes every 10 ms instead of at once (0: at once), so a
        // client sees a transfer that lasts.
        qint64 trickle = 0;
        // Sends the body again and again without end, as fast as the client takes it (or
        // `trickle` bytes every 10 ms), until the client hangs up.
        bool endless = false;
    };
    struct Request {
        QByteArray method;
        QByteArray target; // the path with its query, as sent
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };

    explicit LocalHttpServer(QObject *parent = nullptr);

    void answer(const QByteArray &target, Answer answer);
    // The answer to `method` ("HEAD", "GET", …) requests for the target only.
    void answer(const QByteArray &method, const QByteArray &target, Answer answer);
    // Works the answer for the target out of each request (its headers, say); wins over the
    // canned answers.
    using Responder = std::function<Answer(const Request &)>;
    void respond(const QByteArray &target, Responder responder);
    // Holds every answer to the target until `count` requests for it have arrived, then sends
    // them together in the order asked, so that what the answers set off runs at once.
    void gather(const QByteArray &target, int count);
    // Blocks this thread, its timers and all, until `count` requests have arrived or `ms` have
    // passed; whether they arrived. The HTTP session sends from a thread of its own, so a
    // request it has started still reaches this server while nothing scheduled on this thread
    // (the timer of a request's deadline, say) can run before it.
    bool holdUntilRequested(qsizetype count, int ms);
    // The base address, e.g. "http://127.0.0.1:41234".
    [[nodiscard]] QString base() const;
    [[nodiscard]] const QList<Request> &requests() const { return m_requests; }

signals:
    // The client of an endless answer hung up after `sent` bytes of it (the head included).
    void hungUp(const QByteArray &target, qint64 sent);

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray out;
    };

    void serve(QTcpSocket *socket);
    static void send(QTcpSocket *socket, const QByteArray &out);
    static void sendSlowly(QTcpSocket *socket, const QByteArray &out, qint64 chunk);
    void sendForever(QTcpSocket *socket, const QByteArray &target, const QByteArray &head, const QByteArray &body,
                     qint64 chunk);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QPair<QByteArray, QByteArray>, Answer> m_methodAnswers;
    QHash<QByteArray, Responder> m_responders;
    QHash<QByteArray, int> m_gathered;
    QHash<QByteArray, QList<Held>> m_held;
    QList<Request> m_requests;
};

} // namespace test
