/*
 * Engine answers are folded by key into one Hit per result, held in m_hits. add() then sets off
 * the size probes, a delayed rebuild and the subject sweep, and a finished probe may ask for
 * another rebuild. The grid shows m_sections, which rebuild() derives from m_hits and the current
 * choices, so a filter change needs no new search unless the engines must be asked differently.
 * Work that outlives a search compares m_generation before touching the model.
 */
#include "model/SearchModel.h"

#include "engines/Engines.h"
#include "runtime/Hit.h"
#include "runtime/WebRows.h"
#include "runtime/WebSearch.h"
#include "saved/HomeFeed.h"
#include "saved/RecentResults.h"

#include <QTimer>

#include <algorithm>

// Merging engine answers into hits, the size probes, the grid's rebuild and the engine list.

namespace {

// Only the local index and bookmarks of local results may hand in files of this machine:
// a web page naming a file address must not turn into a "local" result that the file
// actions would then open, move or trash.
bool mayHoldFiles(const QString &source)
{
    return source == u"local" || source == u"bookmarks";
}

// Tells only which side of the line a size is on; sizeChanged() compares the old and new answers
// to decide whether to search again.
bool wantsBig(const QString &size)
{
    return size == u"largest" || size == u"large" || size.startsWith(u"min:") || size.startsWith(u"minb:");
}

} // namespace

void SearchModel::add(const QString &source, const QList<RawHit> &batch)
{
    qint64 kept = 0;
    for (const RawHit &raw : batch) {
        if (!mayHoldFiles(source) && WebRows::namesFile(raw))
            continue;
        // Merged answers count too: of 10 raw hits with 2 dropped as file addresses, the source
        // gets 8, even if 3 of those join existing results.
        ++kept;
        const QString key = raw.key();
        if (Hit *hit = m_byKey.value(key)) {
            hit->merge(raw, source);
            // One on-topic answer is enough to clear the mark, and a later off-topic one never
            // sets it again.
            if (!raw.offTopic)
                hit->offTopic = false;
            continue;
        }
        auto *hit = new Hit(m_nextID, raw);
        // The last shared pointer to go, perhaps one in a history visit, frees the hit through the
        // event loop, so a slot still using it can finish.
        m_held.insert(hit->id(), QSharedPointer<Hit>(hit, &QObject::deleteLater));
        ++m_nextID;
        hit->ranks.insert(source, raw.rank);
        hit->offTopic = raw.offTopic;
        m_hits << hit;
        m_byKey.insert(key, hit);
        m_byID.insert(hit->id(), hit);
        // A probe is only worth its place in the queue for a web picture that has an address and
        // still lacks its width or its byte count.
        const bool skip = hit->kind == HitKind::video || hit->full.startsWith(u"file://")
            || (hit->width() != 0 && hit->bytes() != 0) || hit->full.isEmpty();
        if (!skip)
            m_probeQueue << QPointer<Hit>(hit);
    }
    m_counts[source] = m_counts.value(source, 0) + kept;
    emit countsChanged();
    probeNext();
    rebuildSoon();
    sightSweep();
}

// The id finds the entry and the pointer comparison confirms it, so a hit this model doesn't hold
// gives a null pointer. `hit` must still be alive, as its id is read.
QSharedPointer<Hit> SearchModel::holder(const Hit *hit) const
{
    if (!hit)
        return {};
    QSharedPointer<Hit> held = m_held.value(hit->id());
    return held.data() == hit ? held : QSharedPointer<Hit>();
}

// Two limits apply: kMaxProbing for probes running at once, and kMaxProbed for probes started in
// total, which finished ones don't give back.
void SearchModel::probeNext()
{
    const qint64 generation = m_generation;
    if (m_probing >= kMaxProbing)
        return;
    while (m_probed < kMaxProbed && !m_probeQueue.isEmpty()) {
        const QPointer<Hit> hit = m_probeQueue.takeFirst();
        if (!hit || hit->probed) {
            if (m_probing >= kMaxProbing)
                return;
            continue;
        }
        // The mark and both counters are set before the task starts: a coroutine runs at once up
        // to its first real wait, and may get back into probeNext() from there.
        hit->probed = true;
        ++m_probing;
        ++m_probed;
        probeTask(QPointer<SearchModel>(this), hit, generation, m_prober);
        if (m_probing >= kMaxProbing)
            return;
    }
}

QCoro::Task<> SearchModel::probeTask(QPointer<SearchModel> self, QPointer<Hit> hit, qint64 generation, Prober prober)
{
    auto probe = prober(hit);
    co_await probe;
    // A stale probe leaves m_probing alone: restore() has already set it to 0 for the new
    // generation, and a decrement would take it to -1.
    if (!self || self->m_generation != generation)
        co_return;
    --self->m_probing;
    // What a probe learns can only matter to the grid's choice of results while a size or format
    // is picked.
    if (!self->m_size.isEmpty() || !self->m_format.isEmpty())
        self->rebuildSoon();
    self->probeNext();
}

// A home search hands its feed hits to HomeFeed, newest first. Otherwise only a web search by
// words is remembered, with the hits as the grid lists them.
void SearchModel::searchDone()
{
    if (!m_started)
        return;
    if (m_query.home) {
        QList<Hit *> found;
        for (Hit *hit : std::as_const(m_hits)) {
            const QStringList keys = hit->ranks.keys();
            if (std::any_of(keys.begin(), keys.end(), [](const QString &key) { return key.startsWith(u"home-"); }))
                found << hit;
        }
        // Stable, so hits with the same time keep their order from m_hits.
        std::stable_sort(found.begin(), found.end(), [](const Hit *a, const Hit *b) { return a->when > b->when; });
        HomeFeed::keep(found);
        return;
    }
    if (!m_query.local && !m_query.bookmarks && m_query.b64.isEmpty() && !m_query.text.isEmpty())
        RecentResults::shared().add(flat(), m_query.text);
}

// ---- The grid.

Sections::Choices SearchModel::choices() const
{
    Sections::Choices choices;
    choices.hideSubjects = !m_sightLabels.isEmpty();
    choices.off = m_off;
    choices.sensitiveMode = m_sensitiveMode;
    // The fonts page lies over the grid of the mode it was opened from, and the grid stays that
    // mode's while results arrive under the page.
    choices.mode = m_mode == u"fonts" ? m_fontsFrom : m_mode;
    choices.kind = m_kind;
    choices.grouped = m_grouped;
    choices.duration = m_duration;
    choices.format = m_format;
    choices.size = m_size;
    choices.more = m_more;
    choices.reelsOpen = m_reelsOpen;
    return choices;
}

void SearchModel::rebuild()
{
    Sections::Built built = Sections::build(m_hits, m_query, choices(), m_reelsOrder);
    // Everything is in place before anyone hears of it: a view redrawn on the new sections
    // reads the new count too.
    m_sections = std::move(built.sections);
    m_shown = built.shown;
    m_unknownSize = built.unknownSize;
    emit sectionsChanged();
    emit shownChanged();
    emit unknownSizeChanged();
}

// The first call starts the timer and later ones join it without pushing it back, so a steady
// stream of batches still reaches the grid.
void SearchModel::rebuildSoon()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(kRebuildDelayMs, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

// Reads the sections as last built, not m_hits. takeOut() relies on this to find the neighbours of
// a reel it has already removed.
QList<Hit *> SearchModel::flat() const
{
    QList<Hit *> all;
    for (const ResultSection &section : m_sections)
        all << section.hits;
    return all;
}

// Expects m_size to hold the new value already. From "large" to "largest" both are big, so the
// grid is only rebuilt; from no size to "large" a web search by words starts again with `big` set.
void SearchModel::sizeChanged(const QString &previous)
{
    const bool wordsOnWeb = !m_query.home && !m_query.local && !m_query.bookmarks && m_query.b64.isEmpty()
        && !m_query.videos && !m_query.text.isEmpty();
    if (wantsBig(previous) != wantsBig(m_size) && m_started && wordsOnWeb) {
        Query query = m_query;
        query.big = wantsBig(m_size);
        begin(query, true);
        return;
    }
    rebuild();
}

// ---- Engines.

namespace {

// A picture search outranks videos, and videos outrank words. An engine marked logosOnly also
// needs a logo search.
bool serves(const EngineInfo &row, bool picture, bool videos, bool logos)
{
    const bool kind = picture ? row.photo : videos ? row.videos : row.words;
    return kind && (!row.logosOnly || logos);
}

} // namespace

QList<EngineInfo> SearchModel::engineList() const
{
    bool picture = false;
    bool videos = false;
    bool logos = false;
    // With no web search to go by, the mode decides which engines are offered, and none is picked
    // for pictures.
    if (!m_started || m_query.home || m_query.local || m_query.bookmarks) {
        videos = m_mode == u"videos";
        logos = m_mode == u"logos";
    } else {
        picture = !m_query.b64.isEmpty();
        videos = m_query.videos;
        logos = m_query.logos;
    }
    QList<EngineInfo> list;
    for (const EngineInfo &row : Engines::all()) {
        if (!row.home && serves(row, picture, videos, logos))
            list << row;
    }
    return list;
}

// Switched-off engines stay in the total: with 2 of 5 off it reads "3 of 5". The test for all
// comes first, so a list of one engine that is on reads "all", not its name.
QString SearchModel::foundByLabel() const
{
    const QList<EngineInfo> list = engineList();
    QList<EngineInfo> on;
    for (const EngineInfo &row : list) {
        if (!m_off.contains(row.key))
            on << row;
    }
    if (on.size() == list.size())
        return QStringLiteral("Found by: all");
    if (on.size() == 1)
        return QStringLiteral("Found by: ") + on.first().name;
    if (on.isEmpty())
        return QStringLiteral("Found by: none");
    return QStringLiteral("Found by: %1 of %2").arg(on.size()).arg(list.size());
}

QList<SearchModel::EngineEntry> SearchModel::engineSummary() const
{
    const auto &table = Engines::byKey();
    QList<EngineEntry> entries;
    for (const QString &key : m_order) {
        EngineEntry entry;
        entry.key = key;
        const auto row = table.constFind(key);
        // An engine the table doesn't know is shown by its key.
        entry.name = row != table.constEnd() ? row->name : key;
        entry.state = m_states.value(key, EngineState::waiting());
        entry.count = m_counts.value(key, 0);
        entries << entry;
    }
    return entries;
}

void SearchModel::enginesChanged()
{
    if (m_started && !m_query.home && !m_query.local && !m_query.bookmarks) {
        const bool picture = !m_query.b64.isEmpty();
        QList<EngineInfo> more;
        for (const EngineInfo &row : Engines::all()) {
            // Engines already in m_order have been asked in this search, so switching one off and
            // on again doesn't ask it twice.
            if (m_off.contains(row.key) || m_order.contains(row.key))
                continue;
            if (serves(row, picture, m_query.videos, m_query.logos))
                more << row;
        }
        if (!more.isEmpty()) {
            const QStringList added = WebSearch::shared().add(more);
            if (!added.isEmpty()) {
                // Only the keys WebSearch reports as added join the order, and the search counts
                // as busy again until they are done.
                setOrder(m_order + added);
                setBusy(true);
            }
        }
    }
    // Needed even when no engine was added, since m_off is among the choices the sections are
    // built from.
    rebuild();
}
