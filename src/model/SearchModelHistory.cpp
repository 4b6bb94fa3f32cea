#include "model/SearchModel.h"

#include "model/Sight.h"
#include "runtime/Hit.h"
#include "runtime/WebSearch.h"

// The back and forward history: a visit is taken before every recorded search and when the
// user steps through the history, and put back as it was, or searched again when it was left
// before it had finished.

SearchModel::Visit SearchModel::snapshot() const
{
    Visit visit;
    visit.started = m_started;
    visit.query = m_query;
    // The top bar as this search showed it, not as the entry of the next search has already
    // set it.
    visit.mode = m_visitMode;
    visit.photo = m_visitPhoto;
    visit.text = m_visitText;
    visit.hits = m_hits;
    visit.byKey = m_byKey;
    visit.byID = m_byID;
    visit.states = m_states;
    visit.counts = m_counts;
    visit.order = m_order;
    visit.done = !m_busy;
    visit.held = m_held;
    return visit;
}

void SearchModel::travel(QList<Visit> &from, QList<Visit> &to)
{
    if (from.isEmpty())
        return;
    const Visit visit = from.takeLast();
    // One visit out, one in: the two lists together never grow.
    to << snapshot();
    restore(visit);
}

void SearchModel::historyChanged()
{
    const bool back = !m_past.isEmpty();
    if (m_canBack != back) {
        m_canBack = back;
        emit canBackChanged();
    }
    const bool forward = !m_ahead.isEmpty();
    if (m_canForward != forward) {
        m_canForward = forward;
        emit canForwardChanged();
    }
}

void SearchModel::restore(const Visit &visit)
{
    WebSearch::shared().cancel();
    ++m_generation;
    // A put back after going to another search leaves it to that search to find the files.
    m_gone.clear();
    setModeQuietly(visit.mode);
    setPhoto(visit.photo);
    setText(visit.text);
    setSelected(std::nullopt);
    setInlinePlaying(std::nullopt);
    setPreparing(std::nullopt);
    setNotice(std::nullopt);
    historyChanged();

    if (visit.started && !visit.done) {
        // Left while it was still searching: its results are searched anew.
        begin(visit.query, false);
        return;
    }

    m_query = visit.query;
    m_visitMode = visit.mode;
    m_visitPhoto = visit.photo;
    m_visitText = visit.text;
    m_sightLabels = Sight::labelsFor(visit.query);
    resetPicks();
    m_held = visit.held;
    m_hits = visit.hits;
    m_byKey = visit.byKey;
    m_byID = visit.byID;
    // The left search's probes answer into a generation that has moved on.
    m_probeQueue.clear();
    m_probing = 0;

    m_states.clear();
    for (auto it = visit.states.cbegin(); it != visit.states.cend(); ++it) {
        // An engine that was still at work when the visit was taken counts as finished.
        const bool settled = it->state() == EngineState::Case::finished;
        m_states.insert(it.key(), settled ? *it : EngineState::finished());
    }
    emit statesChanged();
    m_counts = visit.counts;
    emit countsChanged();
    setOrder(visit.order);
    setStarted(visit.started);
    setBusy(false);
    rebuild();
    // Results that were left before their subject check ended, or that a classifier which
    // came later can check now, are looked at as in a search of their own.
    sightSweep();
}
