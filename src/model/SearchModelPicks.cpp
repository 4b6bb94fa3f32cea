#include "model/SearchModel.h"

#include "fetch/FileOps.h"
#include "local/LocalHit.h"
#include "runtime/Hit.h"

#include <algorithm>

// Taking results out of the model after the file operations or "Remove from Results", making
// a moved file's result follow it, and bringing back the results of files put back.

void SearchModel::forget(const QSet<int> &ids)
{
    if (ids.isEmpty())
        return;
    keepGone(ids);

    QSet<QString> files;
    for (const Hit *hit : std::as_const(m_hits)) {
        if (ids.contains(hit->id()) && hit->full.startsWith(u"file://"))
            files.insert(hit->full);
    }
    takeOut(ids);

    // Files that went away go from every kept search too, matched by address, so the same
    // file found by another search goes as well; web results stay there.
    if (!files.isEmpty()) {
        const auto trashed = [&files](const Hit *hit) { return files.contains(hit->full); };
        for (QList<Visit> *list : {&m_past, &m_ahead}) {
            for (Visit &visit : *list)
                visit.hits.removeIf(trashed);
        }
    }
    rebuild();
}

void SearchModel::takeOut(const QSet<int> &ids)
{
    const auto gone = [&ids](const Hit *hit) { return ids.contains(hit->id()); };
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

    for (int id : ids)
        m_held.remove(id);
}

void SearchModel::keepGone(const QSet<int> &ids)
{
    QHash<const Hit *, QStringList> keys;
    for (auto it = m_byKey.cbegin(); it != m_byKey.cend(); ++it) {
        if (ids.contains(it.value()->id()))
            keys[it.value()] << it.key();
    }
    for (qsizetype at = 0; at < m_hits.size(); ++at) {
        Hit *hit = m_hits.at(at);
        if (ids.contains(hit->id()) && hit->local().isLocalFile() && m_held.contains(hit->id()))
            m_gone.insert(hit->local().toLocalFile(), Gone{m_held.value(hit->id()), at, keys.value(hit)});
    }
}

bool SearchModel::cameBack(const QList<std::pair<QString, QString>> &files)
{
    bool all = true;
    QList<std::pair<Gone, QString>> back;
    for (const auto &[from, now] : files) {
        const auto it = m_gone.constFind(from);
        if (it == m_gone.cend() || m_byID.contains(it->hit->id())) {
            all = false;
            continue;
        }
        back << std::pair{*it, now};
        m_gone.erase(it);
    }
    if (back.isEmpty())
        return all;
    // From the first place to the last, so that each goes in where it stood among the others.
    std::sort(back.begin(), back.end(), [](const auto &a, const auto &b) { return a.first.at < b.first.at; });
    QSet<int> ids;
    for (const auto &[gone, now] : std::as_const(back)) {
        Hit *hit = gone.hit.data();
        m_hits.insert(std::min(gone.at, m_hits.size()), hit);
        m_byID.insert(hit->id(), hit);
        for (const QString &key : gone.keys)
            m_byKey.insert(key, hit);
        m_held.insert(hit->id(), gone.hit);
        ids.insert(hit->id());
        if (now != hit->local().toLocalFile())
            relocated(hit, hit->local(), QUrl::fromLocalFile(now));
    }
    rebuild();
    // The pager stays open over its Undo, at the reel that came back.
    if (m_reelsOpen) {
        const QList<Hit *> shown = flat();
        const auto first = std::find_if(shown.begin(), shown.end(), [&ids](const Hit *hit) { return ids.contains(hit->id()); });
        if (first != shown.end())
            setReelsAt((*first)->id());
    }
    return all;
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

void SearchModel::relocated(Hit *hit, const QUrl &from, const QUrl &to)
{
    // The results of the file are found by its address, not only through `hit`: the result
    // the move was made on may be gone (a search run again since, unrecorded), and the search
    // shown now or one kept in the history may hold a result of its own for the same file.
    QSet<QString> was{fileKey(from.toString(QUrl::FullyEncoded))};
    if (hit)
        was.insert(fileKey(hit->full));
    const QString address = to.toString(QUrl::FullyEncoded);
    const QString now = fileKey(address);
    QSet<Hit *> moving;
    if (hit)
        moving.insert(hit);
    QList<QHash<QString, Hit *> *> tables{&m_byKey};
    for (QList<Visit> *list : {&m_past, &m_ahead}) {
        for (Visit &visit : *list)
            tables << &visit.byKey;
    }
    for (const QHash<QString, Hit *> *table : std::as_const(tables)) {
        for (const QString &key : std::as_const(was)) {
            if (Hit *each = table->value(key))
                moving.insert(each);
        }
    }
    // Every search that holds one of them finds it under the new address alone.
    for (QHash<QString, Hit *> *table : std::as_const(tables)) {
        Hit *held = nullptr;
        table->removeIf([&moving, &held](const QHash<QString, Hit *>::iterator it) {
            if (!moving.contains(it.value()))
                return false;
            held = it.value();
            return true;
        });
        if (held)
            table->insert(now, held);
    }
    for (Hit *each : std::as_const(moving)) {
        each->full = address;
        each->thumb = address;
        each->setLocal(to);
        each->title = to.fileName();
        // The same values the local index gives its own results for a file.
        each->site = LocalHit::site(to.toLocalFile());
        emit each->changed();
    }
}

void SearchModel::serveFileOps()
{
    const QPointer<SearchModel> self(this);
    FileOps::Results results;
    results.forget = [self](const QSet<int> &ids) {
        if (self)
            self->forget(ids);
    };
    results.relocated = [self](Hit *hit, const QUrl &from, const QUrl &to) {
        if (self)
            self->relocated(hit, from, to);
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
    results.cameBack = [self](const QList<std::pair<QString, QString>> &files) { return !self || self->cameBack(files); };
    results.showAgain = [self] {
        if (self && self->m_started && self->m_query.local)
            self->begin(self->m_query, false);
    };
    FileOps::setResults(std::move(results));
}
