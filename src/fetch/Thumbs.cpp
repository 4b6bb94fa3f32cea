#include "fetch/Thumbs.h"

#include "fetch/Downloads.h"
#include "fetch/Picture.h"
#include "local/LocalAnalyzer.h"
#include "platform/Paths.h"
#include "platform/PlainFile.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "runtime/Pool.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace {
QImage decoded(const QByteArray &bytes)
{
    return Picture::image(bytes, Thumbs::kSide);
}

// A cached body that no longer decodes is no cache entry: it goes, and the address is
// fetched again. Only a plain file is read: a pipe put in its place would hold this loader
// for ever.
QImage fromDisk(const QString &path)
{
    const std::optional<QByteArray> bytes = PlainFile::read(path, Bounded::kThumbnail.bytes);
    if (!bytes)
        return {};
    QImage image = decoded(*bytes);
    if (image.isNull())
        QFile::remove(path);
    return image;
}

// Only a body that decodes is kept, written whole under a temporary name and then renamed,
// so that a reader never sees half a file. A failed write leaves the image shown all the same.
QImage decodedAndKept(const QByteArray &body, const QString &path)
{
    QImage image = decoded(body);
    if (image.isNull())
        return image;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size())
        file.commit();
    return image;
}

QImage madeOf(const QString &path, const QStringList &videoExtensions, const Thumbs::VideoFrame &videoFrame)
{
    if (videoFrame && videoExtensions.contains(QFileInfo(path).suffix().toLower()))
        return videoFrame(path, Thumbs::kSide);
    // A file of this machine is read whole to be shown, as far as a full picture may go, and
    // only a plain one: a pipe put in its place would hold the reader for ever.
    const std::optional<QByteArray> bytes = PlainFile::read(path, Bounded::kPicture.bytes);
    return bytes ? Picture::thumbnail(*bytes, Thumbs::kSide, true) : QImage();
}

// The desktop's thumbnail of the file, ours or the file manager's, spares reading the file at
// all; one we make is kept there for the next start and for the other programs.
QImage localLoad(const QString &path, const QStringList &videoExtensions, const Thumbs::VideoFrame &videoFrame,
                 const DesktopThumbs &desktop)
{
    if (QImage kept = desktop.read(path, Thumbs::kSide); !kept.isNull())
        return kept;
    // Taken before the file is read: a file that changes meanwhile leaves a thumbnail that is
    // already stale, never one that passes for the new file.
    const QFileInfo info(path);
    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
    QImage image = madeOf(path, videoExtensions, videoFrame);
    if (!image.isNull() && info.isFile())
        desktop.write(path, mtime, image);
    return image;
}
} // namespace

Thumbs::Thumbs(QString folder, QObject *parent) : Thumbs(std::move(folder), DesktopThumbs::standardFolder(), parent) {}

Thumbs::Thumbs(QString folder, QString desktopFolder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_desktop(std::move(desktopFolder))
    , m_memory(kCountLimit, kCostLimit)
    , m_videoExtensions(LocalAnalyzer::videoExtensions().values())
    , m_videoFrame([](const QString &path, int side) {
        const std::optional<LocalAnalyzer::Frame> frame = LocalAnalyzer::videoFrame(QUrl::fromLocalFile(path), side);
        return frame ? frame->image : QImage();
    })
{
    m_pool.setThreadPriority(QThread::LowPriority);
}

Thumbs::~Thumbs() = default;

Thumbs &Thumbs::shared()
{
    static Thumbs *const instance = new Thumbs(Paths::thumbs(), QCoreApplication::instance());
    return *instance;
}

void Thumbs::setVideoFrames(QStringList extensions, VideoFrame frame)
{
    for (QString &extension : extensions)
        extension = extension.toLower();
    m_videoExtensions = std::move(extensions);
    m_videoFrame = std::move(frame);
}

QString Thumbs::file(const QString &address) const
{
    return QDir(m_folder).filePath(Net::hash(address));
}

qint64 Thumbs::cost(QSize size)
{
    const qint64 width = std::max(0, size.width());
    const qint64 height = std::max(0, size.height());
    qint64 cost = 0;
    if (__builtin_mul_overflow(width, height, &cost) || __builtin_mul_overflow(cost, qint64(4), &cost))
        return std::numeric_limits<qint64>::max();
    return cost;
}

void Thumbs::keep(const QImage &image, const QString &address)
{
    m_memory.insert(address, image, cost(image.size()));
}

Thumbs::Of Thumbs::of(const Hit &hit)
{
    // Only the local index and bookmarks of its results hand in a full picture that is a file:
    // the web's rows never name one (WebRows).
    const QUrl full(hit.full, QUrl::StrictMode);
    return hit.full.startsWith(QStringLiteral("file://")) && full.isValid() && full.isLocalFile() ? Of::thisMachine : Of::web;
}

QCoro::Task<QImage> Thumbs::image(QString address, QString referer, Of of)
{
    if (address.isEmpty())
        co_return QImage();
    const QUrl url(address);
    // A file is read only for a result of this machine: an address a page handed in is
    // never one to read from disk, whatever put it here.
    if (url.isLocalFile() && of != Of::thisMachine)
        co_return QImage();
    if (QImage kept = m_memory.object(address); !kept.isNull())
        co_return kept;

    if (address.startsWith(QStringLiteral("file://")) && url.isValid()) {
        // Local files are cheap to read again, so two asks at once simply read twice.
        QPointer<Thumbs> self(this);
        const QFuture<QImage> local =
            Pool::run(m_pool, [path = url.toLocalFile(), extensions = m_videoExtensions, frame = m_videoFrame,
                               desktop = m_desktop] { return localLoad(path, extensions, frame, desktop); });
        const QImage image = co_await local;
        if (self && !image.isNull())
            self->keep(image, address);
        co_return image;
    }

    const auto running = m_loading.constFind(address);
    const QFuture<QImage> load = running != m_loading.constEnd() ? *running : startLoad(address, referer);
    co_return co_await load;
}

QFuture<QImage> Thumbs::startLoad(const QString &address, const QString &referer)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    m_loading.insert(address, future);
    settle(QPointer<Thumbs>(this), address, referer, promise);
    return future;
}

// The load runs to its end whoever still waits for it, and fills the caches itself.
QCoro::Task<> Thumbs::settle(QPointer<Thumbs> self, QString address, QString referer,
                             std::shared_ptr<QPromise<QImage>> promise)
{
    const QImage image = co_await networkLoad(self, address, referer);
    if (self) {
        self->m_loading.remove(address);
        if (!image.isNull())
            self->keep(image, address);
    }
    promise->addResult(image);
    promise->finish();
}

QCoro::Task<QImage> Thumbs::networkLoad(QPointer<Thumbs> self, QString address, QString referer)
{
    // Every pool job is made into a named future before it is awaited: GCC 12 may destroy
    // a temporary that carries captures twice when it stands inside a co_await expression.
    if (!self)
        co_return QImage();
    const QString path = self->file(address);
    const QFuture<QImage> fromCache = Pool::run(self->m_pool, [path] { return fromDisk(path); });
    const QImage cached = co_await fromCache;
    if (!cached.isNull())
        co_return cached;

    if (address.startsWith(QStringLiteral("data:"))) {
        const std::optional<QByteArray> bytes = Downloads::dataBytes(address);
        if (!bytes || !self)
            co_return QImage();
        const QFuture<QImage> fromData = Pool::run(self->m_pool, [bytes = *bytes] { return decoded(bytes); });
        co_return co_await fromData;
    }

    Downloads::Answer answer = co_await Downloads::get(address, referer, Downloads::kThumbTimeoutMs, Bounded::kThumbnail);
    // Some hosts refuse a Referer they don't expect and serve the same picture without one.
    if (!answer.ok() && !referer.isEmpty())
        answer = co_await Downloads::get(address, QString(), Downloads::kThumbTimeoutMs, Bounded::kThumbnail);
    if (!answer.ok() || !self)
        co_return QImage();
    const QFuture<QImage> fromBody = Pool::run(self->m_pool, [body = answer.body, path] { return decodedAndKept(body, path); });
    co_return co_await fromBody;
}
