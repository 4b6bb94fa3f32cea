#include "model/SearchModel.h"

#include "fetch/Actions.h"
#include "runtime/Hit.h"

#include <QGuiApplication>

#include <algorithm>

// The operations the grid, its tiles and the viewer call: clicks, picks, paging and opening
// a result big.

bool SearchModel::click(Hit *hit)
{
    return click(hit, QGuiApplication::keyboardModifiers());
}

bool SearchModel::click(Hit *hit, Qt::KeyboardModifiers modifiers)
{
    if (!hit)
        return false;
    // Before the picks change, and with no rule of its own: a Control-click adds to the pick
    // a plain click left.
    select(hit->id());
    // Control stands where the other platform has Command.
    const bool adding = modifiers.testFlag(Qt::ControlModifier) || m_selecting;
    if (modifiers.testFlag(Qt::ShiftModifier) && m_anchor) {
        const QList<Hit *> shown = flat();
        const auto at = [&shown](int id) {
            return std::find_if(shown.begin(), shown.end(), [id](const Hit *each) { return each->id() == id; }) - shown.begin();
        };
        const qsizetype from = at(*m_anchor);
        const qsizetype to = at(hit->id());
        if (from < shown.size() && to < shown.size()) {
            QSet<int> range;
            for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i)
                range.insert(shown[i]->id());
            setPicked(adding ? m_picked + range : range);
            return true;
        }
    }
    if (adding) {
        QSet<int> picked = m_picked;
        if (!picked.remove(hit->id()))
            picked.insert(hit->id());
        setPicked(picked);
        m_anchor = hit->id();
        return true;
    }
    setPicked({hit->id()});
    m_anchor = hit->id();
    return false;
}

void SearchModel::setInlineSource(InlineSource source)
{
    m_inlineSource = std::move(source);
}

void SearchModel::view(Hit *hit)
{
    // A file of this machine that went is told of, naming it, instead of a viewer that can only
    // show that it can't show it.
    if (hit && Actions::toldGone(*hit, QStringLiteral("Open")))
        return;
    // Asked of the player itself, not of `inline`: a reel page plays inline too, with
    // `inline` cleared when the pager opened.
    m_viewingFrom = 0;
    if (hit && hit->kind == HitKind::video && m_inlineSource) {
        const std::optional<InlinePlayback> playing = m_inlineSource();
        if (playing && playing->id == hit->id())
            m_viewingFrom = playing->position;
    }
    setInlinePlaying(std::nullopt);
    setViewing(hit);
}

Hit *SearchModel::step(const Hit *hit, int by) const
{
    if (!hit)
        return nullptr;
    const QList<Hit *> shown = flat();
    const auto found = std::find_if(shown.begin(), shown.end(), [hit](const Hit *each) { return each->id() == hit->id(); });
    if (found == shown.end())
        return nullptr;
    const qsizetype place = (found - shown.begin()) + by;
    return place >= 0 && place < shown.size() ? shown[place] : nullptr;
}

bool SearchModel::picking() const
{
    return m_selecting || m_picked.size() > 1;
}

QList<Hit *> SearchModel::pickedHits() const
{
    QList<Hit *> hits;
    for (Hit *hit : flat()) {
        if (m_picked.contains(hit->id()))
            hits << hit;
    }
    return hits;
}

void SearchModel::pickAll()
{
    QSet<int> all;
    for (const Hit *hit : flat())
        all.insert(hit->id());
    setPicked(all);
    if (!all.isEmpty())
        setSelecting(true);
}

void SearchModel::pickNone()
{
    setPicked({});
    setSelecting(false);
}

void SearchModel::pickExtraCopies(const ResultSection *section)
{
    QSet<int> extra;
    const auto collect = [&extra](const ResultSection &each) {
        for (const Hit *hit : each.hits) {
            if (!hit->keep)
                extra.insert(hit->id());
        }
    };
    if (section)
        collect(*section);
    else
        std::for_each(m_sections.begin(), m_sections.end(), collect);
    if (extra.isEmpty())
        return;
    setPicked(section ? m_picked + extra : extra);
    setSelecting(true);
}

void SearchModel::sensitiveFound()
{
    if (m_sensitiveMode == u"hide")
        rebuildSoon();
}
