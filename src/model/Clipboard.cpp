/*
 * Turns a paste or a drop into the one Thing a search starts from. A paste goes through copied(),
 * which takes what it needs from the data at once, and then read(), which reads copied files on
 * the thread pool. A drop goes through load(), whose callback form sends only a local file to the
 * pool and delivers every result from the event loop. The two rank types differently: a paste
 * tries its text before a web address, a drop its first address before any text.
 */
#include "model/Clipboard.h"

#include "fetch/Picture.h"
#include "platform/PlainFile.h"
#include "runtime/Pool.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace {

using Thing = Clipboard::Thing;

// Blocks while it reads, so the callback form of load() runs it on the pool. A file that can't be
// read or is no picture gives an empty Thing, with no fallback to a link.
Thing pictureFile(const QUrl &file)
{
    const std::optional<QByteArray> bytes = Clipboard::fileBytes(file.toLocalFile());
    if (!bytes || Picture::format(*bytes, QString()).isEmpty())
        return {};
    return Thing::ofPicture(*bytes);
}

// A dropped picture: the raw bytes of the first picture type the drag carries, so an SVG
// stays what it is, else the decoded image the toolkit hands over, as PNG.
std::optional<QByteArray> droppedPicture(const QMimeData &data)
{
    for (const QString &type : data.formats()) {
        if (type.startsWith(u"image/"))
            return data.data(type);
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull())
            image.save(&buffer, "PNG");
        return bytes;
    }
    return std::nullopt;
}

Thing droppedText(const QMimeData &data)
{
    if (!data.hasText())
        return {};
    const QString text = data.text().trimmed();
    // A looser test than isWebLink(), without parsing: "http status codes" has blanks and so
    // becomes words.
    if (text.startsWith(u"http") && !text.contains(u' '))
        return Thing::ofLink(text);
    if (!text.isEmpty())
        return Thing::ofWords(text);
    return {};
}

// The clipboard's own text. Qt also reads a list of addresses as text, which would turn a
// copied address of another kind into search words; only real text counts here.
std::optional<QString> ownText(const QMimeData &data)
{
    const QStringList formats = data.formats();
    const bool text = std::any_of(formats.begin(), formats.end(), [](const QString &type) {
        // The second test accepts the type with parameters, such as text/plain;charset=utf-8.
        return type == u"text/plain" || type.startsWith(u"text/plain;");
    });
    if (!text)
        return std::nullopt;
    return data.text();
}

bool isWebLink(const QString &text)
{
    if (text.contains(u' ') || text.contains(u'\n'))
        return false;
    // Strict parsing rejects malformed text, where the tolerant mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

} // namespace

const QStringList &Clipboard::imageTypes()
{
    // The order matters to copied(), which takes the first type that has bytes: a PNG offered
    // beside a TIFF wins.
    static const QStringList types{
        QStringLiteral("image/png"),  QStringLiteral("image/tiff"),    QStringLiteral("image/jpeg"),
        QStringLiteral("image/heic"), QStringLiteral("image/webp"),    QStringLiteral("image/gif"),
        QStringLiteral("image/svg+xml"), QStringLiteral("application/pdf"),
    };
    return types;
}

bool Clipboard::takes(const QMimeData &data)
{
    if (data.hasUrls() || data.hasImage() || data.hasText())
        return true;
    // Catches raw picture types, such as an SVG, that hasImage() may not report.
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(), [](const QString &type) { return type.startsWith(u"image/"); });
}

std::optional<QByteArray> Clipboard::fileBytes(const QString &path)
{
    return PlainFile::read(path, kMaxFileBytes);
}

bool Clipboard::picturesAmong(const QList<QUrl> &files)
{
    // Keeps the end of the range inside the list: 3 files are all judged, of 200 only the first
    // 64.
    const qsizetype judged = std::min(files.size(), kFilesJudged);
    return std::any_of(files.cbegin(), files.cbegin() + judged, [](const QUrl &file) {
        if (!file.isLocalFile())
            return false;
        // Only the head is judged here; read() decides later from the whole file by another test,
        // Picture::format().
        const std::optional<QByteArray> head = PlainFile::head(file.toLocalFile(), kMaxFileBytes, Picture::kHeadBytes);
        return head && Picture::startsPicture(*head);
    });
}

QCoro::Task<std::optional<QByteArray>> Clipboard::readFile(QString path)
{
    // The path is a by-value parameter and the lambda holds its own copy, so the caller's string
    // may go while the pool reads.
    auto reading = Pool::run(*QThreadPool::globalInstance(), [path] { return fileBytes(path); });
    co_return co_await reading;
}

Clipboard::Copied Clipboard::copied(const QMimeData &data, bool words)
{
    Copied copied;
    // Addresses that aren't local files are passed over here; the first address gets its turn at
    // the end.
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            copied.files << url;
    }
    if (!copied.files.isEmpty())
        return copied;
    for (const QString &type : imageTypes()) {
        const QByteArray bytes = data.data(type);
        // An absent type and an empty one look the same here, and the next type is tried.
        if (!bytes.isEmpty())
            return {Thing::ofPicture(bytes), {}};
    }
    if (const std::optional<QString> own = ownText(data)) {
        const QString text = own->trimmed();
        if (!text.isEmpty()) {
            // Tested before `words`, so a link is taken even when plain words aren't wanted. Other
            // text then falls through to the addresses below.
            if (isWebLink(text))
                return {Thing::ofLink(text), {}};
            if (words)
                return {Thing::ofWords(text.left(kPastedWords)), {}};
        }
    }
    const QList<QUrl> urls = data.urls();
    if (!urls.isEmpty() && urls.first().scheme().startsWith(u"http"))
        return {Thing::ofLink(urls.first().toString(QUrl::FullyEncoded)), {}};
    return copied;
}

QCoro::Task<Thing> Clipboard::read(Copied copied)
{
    // The files are awaited one at a time in their copied order, and the first picture ends the
    // loop, so later files are never read. copied() fills either the files or the thing, so the
    // fallback below loses nothing.
    for (const QUrl &file : std::as_const(copied.files)) {
        auto reading = readFile(file.toLocalFile());
        const std::optional<QByteArray> bytes = co_await reading;
        if (bytes && !Picture::format(*bytes, QString()).isEmpty())
            co_return Thing::ofPicture(*bytes);
    }
    co_return copied.thing;
}

QCoro::Task<Thing> Clipboard::read(const QMimeData &data, bool words)
{
    // Not a coroutine itself: the data is read through before anything waits.
    return read(copied(data, words));
}

Thing Clipboard::load(const QMimeData &data)
{
    const QList<QUrl> urls = data.urls();
    // A local file settles the matter even when it is no picture; the drag's other types aren't
    // tried.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        return pictureFile(urls.first());
    if (std::optional<QByteArray> bytes = droppedPicture(data))
        return Thing::ofPicture(std::move(*bytes));
    // An invalid first address gives nothing, and the text isn't tried after it.
    if (!urls.isEmpty())
        return urls.first().isValid() ? Thing::ofLink(urls.first().toString(QUrl::FullyEncoded)) : Thing{};
    return droppedText(data);
}

void Clipboard::load(const QMimeData &data, std::function<void(const Thing &)> done)
{
    // The data belongs to the drag and may be gone once the drop returns: a file is taken by
    // its address, everything else is read now.
    const QList<QUrl> urls = data.urls();
    // The application object lives on the main thread, so using it as context makes `done` run
    // there on both paths.
    auto *context = QCoreApplication::instance();
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        const QUrl file = urls.first();
        auto *watcher = new QFutureWatcher<Thing>;
        QObject::connect(watcher, &QFutureWatcher<Thing>::finished, context, [watcher, done] {
            const Thing thing = watcher->result();
            // Deleted later because the watcher is still emitting the signal that runs this
            // lambda.
            watcher->deleteLater();
            done(thing);
        });
        // Set after the connection, so a read that finishes quickly can't slip past the handler.
        watcher->setFuture(Pool::run(*QThreadPool::globalInstance(), [file] { return pictureFile(file); }));
        return;
    }
    const Thing thing = load(data);
    // Queued although the result is ready, so `done` never runs inside the drop handler, just as
    // on the file path.
    QMetaObject::invokeMethod(context, [thing, done] { done(thing); }, Qt::QueuedConnection);
}
