#include "model/SearchModel.h"

#include "runtime/Hit.h"

#include <algorithm>

// The operations the main window, its top bar, notice bar and filter row call: the history
// buttons, drops, the kept undo and opening the reels.

void SearchModel::back()
{
    travel(m_past, m_ahead);
}

void SearchModel::forward()
{
    travel(m_ahead, m_past);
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

void SearchModel::take(QCoro::Task<Clipboard::Thing> reading)
{
    takeRead(QPointer<SearchModel>(this), std::move(reading));
}

QCoro::Task<> SearchModel::takeRead(QPointer<SearchModel> self, QCoro::Task<Clipboard::Thing> reading)
{
    const Clipboard::Thing thing = co_await reading;
    if (self)
        self->take(thing);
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
    // A given result that isn't shown opens at the first one, not at the selected one.
    const Hit *from = hit ? hit : m_selected ? m_byID.value(*m_selected) : nullptr;
    const int start = from && ids.contains(from->id()) ? from->id() : ids.first();
    setReelsAt(start);
    setReelsOpen(true);
}

bool SearchModel::everyEngineFailed() const
{
    if (m_query.local || m_query.bookmarks || m_query.duplicates)
        return false;
    // Engines paused for a robot check didn't run; every one that ran failed.
    bool failed = false;
    for (const EngineState &state : m_states) {
        if (state.state() == EngineState::Case::paused)
            continue;
        if (state.state() != EngineState::Case::finished || !state.error())
            return false;
        failed = true;
    }
    return failed;
}
