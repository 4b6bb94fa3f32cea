/*
 * Runs one sweep at a time, guarded by m_looking. sightSweep gathers the hits without an answer
 * and starts up to kSightInFlight checks; each finished check reaches lookDone, which starts the
 * next from the shared Sweep. When the last one is back, another sweep is tried, to pick up hits
 * that came in meanwhile. Hits are held by QPointer because they may be deleted during a wait.
 */
#include "model/SearchModel.h"

#include "fetch/Thumbs.h"
#include "model/Sight.h"
#include "runtime/Hit.h"

#include <QSet>

// The subject check's sweep: the results of the current search looked at by the image
// classifier, a bounded number at a time, visible ones first.

struct SearchModel::Sweep {
    QList<QPointer<Hit>> hits;
    qsizetype next = 0;
    int running = 0;
    int answers = 0;
    // The search the sweep was begun for; lookDone compares it with m_generation.
    qint64 generation = 0;
    QStringList labels;
    bool stopped = false;
};

void SearchModel::sightSweep()
{
    if (m_sightLabels.isEmpty() || m_looking || !m_started)
        return;
    QList<Hit *> candidates;
    QSet<int> gathered;
    for (const ResultSection &section : std::as_const(m_sections)) {
        for (Hit *hit : section.hits) {
            if (!gathered.contains(hit->id())) {
                gathered.insert(hit->id());
                candidates << hit;
            }
        }
    }
    for (Hit *hit : std::as_const(m_hits)) {
        if (!gathered.contains(hit->id()))
            candidates << hit;
    }
    auto sweep = std::make_shared<Sweep>();
    for (Hit *hit : std::as_const(candidates)) {
        // Leaving out hits that have an answer is what lets the chain of sweeps started from
        // lookDone come to an end.
        if (hit->shows.has_value() || (hit->thumb.isEmpty() && hit->full.isEmpty()))
            continue;
        sweep->hits << QPointer<Hit>(hit);
        if (sweep->hits.size() >= kSightLimit)
            break;
    }
    if (sweep->hits.isEmpty())
        return;
    m_looking = true;
    sweep->generation = m_generation;
    sweep->labels = m_sightLabels;
    const qsizetype first = std::min<qsizetype>(kSightInFlight, sweep->hits.size());
    for (qsizetype i = 0; i < first; ++i)
        lookNext(sweep);
}

void SearchModel::lookNext(const std::shared_ptr<Sweep> &sweep)
{
    const QPointer<Hit> hit = sweep->hits.at(sweep->next++);
    ++sweep->running;
    lookTask(QPointer<SearchModel>(this), sweep, hit);
}

QCoro::Task<> SearchModel::lookTask(QPointer<SearchModel> self, std::shared_ptr<Sweep> sweep, QPointer<Hit> hit)
{
    // The coroutine holds its own share of the sweep, so the sweep outlives the wait even if the
    // model doesn't.
    auto looking = look(hit, sweep->labels);
    co_await looking;
    if (self)
        self->lookDone(sweep);
}

void SearchModel::lookDone(const std::shared_ptr<Sweep> &sweep)
{
    --sweep->running;
    if (m_generation != sweep->generation) {
        // A newer search: no further checks for these results; the running ones drain.
        sweep->stopped = true;
    } else {
        ++sweep->answers;
        if (sweep->answers % kSightRebuildEvery == 0)
            rebuildSoon();
    }
    if (!sweep->stopped && sweep->next < sweep->hits.size()) {
        lookNext(sweep);
        return;
    }
    // m_looking stays true until the last check is back, so a newer search's sweep is held off
    // until then and started from here.
    if (sweep->running > 0)
        return;
    m_looking = false;
    rebuildSoon();
    sightSweep();
}

QCoro::Task<> SearchModel::look(QPointer<Hit> hit, QStringList labels)
{
    if (!hit)
        co_return;
    const QString address = hit->thumb.isEmpty() ? hit->full : hit->thumb;
    auto loading = Thumbs::shared().image(address, hit->page, Thumbs::of(*hit));
    const QImage picture = co_await loading;
    if (!hit)
        co_return;
    if (picture.isNull()) {
        // A picture that couldn't be loaded counts as not showing the subject. Left unset, the hit
        // would be gathered again by each new sweep.
        hit->shows = false;
        co_return;
    }
    auto seeing = Sight::shows(picture, labels);
    const bool shows = co_await seeing;
    if (hit)
        hit->shows = shows;
}
