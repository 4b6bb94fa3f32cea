/*
 * Turns an address into picture bytes, from a data address, the thumbnail cache or the network. On
 * the network path, request builds the GET, and get sends it and sorts the outcome into an HTTP
 * answer with its status or a failure in words. Above them, fetch repeats get with up to three
 * referers and takes just bytes recognised as a picture, while thumbData looks in the cache first
 * and then asks once. Data addresses skip the network and are decoded on the spot.
 */
#include "fetch/Downloads.h"

#include "fetch/Picture.h"
#include "platform/Paths.h"
#include "platform/PlainFile.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/Net.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QUrl>

#include <cctype>
#include <memory>

// The named image types weigh the full 1, and anything else is accepted at 0.8, so a server with a
// choice prefers a picture type.
const QByteArray Downloads::kPictureAccept = "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8";

namespace {
// deleteLater leaves the deletion to the event loop, so a reply may be dropped while one of its
// own signals is still being delivered.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Failures below the HTTP layer; the rest of Qt's error codes only restate a status.
bool transportFailure(QNetworkReply::NetworkError error)
{
    // The range takes in Qt's connection and proxy errors. A 404 sets ContentNotFoundError, which
    // lies above it, so get still reports that as an HTTP answer with its status.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

// The statuses with which a site may refuse a picture for the Referer it was sent.
bool refusal(int status)
{
    return status == 401 || status == 403 || status == 406 || status == 429;
}

std::optional<QByteArray> percentDecoded(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            out += bytes[i];
            continue;
        }
        // Two hex digits must follow the sign: "%41" gives "A", while "a%4" ends too soon (1 + 2
        // >= 3) and refuses the whole text.
        if (i + 2 >= bytes.size() || !std::isxdigit(uchar(bytes[i + 1])) || !std::isxdigit(uchar(bytes[i + 2])))
            return std::nullopt;
        out += char(QByteArray::fromHex(bytes.mid(i + 1, 2)).at(0));
        i += 2;
    }
    return out;
}

std::optional<QByteArray> strictBase64(const QString &text)
{
    // Only the alphabet and its padding: white space, URL-safe letters and missing padding fail.
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    qsizetype padding = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        // Padding may stand just at the end: a letter after the first "=" fails.
        if (padding > 0 || text[i].unicode() > 127 || !alphabet.contains(c))
            return std::nullopt;
    }
    // "QQ==" has two padding signs and passes; "Q===" has three and fails, though its length is a
    // multiple of four.
    if (padding > 2)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(bytes, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

QString cacheFile(const QString &address)
{
    return QDir(Paths::thumbs()).filePath(Net::hash(address));
}
} // namespace

std::optional<QByteArray> Downloads::dataBytes(const QString &address)
{
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QString payload = address.mid(comma + 1);
    // The marker is looked for before the first comma alone, so a payload that happens to contain
    // the same words isn't taken for base 64.
    if (address.left(comma).contains(QStringLiteral(";base64")))
        return strictBase64(payload);
    return percentDecoded(payload);
}

std::optional<QNetworkRequest> Downloads::request(const QString &address, const QString &referer, int timeoutMs)
{
    const QString text = Net::prepared(address);
    const QUrl url(text);
    const qsizetype colon = text.indexOf(u':');
    // The prefix is tested on the text itself, in lower case, so an address written with "HTTP:"
    // is refused.
    if (!url.isValid() || url.scheme().isEmpty() || colon <= 0 || !text.left(colon).startsWith(QStringLiteral("http")))
        return std::nullopt;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Accept", kPictureAccept);
    if (referer.startsWith(QStringLiteral("http")))
        request.setRawHeader("Referer", referer.toUtf8());
    return request;
}

QCoro::Task<Downloads::Answer> Downloads::get(QString address, QString referer, int timeoutMs, Bounded::Limit bound)
{
    const std::optional<QNetworkRequest> request = Downloads::request(address, referer, timeoutMs);
    if (!request) {
        Answer none;
        none.failure = QStringLiteral("bad address");
        co_return none;
    }
    // The coroutine's frame owns the reply, so each co_return below also disposes of it.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(Net::session()->get(*request));
    auto reading = Bounded::read(reply.get(), bound);
    Bounded::Body body = co_await reading;
    if (!body.whole(bound)) {
        Log::write(QStringLiteral("picture: ") + address
                   + (body.late ? QStringLiteral(" took too long; it was given up")
                                : QStringLiteral(" was larger than %1 MiB; it was given up").arg(bound.bytes / (1024 * 1024))));
        Answer none;
        none.failure = body.late ? QStringLiteral("it took too long")
                                 : QStringLiteral("it is larger than %1 MiB").arg(bound.bytes / (1024 * 1024));
        co_return none;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status may have arrived before the connection broke; the error is checked too, so a body
    // cut short isn't passed on as an answer.
    if (!status.isValid() || transportFailure(reply->error())) {
        Answer none;
        none.failure = Net::transportText(reply->error(), reply->errorString());
        co_return none;
    }
    Answer answer;
    // Set for error statuses as well: http says that the site answered, ok() that it answered with
    // success.
    answer.http = true;
    answer.status = status.toInt();
    answer.body = std::move(body.bytes);
    answer.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    co_return answer;
}

QCoro::Task<std::optional<Downloads::Got>> Downloads::fetch(QString address, QString referer, QString *why)
{
    const auto failed = [why](const QString &words) {
        if (why)
            *why = words;
    };
    if (address.startsWith(QStringLiteral("data:"))) {
        std::optional<QByteArray> bytes = dataBytes(address);
        if (!bytes)
            co_return std::nullopt;
        const QString format = Picture::format(*bytes, QString());
        if (format.isEmpty())
            co_return std::nullopt;
        co_return Got{std::move(*bytes), format, address};
    }

    QStringList referers;
    // Repeats are dropped to save a request: with an empty referer the list is no referer, then
    // the origin, and the last entry adds nothing.
    for (const QString &candidate : {referer, Net::origin(address), QString()}) {
        if (!referers.contains(candidate))
            referers << candidate;
    }
    for (const QString &candidate : referers) {
        Answer answer = co_await get(address, candidate, kFetchTimeoutMs, Bounded::kPicture);
        if (!answer.http) {
            failed(answer.failure);
            co_return std::nullopt;
        }
        if (!answer.ok()) {
            failed(Net::Failure(answer.status).description());
            // Just a refusal moves on to the next referer. A 404 ends the search here, as a
            // transport failure did above.
            if (refusal(answer.status))
                continue;
            co_return std::nullopt;
        }
        const QString format = Picture::format(answer.body, answer.contentType);
        if (format.isEmpty()) {
            failed(QStringLiteral("the site's answer isn't a picture"));
            co_return std::nullopt;
        }
        co_return Got{std::move(answer.body), format, address};
    }
    // Reached when each referer was refused; why then holds the words for the last refusal.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> Downloads::thumbData(const Hit &hit)
{
    // The addresses are copied now: the coroutine must not hold on to the hit.
    return thumbData(hit.thumb, hit.page);
}

QCoro::Task<std::optional<QByteArray>> Downloads::thumbData(QString thumb, QString page)
{
    if (thumb.startsWith(QStringLiteral("data:")))
        co_return dataBytes(thumb);
    // Checked before the cache, whose file name is a hash of the address.
    if (thumb.isEmpty())
        co_return std::nullopt;
    // The cache folder is ours, but anything can put a pipe where a file was: it is read off
    // this thread and only as a plain file, which never waits for a writer.
    const QFuture<std::optional<QByteArray>> cached = Pool::run(
        *QThreadPool::globalInstance(), [path = cacheFile(thumb)] { return PlainFile::read(path, Bounded::kThumbnail.bytes); });
    // Awaiting the future frees this thread while the file is read; without a cached file the
    // request below follows.
    std::optional<QByteArray> bytes = co_await cached;
    if (bytes)
        co_return std::move(*bytes);
    Answer answer = co_await get(thumb, page, kThumbTimeoutMs, Bounded::kThumbnail);
    if (!answer.ok())
        co_return std::nullopt;
    co_return std::move(answer.body);
}
