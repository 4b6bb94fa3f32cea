#pragma once

#include "fetch/ImageCache.h"
#include "platform/DesktopThumbs.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

class Hit;
template<typename T>
class QPromise;

// The one thumbnail loader: turns an address (thumbnail, full picture or local file) into
// an image at most 520 pixels on the longer side, keeps images in memory, the received bytes
// on disk and the thumbnails of local files in the desktop's shared thumbnail cache, and loads
// one address only once at a time. Its tables are used on the main
// thread; reading files, decoding and writing the disk cache happen on its own pool.
class Thumbs final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Thumbs)

public:
    static constexpr int kSide = 520;
    static constexpr qsizetype kCountLimit = 1500;
    static constexpr qint64 kCostLimit = 250'000'000;

    // A frame of the video file at `path`, at most `side` pixels on the longer side; null
    // when there is none. Called on a pool thread.
    using VideoFrame = std::function<QImage(const QString &path, int side)>;

    // A loader whose disk cache is `folder` (one file per address, named Net::hash of it), and
    // whose thumbnails of local files are kept in the desktop's shared thumbnail cache.
    explicit Thumbs(QString folder, QObject *parent = nullptr);
    // The same with the shared thumbnail cache in `desktopFolder`.
    Thumbs(QString folder, QString desktopFolder, QObject *parent = nullptr);
    ~Thumbs() override;

    // The application's loader, on the thumbnail folder of the caches folder.
    static Thumbs &shared();

    // Whose result an address belongs to: only a result of this machine may have a file read.
    enum class Of { web, thisMachine };
    // What a hit is: a result of this machine when its full picture is one of its files.
    [[nodiscard]] static Of of(const Hit &hit);

    // The image for `address`, the result's page as `referer`; null when it can't be had.
    // A "file:" address is read only for a result of this machine, and never past the size of
    // a full picture. A failed load is not remembered: the next ask tries again.
    QCoro::Task<QImage> image(QString address, QString referer, Of of = Of::web);

    // Local files whose lower-cased extension is in `extensions` are shown by a frame of the
    // video instead of being read as pictures; the local index's video reader by default.
    void setVideoFrames(QStringList extensions, VideoFrame frame);

    // The disk cache file of an address.
    [[nodiscard]] QString file(const QString &address) const;
    [[nodiscard]] const ImageCache &memory() const { return m_memory; }
    [[nodiscard]] bool isLoading(const QString &address) const { return m_loading.contains(address); }

    // About the bytes of a decoded bitmap of that size: width × height × 4, saturating
    // instead of overflowing.
    static qint64 cost(QSize size);

private:
    void keep(const QImage &image, const QString &address);
    QFuture<QImage> startLoad(const QString &address, const QString &referer);
    static QCoro::Task<> settle(QPointer<Thumbs> self, QString address, QString referer,
                                std::shared_ptr<QPromise<QImage>> promise);
    static QCoro::Task<QImage> networkLoad(QPointer<Thumbs> self, QString address, QString referer);

    QString m_folder;
    DesktopThumbs m_desktop;
    ImageCache m_memory;
    QHash<QString, QFuture<QImage>> m_loading;
    QStringList m_videoExtensions;
    VideoFrame m_videoFrame;
    QThreadPool m_pool;
};
