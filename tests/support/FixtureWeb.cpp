/*
 * Runs an HTTP proxy on a loopback port that answers from test handlers or from files under a root
 * folder, without passing anything on. Server makes a Connection for each accepted socket; that
 * parses requests out of its buffer, turns a CONNECT into TLS with a certificate from the
 * authority, and asks Site for the answer. The sockets live on a thread of their own, and Site's
 * mutex guards what they share with the tests. listen() comes first and its socket goes to the
 * constructor; the destructor ends the connections on their thread before it stops that thread.
 */
#include "support/FixtureWeb.h"

#include "support/CertificateAuthority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <exception>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test {

using Request = FixtureWeb::Request;
using Answer = FixtureWeb::Answer;

namespace {
// A request head larger than this is garbage, not a browser.
constexpr qsizetype kMaxHead = 256 * 1024;
// An endless answer is topped up while fewer bytes than this lie unsent; the last chunk may go
// past it.
constexpr qint64 kEndlessAhead = 256 * 1024;
constexpr int kGateLookMs = 5;

// Set by share() and cleared by that object's destructor; it owns nothing.
FixtureWeb *sharedWeb = nullptr;

QByteArray contentType(const QString &file)
{
    static const QHash<QString, QByteArray> types = {
        {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"}, {"json", "application/json"},
        {"css", "text/css; charset=utf-8"}, {"txt", "text/plain; charset=utf-8"},
        {"xml", "application/xml"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"webp", "image/webp"}, {"gif", "image/gif"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
        {"webm", "video/webm"}, {"mp4", "video/mp4"}, {"woff2", "font/woff2"},
    };
    const QString suffix = QFileInfo(file).suffix().toLower();
    // Sites serve their pages under addresses without an extension, e.g. /images/search.
    if (suffix.isEmpty())
        return "text/html; charset=utf-8";
    return types.value(suffix, "application/octet-stream");
}

QByteArray reason(int status)
{
    static const QHash<int, QByteArray> reasons = {
        {200, "OK"}, {201, "Created"}, {204, "No Content"}, {206, "Partial Content"},
        {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"}, {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
    };
    // A status that isn't listed still gets a phrase: 418 goes out as "418 Status".
    return reasons.value(status, "Status");
}

// "host", "host:port", "user@host:port" or "[::1]:port" → the host in lower case.
QString hostOf(const QByteArray &authority)
{
    QByteArray text = authority.mid(authority.lastIndexOf('@') + 1);
    // An IPv6 address has colons of its own, so the brackets are dealt with before a port is cut
    // off: "[::1]:443" gives "::1".
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        return QString::fromLatin1(text.mid(1, close - 1)).toLower();
    }
    const qsizetype colon = text.lastIndexOf(':');
    if (colon >= 0)
        text.truncate(colon);
    return QString::fromLatin1(text).toLower();
}

// One "bytes=first-last" range of a file answer, which players and resumed downloads ask
// for; several ranges at once get the whole file, as many servers do.
void applyRange(const QByteArray &range, Answer &answer)
{
    // Each early return leaves the answer as it came, a 200 with the whole body.
    if (!range.startsWith("bytes=") || range.contains(','))
        return;
    const QByteArray spec = range.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return;
    const qint64 total = answer.body.size();
    qint64 first = 0;
    qint64 last = total - 1;
    bool ok = true;
    // "-500" asks for the last 500 bytes: of 2000 bytes it starts at 1500. Of 300 bytes it would
    // start at -200, so qMax makes it 0.
    if (dash == 0) {
        first = qMax<qint64>(0, total - spec.mid(1).toLongLong(&ok));
    } else {
        first = spec.left(dash).toLongLong(&ok);
        // "500-" has nothing after the dash and keeps `last` at the end of the body. For "0-9999"
        // of 2000 bytes qMin cuts `last` to 1999.
        if (ok && dash + 1 < spec.size())
            last = qMin(last, spec.mid(dash + 1).toLongLong(&ok));
    }
    if (!ok)
        return;
    // "2000-" of 2000 bytes starts past the end, and "9-5" runs backwards. An empty body has
    // `last` at -1, so it can't satisfy a range either. The 416 carries the full size in place of
    // a range.
    if (first > last || first >= total) {
        answer = {416, {}, {}, {{"Content-Range", "bytes */" + QByteArray::number(total)}}};
        return;
    }
    answer.status = 206;
    answer.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                                + QByteArray::number(total)});
    // Both ends belong to the range: 100-199 is 199 - 100 + 1 = 100 bytes.
    answer.body = answer.body.mid(first, last - first + 1);
}

// What the offline web knows: handlers first, then files. Connections on the server's
// thread ask it; tests register and read on theirs.
class Site final
{
public:
    // The root is cleaned because fromFiles() compares it with the start of a cleaned path; a
    // doubled slash left in it would never match.
    explicit Site(const QString &root)
        : m_root(QDir::cleanPath(root))
    {
    }

    void handle(const QString &host, const QString &path, FixtureWeb::Handler handler)
    {
        QMutexLocker lock(&m_mutex);
        // A second handler for the same host and path replaces the first.
        m_handlers.insert(key(host, path), std::move(handler));
    }

    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        // A copy made under the lock, so a test can go through it while the server adds more.
        return m_requests;
    }

    // Handlers stay in place here; reset() takes them away as well.
    void clearRequests()
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
        m_hangUps.clear();
    }

    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
        m_hangUps.clear();
        m_handlers.clear();
    }

    void hungUp(const FixtureWeb::HangUp &hangUp)
    {
        QMutexLocker lock(&m_mutex);
        m_hangUps.append(hangUp);
    }

    QList<FixtureWeb::HangUp> hangUps() const
    {
        QMutexLocker lock(&m_mutex);
        return m_hangUps;
    }

    Answer answer(const Request &request)
    {
        FixtureWeb::Handler handler;
        {
            // The lock covers the log and the lookup, not the handler's run, so a handler may call
            // requests() or handle() without a deadlock. It runs as a copy, which a reset()
            // meanwhile can't destroy. The request is logged before it is answered, so those that
            // end in a 404 are in the log too.
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
            handler = m_handlers.value(key(request.host, request.path));
        }
        if (handler) {
            try {
                // Handlers run on the server's thread, so a slow one holds up all connections. An
                // exception must not pass through Qt's event loop, so it becomes a 500.
                return handler(request);
            } catch (const std::exception &error) {
                qWarning().noquote() << "fixture web: the handler for" << request.url().toString()
                                     << "threw:" << error.what();
                return {500, "handler failed", "text/plain; charset=utf-8", {}};
            }
        }
        if (std::optional<Answer> file = fromFiles(request))
            return *file;
        qWarning().noquote() << "fixture web: nothing answers" << request.method << request.url().toString();
        return {404, "not found", "text/plain; charset=utf-8", {}};
    }

private:
    // The host's case doesn't matter, the path's does: "Example.org" and "/A" give
    // "example.org/A". The query isn't part of the key, so one handler gets a path with whatever
    // query it is asked with.
    static QString key(const QString &host, const QString &path) { return host.toLower() + path; }

    std::optional<Answer> fromFiles(const Request &request) const
    {
        // The host becomes a folder name, so "..", or a name with a slash in it, would lead out of
        // the root.
        if (request.host.isEmpty() || request.host.startsWith(u'.') || request.host.contains(u'/'))
            return std::nullopt;
        const QString folder = m_root + u'/' + request.host;
        QString path = QUrl::fromPercentEncoding(request.path.toUtf8());
        if (path.isEmpty() || path.endsWith(u'/'))
            path += QStringLiteral("index.html");
        QString file = QDir::cleanPath(folder + u'/' + path);
        // The path was decoded before it was cleaned, so "%2e%2e" counts as ".." here.
        // "/../b.org/x" asked of a.org cleans to the folder of b.org and is turned down. The slash
        // at the end of the prefix keeps "a.com" from matching "a.com.au".
        if (!file.startsWith(folder + u'/'))
            return std::nullopt;
        // A folder asked for without its final slash is answered with its index page, not with a
        // redirect.
        if (QFileInfo(file).isDir())
            file += QStringLiteral("/index.html");
        QFile reader(file);
        if (!reader.open(QIODevice::ReadOnly))
            return std::nullopt;
        Answer answer{200, reader.readAll(), contentType(file), {{"Accept-Ranges", "bytes"}}};
        if (const QByteArray range = request.headers.value("range"); !range.isEmpty())
            applyRange(range, answer);
        return answer;
    }

    const QString m_root;
    // Guards the three containers below; m_root never changes and needs no lock.
    mutable QMutex m_mutex;
    QHash<QString, FixtureWeb::Handler> m_handlers;
    QList<Request> m_requests;
    QList<FixtureWeb::HangUp> m_hangUps;
};

// One client connection: plain proxy requests, or a CONNECT followed by TLS with the
// named host's certificate and then any number of requests inside the tunnel.
class Connection final : public QObject
{
public:
    Connection(qintptr descriptor, Site &site, CertificateAuthority &authority, QObject *parent)
        : QObject(parent)
        , m_site(site)
        , m_authority(authority)
        , m_socket(new QSslSocket(this))
    {
        connect(m_socket, &QSslSocket::readyRead, this, &Connection::read);
        // More than one of these paths can run for the same connection; repeated deleteLater()
        // calls still delete it once.
        connect(m_socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
        // Browsers drop idle and speculative connections all the time; that is no error here.
        connect(m_socket, &QSslSocket::errorOccurred, this, [this] {
            // A socket that never got connected sends no disconnected signal, so it has to be
            // deleted from here.
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
        });
        if (!m_socket->setSocketDescriptor(descriptor))
            deleteLater();
    }

private:
    void read()
    {
        m_buffer += m_socket->readAll();
        // One read may bring several requests, and no further readyRead would come for the later
        // ones. While an answer is held back, new bytes just gather in the buffer.
        while (!m_closing && !m_stalled && serveOne()) {
        }
    }

    // Serves the first whole request in the buffer; false when more bytes are needed or
    // the connection is done with.
    bool serveOne()
    {
        // Nothing is taken out of the buffer until a request is whole, so one that arrives in
        // pieces is parsed again from its start on each read.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxHead)
                refuse(431);
            return false;
        }
        // Splitting at '\n' leaves a '\r' on each line, which trimmed() takes off.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        if (start.size() != 3) {
            refuse(400);
            return false;
        }
        QHash<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            // A repeated header is joined in the order received: "accept: a" and "accept: b"
            // become "a, b" under one lower-case name.
            headers.insert(name, headers.contains(name) ? headers.value(name) + ", " + value : value);
        }
        const QByteArray &method = start[0];
        const QByteArray &target = start[1];

        if (method == "CONNECT") {
            // `target` outlives this because split() made copies. serveOne() then returns false in
            // either case: a new tunnel must go on encrypted, and a CONNECT inside a tunnel is
            // refused.
            m_buffer.remove(0, end + 4);
            if (m_tunnelled)
                refuse(400);
            else
                openTunnel(target);
            return false;
        }
        // The end of a body is found by content-length alone, so a chunked body couldn't be told
        // from the next request.
        if (headers.contains("transfer-encoding")) {
            qWarning() << "fixture web: chunked request bodies are not supported";
            refuse(501);
            return false;
        }
        bool ok = false;
        // A request without the header has no body. Two such headers were joined to something like
        // "5, 5", which is no number and gets a 400.
        const qint64 length = headers.value("content-length", "0").toLongLong(&ok);
        if (!ok || length < 0) {
            refuse(400);
            return false;
        }
        // The 4 is the blank line's "\r\n\r\n": with `end` at 100 and a length of 20 the request
        // is whole at 124 bytes.
        if (m_buffer.size() < end + 4 + length)
            return false;

        Request request = requestFor(method, target, headers);
        request.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);

        const QByteArray connection = (headers.value("connection") + headers.value("proxy-connection")).toLower();
        // HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 the other way round.
        // Clients may say so to a proxy in proxy-connection, so both headers are searched.
        const bool close = connection.contains("close") || (start[2] == "HTTP/1.0" && !connection.contains("keep-alive"));
        const Answer answer = m_site.answer(request);
        // The client is left waiting on an open connection; requests that follow this one are
        // buffered but not served.
        if (answer.silent) {
            m_stalled = true;
            return false;
        }
        if (answer.heldBy && !answer.heldBy->isOpen()) {
            holdUntilOpen(answer, request, close);
            return false;
        }
        return respond(answer, request, close);
    }

    // Whether the connection goes on to its next request.
    bool respond(const Answer &answer, const Request &request, bool close)
    {
        // A HEAD request has no body to go on without end, so it gets the normal head from send().
        if (answer.endless && request.method != "HEAD") {
            sendForever(answer, request.url());
            return false;
        }
        send(answer, request.method == "HEAD", close);
        return !close;
    }

    // Looks at the gate every few milliseconds: the test opens it from its own thread.
    void holdUntilOpen(const Answer &answer, const Request &request, bool close)
    {
        // Keeps read() from serving later requests first: answers have to leave in the order of
        // their requests.
        m_stalled = true;
        auto *look = new QTimer(this);
        // The lambda holds copies, since the caller's answer and request are gone when the timer
        // fires. The timer is a child of the connection and goes with it if the client leaves
        // before the gate opens.
        connect(look, &QTimer::timeout, this, [this, look, answer, request, close] {
            if (!answer.heldBy->isOpen())
                return;
            // Not a plain delete, because this runs inside the timer's own signal.
            look->deleteLater();
            // Cleared before read() is called below, which would otherwise serve nothing.
            m_stalled = false;
            if (respond(answer, request, close))
                read(); // what came in meanwhile
        });
        look->start(kGateLookMs);
    }

    Request requestFor(const QByteArray &method, const QByteArray &target, const QHash<QByteArray, QByteArray> &headers) const
    {
        Request request;
        request.method = method;
        request.headers = headers;
        QByteArray pathAndQuery = target;
        const qsizetype schemeEnd = target.indexOf("://");
        if (schemeEnd > 0 && !target.startsWith('/')) {
            // A plain proxy request names the whole address.
            const qsizetype authorityStart = schemeEnd + 3;
            qsizetype pathStart = authorityStart;
            while (pathStart < target.size() && target[pathStart] != '/' && target[pathStart] != '?')
                ++pathStart;
            request.scheme = QString::fromLatin1(target.left(schemeEnd)).toLower();
            request.host = hostOf(target.mid(authorityStart, pathStart - authorityStart));
            pathAndQuery = target.mid(pathStart);
            if (!pathAndQuery.startsWith('/'))
                pathAndQuery.prepend('/');
        } else {
            request.scheme = m_tunnelled ? QStringLiteral("https") : QStringLiteral("http");
            // Inside a tunnel the host is the one CONNECT named, for which the certificate was
            // made; the Host header isn't consulted.
            request.host = m_tunnelled ? m_tunnelHost : hostOf(headers.value("host"));
        }
        const qsizetype question = pathAndQuery.indexOf('?');
        request.path = QString::fromLatin1(question < 0 ? pathAndQuery : pathAndQuery.left(question));
        if (question >= 0)
            request.rawQuery = QString::fromLatin1(pathAndQuery.mid(question + 1));
        return request;
    }

    void openTunnel(const QByteArray &authority)
    {
        const QString host = hostOf(authority);
        // This has to come before the 200: after that the client expects TLS and couldn't read a
        // plain 502. The first request for a host runs openssl here, and the server's other
        // connections wait for it.
        const QSslCertificate certificate = m_authority.leaf(host);
        if (certificate.isNull()) {
            qWarning().noquote() << "fixture web: no certificate can name" << host;
            refuse(502);
            return;
        }
        // Written before encryption starts, so that it leaves as plain text.
        m_socket->write("HTTP/1.1 200 Connection Established\r\n\r\n");
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(m_authority.leafKey());
        // The client isn't asked for a certificate of its own.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        // HTTP/1.1 only: clients that offer HTTP/2 fall back to it.
        config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        m_socket->setSslConfiguration(config);
        // From now on requestFor() reports "https" and this host, and a further CONNECT is
        // refused.
        m_tunnelled = true;
        m_tunnelHost = host;
        m_socket->startServerEncryption();
    }

    void send(const Answer &answer, bool head, bool close)
    {
        // HTTP gives these statuses no body; the client would take body bytes for the start of the
        // next answer.
        const bool bodyless = answer.status < 200 || answer.status == 204 || answer.status == 304;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
        if (!bodyless) {
            if (!answer.contentType.isEmpty())
                out += "Content-Type: " + answer.contentType + "\r\n";
            // Sent for a HEAD request as well, where it tells the length of the body that is left
            // out.
            out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        }
        bool cacheControl = false;
        // These are added to the headers above and don't replace them.
        for (const auto &[name, value] : answer.headers) {
            out += name + ": " + value + "\r\n";
            cacheControl = cacheControl || name.compare("cache-control", Qt::CaseInsensitive) == 0;
        }
        // Unless a test says otherwise, nothing is cached, so every load shows up in the log.
        if (!cacheControl)
            out += "Cache-Control: no-store\r\n";
        out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        if (!head && !bodyless)
            out += answer.body;
        m_socket->write(out);
        if (close) {
            m_closing = true;
            // The socket closes after the waiting bytes have gone out. Until then m_closing keeps
            // read() from serving what still comes in.
            m_socket->disconnectFromHost();
        }
    }

    // The head without a length, then the body without end; the connection serves nothing else.
    void sendForever(const Answer &answer, const QUrl &address)
    {
        // Without a length the closing of the connection is the only end a client could see, so no
        // other answer can follow this one.
        m_closing = true;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
        if (!answer.contentType.isEmpty())
            head += "Content-Type: " + answer.contentType + "\r\n";
        for (const auto &[name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
        // Counts the head too, and what was handed to the socket rather than what the client
        // received.
        m_sent = m_socket->write(head);
        // The chunk must not be empty: the loop below would then add nothing and never reach its
        // limit.
        const QByteArray chunk = answer.body.isEmpty() ? QByteArray(16 * 1024, 'x') : answer.body;
        // Only a little lies unsent at any time (before and after encryption), so a client that
        // stops reading holds the server up rather than filling its memory.
        const auto more = [this, chunk] {
            // With chunks of 16 KiB and nothing leaving meanwhile, 16 of them fill the 256 KiB and
            // the loop ends.
            while (m_socket->state() == QAbstractSocket::ConnectedState
                   && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < kEndlessAhead)
                m_sent += m_socket->write(chunk);
        };
        // A plain connection reports progress through bytesWritten. In a tunnel the encrypted
        // bytes have to drain as well, and the second signal tells of those.
        connect(m_socket, &QSslSocket::bytesWritten, this, more);
        connect(m_socket, &QSslSocket::encryptedBytesWritten, this, more);
        // deleteLater() takes effect back in the event loop, so m_sent can still be read here.
        connect(m_socket, &QSslSocket::disconnected, this, [this, address] { m_site.hungUp({address, m_sent}); });
        more();
    }

    // Closes the connection in each case; after a head that can't be parsed, the start of the next
    // request isn't known. The reason phrase serves as the body too.
    void refuse(int status) { send({status, reason(status), "text/plain; charset=utf-8", {}}, false, true); }

    // Both belong to Impl and outlive the connection, because the destructor of FixtureWeb ends
    // the connections first.
    Site &m_site;
    CertificateAuthority &m_authority;
    QSslSocket *m_socket;
    // Bytes received but not yet served; it begins at the start of a request.
    QByteArray m_buffer;
    bool m_tunnelled = false;
    // Not set back once true: the connection is on its way out.
    bool m_closing = false;
    bool m_stalled = false;
    qint64 m_sent = 0; // of an endless answer
    QString m_tunnelHost;
};

// Hands each accepted socket to a Connection that is its child, so deleting the server ends all
// its connections.
class Server final : public QTcpServer
{
public:
    Server(Site &site, CertificateAuthority &authority, QObject *parent)
        : QTcpServer(parent)
        , m_site(site)
        , m_authority(authority)
    {
    }

protected:
    // The descriptor goes straight into a QSslSocket, which is plain TCP until a CONNECT.
    void incomingConnection(qintptr descriptor) override { new Connection(descriptor, m_site, m_authority, this); }

private:
    Site &m_site;
    CertificateAuthority &m_authority;
};
} // namespace

QString FixtureWeb::Request::target() const
{
    // An empty query loses its question mark: "/a?" comes back as "/a".
    return rawQuery.isEmpty() ? path : path + u'?' + rawQuery;
}

QUrl FixtureWeb::Request::url() const
{
    return QUrl(scheme + QStringLiteral("://") + host + target());
}

struct FixtureWeb::Impl {
    explicit Impl(const QString &root)
        : site(root)
    {
    }

    CertificateAuthority authority;
    Site site;
    // Has to be stopped before it is destroyed, since Qt ends the program over a running thread.
    QThread thread;
    // Lives on the server's thread and owns the server with its connections.
    QObject *home = nullptr;
    // 0 until the server listens. The server's thread writes it while the constructor waits, and
    // it is just read afterwards, so it needs no lock.
    quint16 port = 0;
    QString caFile;
};

FixtureWeb::Listener FixtureWeb::listen()
{
    // SOCK_CLOEXEC keeps the socket out of programs started later, such as the openssl runs of the
    // authority.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, which getsockname() reads back below. Clients can
    // connect from ::listen() on and wait in the queue until the server takes the socket over.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return {};
    }
    return {fd, ntohs(address.sin_port)};
}

FixtureWeb::FixtureWeb(const Listener &listener, const QString &caFile, const QString &root)
    : d(std::make_unique<Impl>(root))
{
    d->caFile = caFile;
    // QFile::copy() doesn't overwrite, so the file of an earlier run is removed first.
    if (!d->authority.isValid() || (QFile::exists(caFile) && !QFile::remove(caFile))
        || !QFile::copy(d->authority.caFile(), caFile)) {
        qWarning() << "fixture web: no test authority, so no server";
        // The constructor takes charge of the descriptor, so it closes it when no server will.
        if (listener.descriptor >= 0)
            ::close(int(listener.descriptor));
        return;
    }
    if (listener.descriptor < 0) {
        qWarning() << "fixture web: no listening socket, so no server";
        return;
    }
    // Made without a parent, because Qt doesn't move an object that has one to another thread.
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("fixture web"));
    d->thread.start();
    // The server has to be made on the thread its parent lives on. The blocking call means that
    // the port is known when the constructor returns; the thread must be running by now, or the
    // call would wait forever.
    QMetaObject::invokeMethod(
        d->home,
        [this, listener] {
            auto *server = new Server(d->site, d->authority, d->home);
            if (server->setSocketDescriptor(listener.descriptor)) {
                d->port = listener.port;
            } else {
                qWarning().noquote() << "fixture web: cannot listen:" << server->errorString();
                ::close(int(listener.descriptor));
            }
        },
        Qt::BlockingQueuedConnection);
}

FixtureWeb::~FixtureWeb()
{
    if (sharedWeb == this)
        sharedWeb = nullptr;
    // No home means that the thread was never started, and a blocking call to it would have
    // nothing to run on.
    if (!d->home)
        return;
    // The server and its sockets belong to the server's thread and are ended there.
    QMetaObject::invokeMethod(
        d->home, [this] { delete d->home; }, Qt::BlockingQueuedConnection);
    d->home = nullptr;
    // Stopped after the delete, which needed the thread's event loop. wait() then makes sure it
    // has ended before Impl and its thread object go.
    d->thread.quit();
    d->thread.wait();
}

void FixtureWeb::share()
{
    // A later call from another object takes the place of this one.
    sharedWeb = this;
}

FixtureWeb &FixtureWeb::shared()
{
    if (!sharedWeb)
        qFatal("no shared FixtureWeb: the test runner starts one");
    return *sharedWeb;
}

bool FixtureWeb::isListening() const
{
    // The port is set after the server has taken the socket, so 0 covers each way of failing in
    // the constructor.
    return d->port != 0;
}

quint16 FixtureWeb::port() const
{
    return d->port;
}

QString FixtureWeb::caFile() const
{
    return d->caFile;
}

void FixtureWeb::handle(const QString &host, const QString &path, Handler handler)
{
    d->site.handle(host, path, std::move(handler));
}

QList<FixtureWeb::Request> FixtureWeb::requests() const
{
    return d->site.requests();
}

QList<FixtureWeb::HangUp> FixtureWeb::hangUps() const
{
    return d->site.hangUps();
}

void FixtureWeb::clearRequests()
{
    d->site.clearRequests();
}

void FixtureWeb::reset()
{
    // Open connections and the files under the root aren't touched.
    d->site.reset();
}

} // namespace test
