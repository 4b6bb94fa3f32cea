/*
 * Registers a handler with the shared fixture web that answers one host and path with the clip's
 * bytes, and hands the test a log of the Referers it received. The raw result built here names the
 * same default host and path, so a test calls serveClip first and then lets the code under test
 * fetch what the result points to. The log is written by the handler and read by the test, so both
 * sides go through its mutex.
 */
#pragma once

// The fixture video and the site that serves it: a few seconds of WebM at a stock-video
// host that refuses the file to a request without a Referer, as such sites do.

#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/FixtureWeb.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace test {

inline QByteArray clip()
{
    QFile file(QStringLiteral(MVI_FIXTURES_DIR "/video/clip.webm"));
    // An unreadable file gives empty bytes rather than an error, and serveClip would then answer
    // with an empty body.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline const QString kVideoHost = QStringLiteral("videos.pexels.com");
inline const QString kVideoPath = QStringLiteral("/video-files/1/waves.webm");
inline const QString kVideoPage = QStringLiteral("https://www.pexels.com/video/waves-1/");

// The Referer of every request for the file, "" for none; filled on the server's thread.
struct Referers {
    QMutex lock;
    QStringList seen;
    QStringList all()
    {
        // The list is copied under the lock, so the caller can compare it while further requests
        // arrive.
        QMutexLocker hold(&lock);
        return seen;
    }
};

inline std::shared_ptr<Referers> serveClip(const QString &host = kVideoHost, const QString &path = kVideoPath,
                                           QByteArray type = "video/webm", bool needsReferer = true)
{
    // The handler and the caller share ownership, so the log lives until both have let go of it.
    auto referers = std::make_shared<Referers>();
    const QByteArray body = clip();
    FixtureWeb::shared().handle(host, path, [referers, body, type, needsReferer](const FixtureWeb::Request &request) {
        const QString referer = QString::fromUtf8(request.headers.value("referer"));
        {
            // Logged before the refusal below, so a request answered with 403 is in the list too,
            // as "".
            QMutexLocker hold(&referers->lock);
            referers->seen << referer;
        }
        FixtureWeb::Answer answer;
        if (referer.isEmpty() && needsReferer) {
            answer.status = 403;
            answer.body = "no hotlinking";
            answer.contentType = "text/plain";
            return answer;
        }
        answer.contentType = type;
        answer.headers << qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes"));
        // Ranges, as a real file server answers them: a player seeks with them.
        const QByteArray range = request.headers.value("range");
        if (range.startsWith("bytes=")) {
            // "bytes=100-199" gives from 100 and to 199, so 100 bytes are sent. "bytes=100-" has
            // no end and runs to the last byte, and an end past the file is cut back to it.
            const QList<QByteArray> ends = range.mid(6).split('-');
            const qsizetype from = ends.value(0).toLongLong();
            const qsizetype to = ends.value(1).isEmpty() ? body.size() - 1 : std::min<qsizetype>(ends.value(1).toLongLong(), body.size() - 1);
            if (from < body.size()) {
                answer.status = 206;
                answer.body = body.mid(from, to - from + 1);
                answer.headers << qMakePair(QByteArray("Content-Range"),
                                            QByteArray("bytes ") + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                                                + QByteArray::number(body.size()));
                return answer;
            }
        }
        answer.body = body;
        return answer;
    });
    return referers;
}

inline RawHit clipResult(int n = 1)
{
    RawHit raw;
    raw.page = n == 1 ? kVideoPage : QStringLiteral("https://www.pexels.com/video/waves-%1/").arg(n);
    raw.full = QStringLiteral("https://") + kVideoHost + kVideoPath;
    raw.title = QStringLiteral("Waves %1").arg(n);
    raw.site = QStringLiteral("pexels.com");
    raw.kind = HitKind::video;
    raw.rank = n;
    return raw;
}

} // namespace test
