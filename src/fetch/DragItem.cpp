#include "fetch/DragItem.h"

#include "fetch/Actions.h"
#include "fetch/Downloads.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"
#include "runtime/Notices.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kText = QStringLiteral("text/plain");
// A drop target reads what it was handed at the drop, or soon after; a folder of a drag this
// old is read by nobody any more.
constexpr qint64 kKeptDragSeconds = 24 * 60 * 60;

std::optional<QUrl> webAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

// The picture's web address (its thumbnail's when it has no full one), and its page's.
struct Addresses {
    std::optional<QUrl> picture;
    std::optional<QUrl> page;
};

Addresses addressesOf(const Hit &hit)
{
    Addresses addresses{webAddress(hit.full.isEmpty() ? hit.thumb : hit.full), webAddress(hit.page)};
    if (addresses.page == addresses.picture)
        addresses.page.reset();
    return addresses;
}

QList<QUrl> listOf(const Addresses &addresses)
{
    QList<QUrl> list;
    for (const std::optional<QUrl> &each : {addresses.picture, addresses.page}) {
        if (each)
            list << *each;
    }
    return list;
}

// Each drag copies into a folder of its own, so a later drag of a result with the same name
// never replaces a file a slow drop target is still reading; the folders of old drags go.
std::optional<QString> dragFolder()
{
    const QString drags = Paths::sub(Paths::caches(), QStringLiteral("drag"));
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-kKeptDragSeconds);
    for (const QFileInfo &each : QDir(drags).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (each.lastModified().toUTC() < old)
            QDir(each.filePath()).removeRecursively();
    }
    QTemporaryDir folder(QDir(drags).filePath(QStringLiteral("XXXXXX")));
    if (!folder.isValid())
        return std::nullopt;
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

QString DragItem::failedNotice(const QString &error, bool picture, bool page)
{
    // The error is a sentence of its own; after the colon it goes on in lower case, unless it
    // begins with a name such as "HTTP".
    QString why = error;
    if (why.size() > 1 && why[0].isUpper() && why[1].isLower())
        why[0] = why[0].toLower();
    QString gets;
    if (picture && page)
        gets = QStringLiteral("; the drop gets the web addresses of the picture and of its page");
    else if (picture)
        gets = QStringLiteral("; the drop gets the picture's web address");
    else if (page)
        gets = QStringLiteral("; the drop gets the web address of its page");
    return QString::fromLatin1(kFailedPrefix) + why + gets + u'.';
}

// Gets the full picture and copies it under the result's name into this drag's folder; a
// fetch that outlives its drag just leaves the cached picture behind.
QCoro::Task<> DragItem::prepare(QPointer<DragItem> item, QPointer<Hit> hit, bool picture, bool page)
{
    std::optional<QUrl> file;
    std::optional<QString> problem;
    try {
        auto fetching = Downloads::full(hit);
        const QUrl full = co_await fetching;
        const std::optional<QString> folder = hit && full.isLocalFile() ? dragFolder() : std::nullopt;
        if (folder) {
            const QString suffix = QFileInfo(full.toLocalFile()).suffix();
            const QString target = QDir(*folder).filePath(Actions::fileName(*hit) + (suffix.isEmpty() ? QString() : u'.' + suffix));
            if (QFile::copy(full.toLocalFile(), target))
                file = QUrl::fromLocalFile(target);
        }
        if (!file)
            problem = QStringLiteral("The picture couldn't be copied for the drop");
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    }
    // Told also when the drag has already ended: the drop got the addresses, and this is why.
    // A later drag that gets its file takes back such a notice still showing.
    Notices &notices = Notices::shared();
    if (problem)
        notices.setNotice(failedNotice(*problem, picture, page));
    else if (file && notices.notice() && notices.notice()->startsWith(QString::fromLatin1(kFailedPrefix)))
        notices.setNotice(std::nullopt);
    if (item)
        item->finish(std::move(file));
}

DragItem::DragItem(Hit *hit)
{
    const Addresses addresses = hit ? addressesOf(*hit) : Addresses();
    m_addresses = listOf(addresses);
    prepare(this, hit, addresses.picture.has_value(), addresses.page.has_value());
}

QStringList DragItem::formats() const
{
    return {kUriList, kText};
}

bool DragItem::hasFormat(const QString &type) const
{
    return type == kUriList || type == kText;
}

QList<QUrl> DragItem::listed() const
{
    return m_file ? QList<QUrl>{*m_file} : m_addresses;
}

QVariant DragItem::retrieveData(const QString &type, QMetaType as) const
{
    if (type == kText) {
        // Text targets (an editor, a browser's address field) want the address, never a
        // path in our caches folder.
        const QString text = m_addresses.isEmpty() ? (m_file ? m_file->toLocalFile() : QString())
                                                   : m_addresses.first().toString(QUrl::FullyEncoded);
        if (as.id() == QMetaType::QByteArray)
            return text.toUtf8();
        return text;
    }
    if (type != kUriList)
        return {};
    const QList<QUrl> urls = listed();
    if (as.id() == QMetaType::QByteArray) {
        QByteArray list;
        for (const QUrl &url : urls)
            list += url.toEncoded() + "\r\n";
        return list;
    }
    QVariantList list;
    for (const QUrl &url : urls)
        list << QVariant(url);
    return list;
}

void DragItem::finish(std::optional<QUrl> file)
{
    m_file = std::move(file);
    m_done = true;
    emit done();
}
