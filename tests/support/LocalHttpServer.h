#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

namespace test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers each path from a table of canned
// answers (404 for anything else) and remembers every request it was sent.
class LocalHttpServer final : public QObject
{
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    struct Request {
        QByteArray method;
        QByteArray target; // the path with its query, as sent
        QHash<QByteArray, QByteArray> headers; // names lower-cased
    };

    explicit LocalHttpServer(QObject *parent = nullptr);

    void answer(const QByteArray &target, Answer answer);
    // The base address, e.g. "http://127.0.0.1:41234".
    [[nodiscard]] QString base() const;
    [[nodiscard]] const QList<Request> &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
};

} // namespace test
