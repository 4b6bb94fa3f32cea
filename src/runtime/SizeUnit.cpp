#include "runtime/SizeUnit.h"

#include "runtime/Bounded.h"
#include "runtime/Net.h"
#include "runtime/Numbers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace {

const QByteArray kAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.4 Safari/605.1.15";

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using Reply = std::unique_ptr<QNetworkReply, ReplyDeleter>;

bool isWebScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// The referer comes from an engine's page, so it is sent in its encoded form: a line break
// or other control character in it can never end the header and start another.
QByteArray refererHeader(const QString &referer)
{
    if (!referer.startsWith(QStringLiteral("http")))
        return {};
    const QUrl url(referer);
    return url.isValid() ? url.toEncoded() : QByteArray();
}

QNetworkRequest probeRequest(const QUrl &url, const QByteArray &referer, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setRawHeader("User-Agent", kAgent);
    if (!referer.isEmpty())
        request.setRawHeader("Referer", referer);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

// Follows redirects to web addresses only.
Reply sent(Reply reply)
{
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw](const QUrl &target) {
        if (isWebScheme(target.scheme()))
            emit raw->redirectAllowed();
        else
            raw->abort();
    });
    return reply;
}

int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

qint64 declaredLength(const QNetworkReply &reply)
{
    if (reply.error() != QNetworkReply::NoError)
        return 0;
    const int status = statusOf(reply);
    if (status < 200 || status > 299)
        return 0;
    bool ok = false;
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok && length > 0 ? length : 0;
}

// "bytes 0-0/123456" → 123456.
qint64 rangeTotal(const QNetworkReply &reply)
{
    if (reply.error() != QNetworkReply::NoError || statusOf(reply) != 206 || !reply.hasRawHeader("Content-Range"))
        return 0;
    const QStringList pieces = QString::fromLatin1(reply.rawHeader("Content-Range")).split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 0;
    return std::max<qint64>(0, Numbers::readInteger(pieces.last()).value_or(0));
}

} // namespace

QSet<QString> &SizeUnit::asked()
{
    static QSet<QString> addresses;
    return addresses;
}

QCoro::Task<qint64> SizeUnit::fileSize(QString address, QString referer, std::chrono::milliseconds timeout)
{
    const QUrl url(address);
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        co_return 0;
    // Net::plainSession() rather than Net::session(): the probe sends its own two headers and
    // nothing of the picture session's (language, cache rules).
    QNetworkAccessManager *session = Net::plainSession();
    QNetworkRequest request = probeRequest(url, refererHeader(referer), timeout);

    // Neither request needs a byte of body, and each has the whole `timeout` at most.
    const Bounded::Limit headersOnly{0, timeout, true};
    {
        Reply head = sent(Reply(session->head(request)));
        auto reading = Bounded::read(head.get(), headersOnly);
        co_await std::move(reading);
        if (const qint64 length = declaredLength(*head); length > 0)
            co_return length;
    }

    request.setRawHeader("Range", "bytes=0-0");
    Reply get = sent(Reply(session->get(request)));
    // The headers tell the total; the first byte of any body ends the request. A server that
    // ignores the range would send the whole picture, and one that answers the range may send
    // without end.
    QNetworkReply *raw = get.get();
    auto total = std::make_shared<qint64>(0);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, total] {
        if (statusOf(*raw) == 206)
            *total = rangeTotal(*raw);
    });
    auto reading = Bounded::read(raw, headersOnly);
    co_await std::move(reading);
    co_return *total;
}
