#include "views/viewers/StepCursor.h"

#include "fetch/Actions.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"

StepCursor::StepCursor(SearchModel &model)
    : m_model(model)
{
}

void StepCursor::reset()
{
    m_at = nullptr;
}

const Hit *StepCursor::from(const Hit *shown) const
{
    // A result taken out of the list since leaves the steps to the one shown.
    return m_at && m_model.step(m_at, 0) ? m_at.data() : shown;
}

Hit *StepCursor::step(const Hit *shown, int by)
{
    Hit *found = m_model.step(from(shown), by);
    if (!found)
        return nullptr;
    m_model.setSelected(found->id());
    // Kept until the viewer shows another result: should the viewer be refused the result all
    // the same, the next press still goes on past it.
    m_at = found;
    if (found == shown || Actions::toldGone(*found, QStringLiteral("Open")))
        return nullptr;
    return found;
}
