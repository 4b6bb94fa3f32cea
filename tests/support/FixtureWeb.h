#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <memory>

namespace test {

// The offline web the tests browse: an HTTP proxy on 127.0.0.1 that terminates TLS for any
// host with certificates of a test authority, and answers every request from a handler a
// test registered or from the files under <root>/<host>/<path>; anything else gets a 404
// and a warning. It runs on a thread of its own, so it keeps answering while a test waits
// in a nested event loop, and it keeps a log of every request.
class FixtureWeb final
{
public:
    struct Request {
        QByteArray method;
        QString scheme; // "https" inside a CONNECT tunnel, otherwise "http"
        QString host; // lower case, without the port
        QString path; // as sent, without the query
        QString rawQuery; // as sent, without the "?"
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;

        [[nodiscard]] QUrlQuery query() const { return QUrlQuery(rawQuery); }
        // The path with its query, as sent.
        [[nodiscard]] QString target() const;
        [[nodiscard]] QUrl url() const;
    };

    // Lets the answers it holds go once a test opens it (Answer::heldBy); any thread may open it.
    class Gate final
    {
    public:
        void open() { m_open.store(true); }
        [[nodiscard]] bool isOpen() const { return m_open.load(); }

    private:
        std::atomic<bool> m_open{false};
    };

    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers; // e.g. Set-Cookie, Location
        // Records the request and never answers it, nor anything after it on that
        // connection, as a stalled server does.
        bool silent = false;
        // Sends the body (or filler when it is empty) again and again, with no length, as
        // fast as the client takes it, until the client hangs up.
        bool endless = false;
        // Sent only once this gate is open, as a slow server's answer comes late; the
        // connection answers nothing after it meanwhile.
        std::shared_ptr<const Gate> heldBy = nullptr;
    };

    // Runs on the server's thread, not the test's.
    using Handler = std::function<Answer(const Request &)>;

    // A listening socket on a free port of 127.0.0.1, taken before any thread starts so that
    // the runner can name the port in the environment first; descriptor -1 when none could be.
    struct Listener {
        qintptr descriptor = -1;
        quint16 port = 0;
    };
    [[nodiscard]] static Listener listen();

    // Serves `root`, one folder per host, on `listener`'s socket, and writes the test
    // authority's certificate to `caFile`.
    FixtureWeb(const Listener &listener, const QString &caFile,
               const QString &root = QStringLiteral(MVI_FIXTURES_DIR "/web"));
    ~FixtureWeb();
    FixtureWeb(const FixtureWeb &) = delete;
    FixtureWeb &operator=(const FixtureWeb &) = delete;

    // Makes this the instance shared() returns. The product finds it through MVI_PROXY and
    // MVI_TEST_CA, which the runner set to the listener's port and the authority's file.
    void share();
    // The instance the test runner shares.
    static FixtureWeb &shared();

    [[nodiscard]] bool isListening() const;
    [[nodiscard]] quint16 port() const;
    // The test authority's certificate as a PEM file.
    [[nodiscard]] QString caFile() const;

    // Answers `path` (as sent, without the query) on `host` with `handler` instead of the files.
    void handle(const QString &host, const QString &path, Handler handler);
    // Every request since the last clear, in the order they arrived.
    [[nodiscard]] QList<Request> requests() const;
    // An endless answer whose client hung up: its address, and how many bytes had been
    // handed to the connection by then (the head included; some may never have left).
    struct HangUp {
        QUrl address;
        qint64 sent = 0;
    };
    // In the order the clients hung up.
    [[nodiscard]] QList<HangUp> hangUps() const;
    void clearRequests();
    // Forgets the handlers and the requests, so a test starts from the files alone.
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace test
