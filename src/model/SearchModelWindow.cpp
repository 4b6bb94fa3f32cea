#include "model/SearchModel.h"

#include "runtime/Hit.h"

#include <algorithm>

// The operations the main window, its top bar, notice bar and filter row call: the history
// buttons, drops, the kept undo and opening the reels.

// The history is not kept yet: remember() lets the search being left go, so canBack and
// canForward stay false, the buttons stay disabled and there is no search to restore.
void SearchModel::back()
{
}

void SearchModel::forward()
{
}

void SearchModel::take(const Clipboard::Thing &thing)
{
    using Kind = Clipboard::Thing::Kind;
    switch (thing.kind) {
    case Kind::picture:
        searchPhoto(thing.picture);
        return;
    case Kind::link:
        searchLink(thing.text);
        return;
    case Kind::words:
        setText(thing.text);
        searchWords(thing.text);
        return;
    case Kind::nothing:
        setNotice(kNothingToTakeNotice);
        return;
    }
}

void SearchModel::offerUndo(const QString &label, std::function<void()> action)
{
    m_undoAction = std::move(action);
    if (m_undoLabel != label) {
        m_undoLabel = label;
        emit undoLabelChanged();
    }
    setNotice(label);
}

void SearchModel::undo()
{
    if (!m_undoAction)
        return;
    // Cleared before it runs, so it runs once even when it offers an undo of its own.
    const std::function<void()> action = std::exchange(m_undoAction, nullptr);
    m_undoLabel.reset();
    emit undoLabelChanged();
    action();
}

void SearchModel::openReels(Hit *hit)
{
    const QList<Hit *> shown = flat();
    if (shown.isEmpty())
        return;
    QList<int> ids;
    ids.reserve(shown.size());
    for (const Hit *each : shown)
        ids << each->id();
    m_reelsOrder = ids;
    setInlinePlaying(std::nullopt);
    int start = ids.first();
    if (hit && ids.contains(hit->id()))
        start = hit->id();
    else if (m_selected && ids.contains(*m_selected))
        start = *m_selected;
    setReelsAt(start);
    setReelsOpen(true);
}
