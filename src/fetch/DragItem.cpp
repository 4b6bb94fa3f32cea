#include "fetch/DragItem.h"

#include "fetch/Actions.h"
#include "fetch/Downloads.h"
#include "platform/Paths.h"
#include "runtime/Hit.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

} // namespace

// Gets the full picture and copies it under the result's name into the drag folder; a
// fetch that outlives its drag just leaves the cached picture behind.
QCoro::Task<> DragItem::prepare(QPointer<DragItem> item, QPointer<Hit> hit)
{
    std::optional<QUrl> file;
    try {
        auto fetching = Downloads::full(hit);
        const QUrl full = co_await fetching;
        if (hit && full.isLocalFile()) {
            const QString folder = Paths::sub(Paths::caches(), QStringLiteral("drag"));
            const QString suffix = QFileInfo(full.toLocalFile()).suffix();
            const QString target = QDir(folder).filePath(Actions::fileName(*hit) + (suffix.isEmpty() ? QString() : u'.' + suffix));
            QFile::remove(target);
            if (QFile::copy(full.toLocalFile(), target))
                file = QUrl::fromLocalFile(target);
        }
    } catch (const std::exception &) {
        // The target gets no file: nothing to tell the user, who can drag again.
    }
    if (item)
        item->finish(std::move(file));
}

DragItem::DragItem(Hit *hit)
{
    prepare(this, hit);
}

QStringList DragItem::formats() const
{
    return {kUriList};
}

bool DragItem::hasFormat(const QString &type) const
{
    return type == kUriList;
}

QVariant DragItem::retrieveData(const QString &type, QMetaType as) const
{
    if (type != kUriList || !m_file)
        return {};
    if (as.id() == QMetaType::QByteArray)
        return m_file->toEncoded() + "\r\n";
    return QVariantList{QVariant(*m_file)};
}

void DragItem::finish(std::optional<QUrl> file)
{
    m_file = std::move(file);
    m_done = true;
    emit done();
}
