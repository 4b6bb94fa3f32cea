/*
 * Compares engine states: the case decides first, and only two finished states go on to compare
 * their errors.
 */
#include "runtime/EngineState.h"

bool EngineState::operator==(const EngineState &other) const
{
    if (m_case != other.m_case)
        return false;
    if (m_case != Case::finished)
        return true;
    if (m_error.has_value() != other.m_error.has_value())
        return false;
    return !m_error || m_error->errorDescription() == other.m_error->errorDescription();
}
