/*
 * Turns the engine's phase and problem into the fixed words used in diagnostic lines; it keeps no
 * state.
 */
#include "clip/PhotoEngineState.h"

namespace EngineStateText {

// The switch has no default, so a compiler can warn when a new phase lacks a name; a value outside
// the enumeration gives an empty string.
QString phase(EnginePhase phase)
{
    switch (phase) {
    case EnginePhase::starting:
        return QStringLiteral("starting");
    case EnginePhase::absent:
        return QStringLiteral("absent");
    case EnginePhase::downloading:
        return QStringLiteral("downloading");
    case EnginePhase::retrying:
        return QStringLiteral("retrying");
    case EnginePhase::checking:
        return QStringLiteral("checking");
    case EnginePhase::paused:
        return QStringLiteral("paused");
    case EnginePhase::ready:
        return QStringLiteral("ready");
    case EnginePhase::failed:
        return QStringLiteral("failed");
    case EnginePhase::removing:
        return QStringLiteral("removing");
    }
    return {};
}

// Only the space case carries its counts: need 500 and free 20 give
// "Optional(MirvoImages.PhotoEngine.Problem.space(need: 500, free: 20))", while network gives
// "Optional(MirvoImages.PhotoEngine.Problem.network)".
QString problem(const std::optional<EngineProblem> &problem)
{
    if (!problem)
        return QStringLiteral("nil");
    QString name;
    switch (problem->kind) {
    case EngineProblem::Kind::space:
        name = QStringLiteral("space(need: %1, free: %2)").arg(problem->need).arg(problem->free);
        break;
    case EngineProblem::Kind::network:
        name = QStringLiteral("network");
        break;
    case EngineProblem::Kind::cantStart:
        name = QStringLiteral("cantStart");
        break;
    case EngineProblem::Kind::unpublished:
        name = QStringLiteral("unpublished");
        break;
    }
    return QStringLiteral("Optional(MirvoImages.PhotoEngine.Problem.") + name + u')';
}

} // namespace EngineStateText
