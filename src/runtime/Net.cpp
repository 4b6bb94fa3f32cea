/*
 * Sends GET requests through one network manager per thread and kind, and turns the answers into a
 * status with body and headers, or into JSON. json awaits fetch and passes the result to document.
 * fetch throws Error for a bad address or a transport problem but hands back an HTTP failure as a
 * plain status, which document turns into a Failure. The main thread's managers are listed for
 * deletion in a post routine, while a worker thread's are held in its thread storage.
 */
#include "runtime/Net.h"

#include "platform/TestNetwork.h"
#include "runtime/Bounded.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
constexpr int kSessionTimeoutMs = 20'000;
constexpr int kJsonTimeoutMs = 25'000;
const QByteArray kBrowserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.4 Safari/605.1.15";
const QByteArray kLanguage = "en-US,en;q=0.9";
const QByteArray kJsonAgent = "Mirvo Media/1.0 (Mac picture search app)";

// Puts the session's own headers on every request that doesn't set them itself, and
// keeps every answer out of any cache.
class SessionManager final : public QNetworkAccessManager
{
public:
    explicit SessionManager(QObject *parent = nullptr)
        : QNetworkAccessManager(parent)
    {
        setTransferTimeout(kSessionTimeoutMs);
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        if (!request.hasRawHeader("User-Agent"))
            request.setRawHeader("User-Agent", kBrowserAgent);
        if (!request.hasRawHeader("Accept-Language"))
            request.setRawHeader("Accept-Language", kLanguage);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// Deletion waits for the event loop because the coroutine may resume inside one of the reply's own
// signals, where a direct delete would pull the object from under Qt. As the deleter of a
// unique_ptr it also runs when fetch throws.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QString schemeText(const QString &address)
{
    const qsizetype colon = address.indexOf(u':');
    return colon > 0 ? address.left(colon) : QString();
}
} // namespace

// description() reads m_status, so m_status has to be declared before m_what in the class: members
// are initialised in the order of their declaration.
Net::Failure::Failure(int status)
    : m_status(status)
    , m_what(description().toStdString())
{
}

QString Net::Failure::description() const
{
    return QStringLiteral("the site answered %1").arg(m_status);
}

Net::Error::Error(Kind kind, const QString &text, QNetworkReply::NetworkError code)
    : m_kind(kind)
    , m_text(text)
    , m_code(code)
    , m_what(text.toStdString())
{
}

namespace {

// QPointer entries turn null when a manager is deleted elsewhere, so endManagers then deletes a
// null pointer, which does nothing.
QList<QPointer<QNetworkAccessManager>> &endingManagers()
{
    static QList<QPointer<QNetworkAccessManager>> managers;
    return managers;
}

void endManagers()
{
    // Emptying the list before deleting lets a manager registered later find it empty and add the
    // post routine again.
    const QList<QPointer<QNetworkAccessManager>> managers = std::exchange(endingManagers(), {});
    for (const QPointer<QNetworkAccessManager> &manager : managers)
        delete manager.data();
}

} // namespace

// Only the first manager in an empty list adds the routine; later ones just join the list. The
// list has no lock, and perThread comes here from the main thread alone.
void Net::endBeforeTheApplication(QNetworkAccessManager *manager)
{
    QList<QPointer<QNetworkAccessManager>> &managers = endingManagers();
    // Routines added after the application's destructor ran them would never run.
    if (managers.isEmpty())
        qAddPostRoutine(endManagers);
    managers.append(manager);
}

namespace {

// The calling thread's manager of the kind: the main thread's dies with the application, a
// worker thread's with its thread.
template <class Manager>
QNetworkAccessManager *perThread()
{
    TestNetwork::install();
    QThread *thread = QThread::currentThread();
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread == app->thread()) {
        // Each Manager type gets its own static. Once the manager is deleted the pointer reads
        // null, so the next call builds a new one for the current application.
        static QPointer<Manager> mainSession;
        if (!mainSession) {
            mainSession = new Manager(app);
            Net::endBeforeTheApplication(mainSession);
        }
        return mainSession;
    }
    // Also used when no application object exists. QThreadStorage owns the pointer and deletes it
    // when the thread ends.
    static QThreadStorage<Manager *> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new Manager);
    return managers.localData();
}

} // namespace

QNetworkAccessManager *Net::session()
{
    return perThread<SessionManager>();
}

QNetworkAccessManager *Net::plainSession()
{
    return perThread<QNetworkAccessManager>();
}

// Escapes just these two characters and leaves existing percent escapes alone: "a|b c" becomes
// "a%7Cb%20c".
QString Net::prepared(const QString &address)
{
    QString text = address;
    text.replace(u'|', QStringLiteral("%7C"));
    text.replace(u' ', QStringLiteral("%20"));
    return text;
}

// The parameters are taken by value so that the coroutine frame keeps them alive across the
// co_await.
QCoro::Task<Net::Reply> Net::fetch(QString address, QList<QByteArray> headers,
                                   std::optional<std::chrono::steady_clock::time_point> deadline, bool ownAgent,
                                   CancelToken cancel)
{
    cancel.check();
    const QString text = prepared(address);
    const QUrl url(text);
    if (!url.isValid() || url.scheme().isEmpty() || !schemeText(text).startsWith(QStringLiteral("http")))
        throw Error(Error::Kind::badAddress, QStringLiteral("bad address: %1").arg(address));

    QNetworkRequest request(url);
    // Replaces the session's 20 seconds for this request. Qt counts time without progress here, so
    // a slow but steady answer can take longer in total.
    request.setTransferTimeout(kJsonTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    // Without this header, createRequest fills in kBrowserAgent.
    if (ownAgent)
        request.setRawHeader("User-Agent", kJsonAgent);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(session()->get(request));
    QNetworkReply *raw = reply.get();
    // A cancelled run ends its request now, not at the request's time-out.
    cancel.whenRaised(raw, [raw] { raw->abort(); });
    Bounded::Limit limit = Bounded::kInterface;
    // Turns a point in time into the span left from now; a deadline already past gives zero or a
    // negative span.
    if (deadline)
        limit.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    auto reading = Bounded::read(raw, limit);
    Bounded::Body body = co_await reading;
    // Comes before the tests below, which could otherwise report the aborted reply as a transport
    // error.
    cancel.check();
    if (body.cut)
        throw Error(Error::Kind::transport, QStringLiteral("the answer was larger than %1 MiB").arg(limit.bytes / (1024 * 1024)),
                    QNetworkReply::OperationCanceledError);

    // Qt sets a reply error for statuses such as 404 too, so the status is looked at first and the
    // error is read only when there is none.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw Error(Error::Kind::transport, transportText(reply->error(), reply->errorString()), reply->error());
        throw Error(Error::Kind::badServerResponse, QStringLiteral("the server's answer was not HTTP"));
    }
    // Reached only with a status present; a late reply without one has already thrown above.
    if (body.late)
        throw Error(Error::Kind::transport, QStringLiteral("the answer took too long"), QNetworkReply::OperationCanceledError);
    Reply answer;
    answer.status = status.toInt();
    answer.body = std::move(body.bytes);
    for (const QByteArray &name : headers) {
        // Names are stored in lower case, so "Content-Type" is found under "content-type". A
        // header the answer lacks gets no entry.
        if (reply->hasRawHeader(name))
            answer.headers.insert(name.toLower(), reply->rawHeader(name));
    }
    co_return answer;
}

QJsonDocument Net::document(const Reply &reply)
{
    if (reply.status < 200 || reply.status > 299)
        throw Failure(reply.status);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
    if (parseError.error == QJsonParseError::NoError)
        return document;
    // A bare JSON text, number or literal is JSON too, just neither object nor array.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + reply.body + "]");
    // 42 becomes [42] and gives an empty document. An empty body becomes [] and "1,2" becomes
    // [1,2], so neither has exactly one element and both end in the error below.
    if (wrapped.isArray() && wrapped.array().size() == 1)
        return {};
    throw Error(Error::Kind::json, QStringLiteral("the answer was not JSON: %1").arg(parseError.errorString()));
}

// Sets no deadline and uses the app's own agent. An array or a bare value comes back as an empty
// object, which the caller can't tell from {}.
QCoro::Task<QJsonObject> Net::json(QString address, CancelToken cancel)
{
    auto fetching = fetch(std::move(address), {}, std::nullopt, true, std::move(cancel));
    const QJsonDocument answer = document(co_await fetching);
    co_return answer.isObject() ? answer.object() : QJsonObject();
}

QString Net::hash(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // Keeps 16 of the digest's 32 bytes, which makes 32 hex digits.
    return QString::fromLatin1(digest.left(16).toHex());
}

QString Net::origin(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("https") : url.scheme();
    return scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + u'/';
}

QString Net::describe(const std::exception &error)
{
    // The m_what texts above come from toStdString, which writes UTF-8, so they are read back the
    // same way.
    return QString::fromUtf8(error.what());
}

const QString Net::kUnreachable = QStringLiteral("the site couldn't be reached");

// Folds the common connection failures into one plain sentence; other codes, such as a failed TLS
// handshake, keep Qt's own text.
QString Net::transportText(QNetworkReply::NetworkError code, const QString &qtText)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return kUnreachable;
    default:
        return qtText;
    }
}
