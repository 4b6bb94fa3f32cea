#include "fetch/SizeProbe.h"

#include "fetch/Downloads.h"
#include "fetch/Picture.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "runtime/Numbers.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <memory>

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

bool transportFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

// The turns of the probes: a probe holds one from its request until its answer is read.
int g_running = 0;
std::deque<std::coroutine_handle<>> g_waiters;

struct Turn {
    bool await_ready() const noexcept
    {
        if (g_running < SizeProbe::kAtOnce) {
            ++g_running;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> waiter) { g_waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

// Hands the turn straight to the longest waiter, resumed from the event loop rather than
// from inside the finishing probe.
void release()
{
    if (g_waiters.empty()) {
        --g_running;
        return;
    }
    const std::coroutine_handle<> next = g_waiters.front();
    g_waiters.pop_front();
    QTimer::singleShot(0, QCoreApplication::instance(), [next] { next.resume(); });
}

struct TurnGuard {
    TurnGuard() = default;
    TurnGuard(const TurnGuard &) = delete;
    TurnGuard &operator=(const TurnGuard &) = delete;
    ~TurnGuard() { release(); }
};

} // namespace

qint64 SizeProbe::total(int status, const QByteArray &contentRange, qint64 contentLength, qint64 received)
{
    const qsizetype slash = contentRange.lastIndexOf('/');
    if (slash >= 0) {
        const QString tail = QString::fromLatin1(contentRange.mid(slash + 1)).trimmed();
        return Numbers::readInteger(tail).value_or(0);
    }
    if (status == 200)
        return contentLength >= 1 ? contentLength : received;
    return 0;
}

int SizeProbe::running()
{
    return g_running;
}

int SizeProbe::waiting()
{
    return int(g_waiters.size());
}

QCoro::Task<> SizeProbe::probe(QPointer<Hit> hit)
{
    if (!hit)
        co_return;
    const QString address = hit->full;
    if (address.isEmpty() || address.startsWith(QStringLiteral("data:")))
        co_return;
    std::optional<QNetworkRequest> request = Downloads::request(address, hit->page, kTimeoutMs);
    if (!request)
        co_return;
    request->setRawHeader("Range", "bytes=0-" + QByteArray::number(kFirstBytes - 1));

    co_await Turn{};
    int status = 0;
    qint64 length = -1;
    QByteArray range;
    QByteArray type;
    QByteArray body;
    bool cut = false;
    {
        const TurnGuard turn;
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(Net::session()->get(*request));
        // A server that ignores the range sends the whole picture: its first bytes are all
        // that is read of it, and the rest is not waited for.
        auto reading = Bounded::read(reply.get(), Bounded::kProbe);
        Bounded::Body read = co_await reading;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid() || read.late || (transportFailure(reply->error()) && !read.cut))
            co_return;
        status = code.toInt();
        if (status < 200 || status > 299)
            co_return;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid())
            length = declared.toLongLong();
        range = reply->rawHeader("Content-Range");
        type = reply->rawHeader("Content-Type").toLower();
        body = std::move(read.bytes);
        cut = read.cut;
    }

    // What was cut off is no whole answer: its length says nothing of the file's.
    const qint64 bytes = total(status, range, length, cut ? 0 : body.size());
    // An HTML answer is a page standing where the picture should be.
    if (type.contains("html") || !hit)
        co_return;
    const QString format = Picture::format(body, QString::fromLatin1(type));
    const Picture::Size size = format == QLatin1String("svg") ? Picture::svgSize(body) : Picture::size(body);

    const qint64 area = Numbers::saturatingMul(size.width, size.height);
    if (size.width > 0 && area >= Numbers::saturatingMul(hit->width(), hit->height())) {
        hit->setWidth(size.width);
        hit->setHeight(size.height);
    }
    if (bytes > 0)
        hit->setBytes(bytes);
    if (!format.isEmpty())
        hit->setFormat(format);
}
