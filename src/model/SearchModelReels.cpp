/*
 * Follows the current reel by its hit id and looks that id up in flat() for each move, so a list
 * that has changed since can't leave a stale index behind. Moves to a neighbour go through
 * easeReelsTo. A count of blocked reels links the two ways of moving: reelsBlocked raises it and
 * reelsStep clears it.
 */
#include "model/SearchModel.h"

#include "runtime/Hit.h"

#include <algorithm>

// The reels pager's side of the model: the reel on the current page, stepping, zoom and pan,
// closing, and skipping reels whose video refuses to play.

const QString SearchModel::kReelSkippedNotice = QStringLiteral("Skipped: restricted by YouTube");
const QString SearchModel::kReelsRefusedNotice =
    QStringLiteral("YouTube won't play these videos here (restricted on this network or account).");

namespace {

qsizetype placeOf(const QList<Hit *> &shown, std::optional<int> id)
{
    if (!id)
        return -1;
    const auto found = std::find_if(shown.begin(), shown.end(), [&id](const Hit *hit) { return hit->id() == *id; });
    return found == shown.end() ? -1 : found - shown.begin();
}

} // namespace

void SearchModel::easeReelsTo(int id)
{
    // Up only while setReelsAt runs, so what it calls directly can tell an eased move from a jump.
    m_reelsEased = true;
    setReelsAt(id);
    m_reelsEased = false;
}

void SearchModel::reelsStep(int places)
{
    m_reelsSkipped = 0;
    const QList<Hit *> shown = flat();
    const qsizetype at = placeOf(shown, m_reelsAt);
    // With no current reel, or one no longer shown, jump to the first, or to none if the list is
    // empty.
    if (at < 0) {
        setReelsAt(shown.isEmpty() ? std::nullopt : std::optional<int>(shown.first()->id()));
        return;
    }
    const qsizetype to = at + places;
    if (to >= 0 && to < shown.size())
        easeReelsTo(shown[to]->id());
}

void SearchModel::setReelsZoom(double zoom)
{
    if (m_reelsZoom == zoom)
        return;
    m_reelsZoom = zoom;
    emit reelsZoomChanged();
}

void SearchModel::zoomReels(double factor, bool reset)
{
    setReelsZoom(reset ? 1.0 : std::clamp(m_reelsZoom * factor, 1.0, 10.0));
    // A zoom that has come back near 1 snaps to 1 and recentres.
    if (m_reelsZoom <= 1.01) {
        setReelsZoom(1.0);
        setReelsPan(QSizeF(0, 0));
    }
}

void SearchModel::pinchReels(double from, double magnification)
{
    // Scales the given zoom, not the current one, so repeated calls don't compound: from 2 by 1.5
    // is 3 each time.
    setReelsZoom(std::clamp(magnification * from, 1.0, 10.0));
}

void SearchModel::setReelsPan(QSizeF pan)
{
    if (m_reelsPan == pan)
        return;
    m_reelsPan = pan;
    emit reelsPanChanged();
}

void SearchModel::closeReels()
{
    if (m_reelsAt)
        setSelected(m_reelsAt);
    setReelsOpen(false);
    m_reelsOrder.reset();
    rebuild();
}

void SearchModel::reelsBlocked(Hit *hit)
{
    if (!hit || m_reelsAt != hit->id())
        return;
    ++m_reelsSkipped;
    const QList<Hit *> shown = flat();
    const qsizetype at = placeOf(shown, hit->id());
    // The count is raised first, so kMaxReelsSkipped blocks in a row move on; the next one, or a
    // block on the last reel, stays put.
    if (m_reelsSkipped <= kMaxReelsSkipped && at >= 0 && at + 1 < shown.size()) {
        setNotice(kReelSkippedNotice);
        easeReelsTo(shown[at + 1]->id());
        return;
    }
    setNotice(kReelsRefusedNotice);
}
