#include "fetch/Downloads.h"

#include "fetch/Actions.h"
#include "fetch/FileError.h"
#include "fetch/Originals.h"
#include "fetch/Picture.h"
#include "platform/Paths.h"
#include "runtime/BrowserFetch.h"
#include "runtime/EngineError.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/Net.h"
#include "runtime/Notices.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrlQuery>

// The full picture of one result in a local file.

const QString Downloads::kCouldNotDownload = QStringLiteral("The picture couldn't be downloaded");
const QString Downloads::kSmallCopyNotice =
    QStringLiteral(" wouldn't give the full picture: this is only the engine's small copy.");

namespace {

struct Found {
    QByteArray bytes;
    QString format;
    QString name; // the address the file is named by
};

struct Stored {
    QString path;
    Picture::Size size;
    QString error; // set when the file couldn't be written
};

// Written beside its final name and renamed over it, so a reader never sees half a file,
// and of two downloads of one picture the later rename wins whole.
Stored write(const Found &found)
{
    const QString format = found.format;
    Stored stored;
    stored.path = QDir(Paths::downloads()).filePath(Net::hash(found.name) + u'.' + Picture::ext(format));
    QSaveFile file(stored.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(found.bytes) != found.bytes.size() || !file.commit()) {
        stored.error = file.errorString();
        return stored;
    }
    stored.size = format == u"svg" ? Picture::svgSize(found.bytes) : Picture::size(found.bytes);
    return stored;
}

QCoro::Task<QUrl> store(QPointer<Hit> hit, Found found)
{
    const qint64 count = found.bytes.size();
    const QString format = found.format;
    const auto writing = Pool::run(*QThreadPool::globalInstance(), [found = std::move(found)] { return write(found); });
    const Stored stored = co_await writing;
    if (!stored.error.isEmpty())
        throw FileError(stored.error);
    const QUrl file = QUrl::fromLocalFile(stored.path);
    if (hit) {
        if (stored.size.width > 0) {
            hit->setWidth(stored.size.width);
            hit->setHeight(stored.size.height);
        }
        hit->setBytes(count);
        hit->setFormat(format);
        hit->setLocal(file);
    }
    co_return file;
}

QString formatOf(const QByteArray &bytes)
{
    return Picture::format(bytes, QString());
}

} // namespace

QString Downloads::failed(const QString &lead, const QString &error)
{
    if (error.isEmpty() || error == kCouldNotDownload)
        return lead + u'.';
    // The download's own failure says why in its brackets: the lead takes them over.
    if (error.startsWith(kCouldNotDownload + QStringLiteral(" (")))
        return lead + error.mid(kCouldNotDownload.size()) + u'.';
    return lead + QStringLiteral(" (") + error + QStringLiteral(").");
}

QString Downloads::matchPage(const Hit &hit)
{
    if (!hit.page.isEmpty())
        return hit.page;
    if (hit.goto_.isEmpty())
        return {};
    const QUrl address(hit.goto_);
    if (!address.isValid())
        return {};
    return QUrlQuery(address).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
}

QCoro::Task<QUrl> Downloads::full(QPointer<Hit> hit)
{
    if (!hit)
        throw EngineError::page(kCouldNotDownload);
    if (const QUrl local = hit->local(); local.isLocalFile() && QFileInfo::exists(local.toLocalFile()))
        co_return local;
    // A file of this machine that went has no other copy to fetch: its address is that file.
    if (const std::optional<QString> gone = Actions::goneFile(*hit))
        throw FileError(Actions::gone(*gone));

    // Copied now: the result may change or go while the requests are out.
    const QString full = hit->full;
    const QString page = hit->page;
    const QString thumb = hit->thumb;
    const QString site = hit->site;
    const QString matchOn = matchPage(*hit);

    QStringList candidates;
    if (!full.isEmpty())
        candidates << Originals::bigger(full) << full;

    // Each awaited call gets a statement of its own: GCC 12 mishandles temporaries that
    // live across a suspension.
    std::optional<Found> found;
    // Why the full picture couldn't be had, as its first address answered.
    QString why;
    for (const QString &address : std::as_const(candidates)) {
        QString failure;
        auto fetching = fetch(address, page, &failure);
        std::optional<Got> got = co_await fetching;
        if (got) {
            found = Found{std::move(got->data), got->format, address};
            break;
        }
        if (why.isEmpty())
            why = failure;
    }
    for (qsizetype i = 0; !found && i < candidates.size(); ++i) {
        auto browsing = BrowserFetch::shared().get(candidates.at(i));
        std::optional<QByteArray> bytes = co_await browsing;
        if (!bytes)
            continue;
        const QString format = formatOf(*bytes);
        if (!format.isEmpty())
            found = Found{std::move(*bytes), format, candidates.at(i)};
    }

    if (!found && !matchOn.isEmpty()) {
        auto thumbing = thumbData(thumb, page);
        std::optional<QByteArray> small = co_await thumbing;
        if (small) {
            auto matching = Originals::match(matchOn, *small);
            std::optional<QByteArray> matched = co_await matching;
            if (matched) {
                const QString format = formatOf(*matched);
                found = Found{std::move(*matched), format, matchOn};
            }
        }
    }

    if (!found) {
        auto thumbing = thumbData(thumb, page);
        std::optional<QByteArray> small = co_await thumbing;
        const QString format = small ? formatOf(*small) : QString();
        if (format.isEmpty())
            throw EngineError::page(why.isEmpty() ? kCouldNotDownload : kCouldNotDownload + QStringLiteral(" (") + why + u')');
        Notices::shared().setNotice((site.isEmpty() ? QStringLiteral("The site") : site) + kSmallCopyNotice);
        Log::write(QStringLiteral("download: only the small copy for ") + (full.isEmpty() ? page : full));
        found = Found{std::move(*small), format, thumb};
    }

    auto storing = store(hit, std::move(*found));
    co_return co_await storing;
}
