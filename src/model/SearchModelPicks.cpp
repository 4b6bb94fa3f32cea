#include "model/SearchModel.h"

#include "fetch/FileOps.h"
#include "local/LocalHit.h"
#include "runtime/Hit.h"

#include <algorithm>

// Taking results out of the model after the file operations or "Remove from Results", and
// making a moved file's result follow it.

void SearchModel::forget(const QSet<int> &ids)
{
    if (ids.isEmpty())
        return;
    const auto gone = [&ids](const Hit *hit) { return ids.contains(hit->id()); };

    QSet<QString> files;
    for (const Hit *hit : std::as_const(m_hits)) {
        if (gone(hit) && hit->full.startsWith(u"file://"))
            files.insert(hit->full);
    }
    m_hits.removeIf(gone);
    m_byKey.removeIf([&gone](const QHash<QString, Hit *>::iterator it) { return gone(it.value()); });
    for (int id : ids)
        m_byID.remove(id);
    letGo([&ids](int id) { return ids.contains(id); });

    if (m_reelsAt && ids.contains(*m_reelsAt)) {
        // The sections are still those of before the removal: the rebuild comes last.
        const QList<Hit *> shown = flat();
        const auto at = std::find_if(shown.begin(), shown.end(), [this](const Hit *hit) { return hit->id() == *m_reelsAt; });
        if (at != shown.end()) {
            const auto after = std::find_if(at + 1, shown.end(), [&gone](const Hit *hit) { return !gone(hit); });
            const auto before = std::find_if(std::make_reverse_iterator(at), shown.rend(),
                                             [&gone](const Hit *hit) { return !gone(hit); });
            if (after != shown.end())
                setReelsAt((*after)->id());
            else if (before != shown.rend())
                setReelsAt((*before)->id());
            else
                setReelsAt(std::nullopt);
            if (!m_reelsAt)
                setReelsOpen(false);
        }
    }

    // Files that went away go from every kept search too, matched by address, so the same
    // file found by another search goes as well; web results stay there.
    if (!files.isEmpty()) {
        const auto trashed = [&files](const Hit *hit) { return files.contains(hit->full); };
        for (QList<Visit> *list : {&m_past, &m_ahead}) {
            for (Visit &visit : *list)
                visit.hits.removeIf(trashed);
        }
    }
    for (int id : ids)
        m_held.remove(id);
    rebuild();
}

void SearchModel::letGo(const std::function<bool(int)> &gone)
{
    // The pick goes with the selection: left behind, it would be drawn on the tile when the
    // tile shows again, with nothing selected, and counted with the next Control-click.
    QSet<int> picked = m_picked;
    picked.removeIf(gone);
    setPicked(picked);
    if (m_selected && gone(*m_selected))
        setSelected(std::nullopt);
    if (m_inline && gone(*m_inline))
        setInlinePlaying(std::nullopt);
}

namespace {

// The key under which a search holds the result of the file at `address`.
QString fileKey(const QString &address)
{
    RawHit raw;
    raw.full = address;
    raw.kind = HitKind::web;
    return raw.key();
}

} // namespace

void SearchModel::relocated(Hit *hit, const QUrl &to)
{
    if (!hit)
        return;
    // A move undone after another search began was made from a result the history keeps;
    // what the window shows now of that file is the current search's own result.
    Hit *shown = m_byKey.value(fileKey(hit->full));
    const QString address = to.toString(QUrl::FullyEncoded);
    const auto follow = [this, &to, &address](Hit *each) {
        const int id = each->id();
        // Only the current search's own results are found by key; an earlier search's table
        // is its visit's.
        const bool current = m_byID.value(id) == each;
        if (current)
            m_byKey.removeIf([id](const QHash<QString, Hit *>::iterator it) { return it.value()->id() == id; });
        each->full = address;
        each->thumb = address;
        each->setLocal(to);
        each->title = to.fileName();
        // The same values the local index gives its own results for a file.
        each->site = LocalHit::site(to.toLocalFile());
        if (current)
            m_byKey.insert(fileKey(address), each);
        emit each->changed();
    };
    follow(hit);
    if (shown && shown != hit)
        follow(shown);
}

void SearchModel::serveFileOps()
{
    const QPointer<SearchModel> self(this);
    FileOps::Results results;
    results.forget = [self](const QSet<int> &ids) {
        if (self)
            self->forget(ids);
    };
    results.relocated = [self](Hit *hit, const QUrl &to) {
        if (self)
            self->relocated(hit, to);
    };
    results.rebuild = [self] {
        if (self)
            self->rebuild();
    };
    results.offerUndo = [self](const QString &label, std::function<void()> undo) {
        if (self)
            self->offerUndo(label, std::move(undo));
    };
    results.picksGone = [self] {
        if (self && self->m_picked.isEmpty())
            self->setSelecting(false);
    };
    results.showAgain = [self] {
        if (self && self->m_started && self->m_query.local)
            self->begin(self->m_query, false);
    };
    FileOps::setResults(std::move(results));
}
