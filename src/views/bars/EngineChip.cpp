/*
 * Turns an engine's state into a short suffix in two steps: a state still under way has fixed
 * words, and a finished one is judged by its error.
 */
#include "views/bars/EngineChip.h"

#include "runtime/EngineState.h"

QString EngineChip::note(const EngineState &state)
{
    switch (state.state()) {
    case EngineState::Case::waiting:
        return QStringLiteral(" - waiting");
    case EngineState::Case::searching:
        return QStringLiteral(" - searching…");
    case EngineState::Case::robot:
        return QStringLiteral(" - robot check");
    case EngineState::Case::paused:
        return QStringLiteral(" - paused");
    case EngineState::Case::finished:
        break;
    }
    const std::optional<EngineError> &error = state.error();
    if (!error)
        return {};
    // Only a finished engine gets this far. Kinds without words of their own leave the switch and
    // show the error's description after the same " - " lead.
    switch (error->kind()) {
    case EngineError::Kind::signIn:
        return QStringLiteral(" - sign in");
    // A robot check that went unanswered: the engine sits out for a while.
    case EngineError::Kind::robot:
        return QStringLiteral(" - paused");
    case EngineError::Kind::timeout:
    case EngineError::Kind::page:
    case EngineError::Kind::script:
        break;
    }
    return QStringLiteral(" - ") + error->errorDescription();
}
