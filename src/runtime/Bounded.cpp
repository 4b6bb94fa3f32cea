#include "runtime/Bounded.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
constexpr qint64 kReadAhead = 1024 * 1024;
} // namespace

QCoro::Task<Bounded::Body> Bounded::read(QNetworkReply *reply, Limit limit)
{
    auto body = std::make_shared<Body>();
    const qint64 most = limit.bytes;
    // Qt's network thread would otherwise go on receiving into its own buffers until the abort
    // reaches it: it waits instead while this much lies unread.
    reply->setReadBufferSize(std::min(most + 1, kReadAhead));
    // Every arrival is taken at once, so Qt's buffer never holds more than one arrival and
    // ours never more than the limit.
    const auto take = [reply, body, most] {
        if (body->cut || body->late)
            return;
        // Asked for no more than is there: a read reserves all it asks for.
        body->bytes += reply->read(std::min(reply->bytesAvailable(), most + 1 - body->bytes.size()));
        if (body->bytes.size() > most) {
            body->bytes.truncate(most);
            body->cut = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    if (!limit.firstBytes) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body, most] {
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (declared.isValid() && declared.toLongLong() > most && !body->cut) {
                body->cut = true;
                reply->abort();
            }
        });
    }
    QTimer::singleShot(std::max<qint64>(0, limit.deadline.count()), reply, [reply, body] {
        if (reply->isFinished())
            return;
        body->late = true;
        reply->abort();
    });
    if (!reply->isFinished())
        co_await reply;
    if (reply->isOpen())
        take();
    co_return std::move(*body);
}
