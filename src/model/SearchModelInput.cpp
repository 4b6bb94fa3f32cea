#include "model/SearchModel.h"

#include "fetch/Downloads.h"
#include "fetch/FileError.h"
#include "fetch/Picture.h"
#include "model/Clipboard.h"
#include "runtime/Hit.h"
#include "runtime/Pool.h"

#include <QCoro/QCoroFuture>
#include <QMimeData>
#include <QThreadPool>

// Searches whose picture has to be fetched or read first: a dropped item and a result's
// own full picture. The link search lives with the other entries in SearchModelStart.cpp.

const QString SearchModel::kGettingFullLine = QStringLiteral("Getting the full picture…");

bool SearchModel::drop(const QMimeData *data)
{
    if (!data || data->formats().isEmpty())
        return false;
    const QPointer<SearchModel> self(this);
    Clipboard::load(*data, [self](const Clipboard::Thing &thing) {
        if (!self)
            return;
        // Told in a drop's words: the clipboard had nothing to do with it.
        if (thing.kind == Clipboard::Thing::Kind::nothing)
            self->setNotice(kNothingDroppedNotice);
        else
            self->take(thing);
    });
    return true;
}

void SearchModel::search(Hit *hit, const std::optional<QString> &mode)
{
    setPreparing(kGettingFullLine);
    withTask(QPointer<SearchModel>(this), QPointer<Hit>(hit), m_generation, mode);
}

void SearchModel::searchWeb(Hit *hit)
{
    search(hit, m_mode == u"local" ? std::optional<QString>(QStringLiteral("photos")) : std::nullopt);
}

QCoro::Task<> SearchModel::withTask(QPointer<SearchModel> self, QPointer<Hit> hit, qint64 generation,
                                    std::optional<QString> mode)
{
    std::optional<QByteArray> bytes;
    QString problem;
    try {
        auto fetching = Downloads::full(hit);
        const QUrl file = co_await fetching;
        // A local result's file may be anything the index took for a picture: read only when
        // it is a plain file of a picture's size.
        auto reading = Clipboard::readFile(file.toLocalFile());
        bytes = co_await reading;
        if (!bytes)
            throw FileError(QStringLiteral("The file couldn't be read"));
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!bytes) {
        self->setPreparing(std::nullopt);
        self->setNotice(Downloads::failed(QStringLiteral("That picture couldn't be downloaded"), problem));
        co_return;
    }
    const auto making = Pool::run(*QThreadPool::globalInstance(), [data = std::move(*bytes)] { return Picture::query(data); });
    const std::optional<Picture::QueryPicture> picture = co_await making;
    if (!self)
        co_return;
    self->setPreparing(std::nullopt);
    if (self->m_generation != generation)
        co_return;
    if (!picture) {
        self->setNotice(kUnreadablePictureNotice);
        co_return;
    }
    bool record = true;
    if (mode && *mode != self->m_mode) {
        // The history keeps the visit as it was before the switch; the switch itself starts
        // nothing, and the search below is not recorded again.
        self->remember();
        self->setModeQuietly(*mode);
        record = false;
    }
    self->setPhoto(QImage::fromData(picture->jpeg));
    self->setText(QString());
    Query query;
    query.b64 = QString::fromLatin1(picture->jpeg.toBase64());
    query.width = picture->width;
    query.height = picture->height;
    query.local = self->m_mode == u"local";
    query.more = self->m_more;
    self->begin(query, record);
}
