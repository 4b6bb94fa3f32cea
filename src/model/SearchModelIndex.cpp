#include "model/SearchModel.h"

#include "local/LocalLibrary.h"
#include "runtime/Hit.h"

#include <QFileInfo>
#include <QUrl>

// The index changed under a search of this computer: what the search shows follows it.

namespace {

// The index's values of a file that a result shows; another value means the file changed.
bool sameFile(const Hit &hit, const RawHit &raw)
{
    return hit.when == raw.when && hit.bytes() == raw.bytes && hit.width() == raw.width && hit.height() == raw.height
           && hit.kind == raw.kind;
}

} // namespace

QMetaObject::Connection SearchModel::follow(LocalLibrary &library)
{
    return connect(&library, &LocalLibrary::searchStale, this, &SearchModel::indexChanged);
}

void SearchModel::indexChanged()
{
    // The fonts page opened over a search of this computer leaves that search below it, to
    // come back to: it follows the index as well.
    const QString shown = m_mode == u"fonts" ? m_fontsFrom : m_mode;
    if (shown != u"local" || !m_started || !m_query.local)
        return;
    // A search still running may have read the index before the run changed it, and the
    // groups of copies are made anew from the whole index: both start over.
    if (m_busy || m_query.duplicates) {
        begin(m_query, false);
        return;
    }
    // Otherwise the answer is laid over what is shown, so the results that stay keep their
    // place, selection and picks, and a viewer its result.
    refreshTask(QPointer<SearchModel>(this), m_query, m_generation);
}

QCoro::Task<> SearchModel::refreshTask(QPointer<SearchModel> self, Query query, qint64 generation)
{
    auto search = LocalLibrary::shared().search(query);
    const QList<RawHit> found = co_await search;
    if (!self || self->m_generation != generation)
        co_return;
    self->refreshed(found);
}

void SearchModel::refreshed(const QList<RawHit> &found)
{
    QHash<QString, const RawHit *> now;
    for (const RawHit &raw : found)
        now.insert(raw.key(), &raw);
    // Files gone from the answer leave; a file that changed is shown anew, as a result of its own.
    QSet<int> gone;
    for (auto it = m_byKey.cbegin(); it != m_byKey.cend(); ++it) {
        const RawHit *raw = now.value(it.key());
        if (!raw || !sameFile(*it.value(), *raw))
            gone.insert(it.value()->id());
    }
    takeOut(gone);
    // A file moved to the Trash while the index was read is in the answer still; its result is
    // kept for the Undo and comes back only with it. One that is there again (put back from the
    // desktop's Trash, say) is shown as the index has it.
    const auto trashed = [this](const RawHit &raw) {
        const QString path = QUrl(raw.full).toLocalFile();
        return m_gone.contains(path) && !QFileInfo::exists(path);
    };
    QList<RawHit> fresh;
    qsizetype left = 0;
    for (const RawHit &raw : found) {
        if (Hit *hit = m_byKey.value(raw.key()))
            hit->ranks.insert(QStringLiteral("local"), raw.rank);
        else if (trashed(raw))
            ++left;
        else
            fresh << raw;
    }
    m_counts[QStringLiteral("local")] = found.size() - fresh.size() - left;
    add(QStringLiteral("local"), fresh);
    // In the answer's order, as a search of its own would list them.
    QList<Hit *> ordered;
    QSet<const Hit *> placed;
    for (const RawHit &raw : found) {
        Hit *hit = m_byKey.value(raw.key());
        if (hit && !placed.contains(hit)) {
            placed.insert(hit);
            ordered << hit;
        }
    }
    m_hits = ordered;
    rebuild();
}
