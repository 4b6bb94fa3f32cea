#pragma once

#include "runtime/EngineError.h"

#include <optional>

// The state of one engine within a search, as the scheduler reports it.
class EngineState final
{
public:
    enum class Case { finished, waiting, searching, robot, paused };

    static EngineState finished(std::optional<EngineError> error = std::nullopt) { return {Case::finished, std::move(error)}; }
    static EngineState waiting() { return {Case::waiting, std::nullopt}; }
    static EngineState searching() { return {Case::searching, std::nullopt}; }
    static EngineState robot() { return {Case::robot, std::nullopt}; }
    static EngineState paused() { return {Case::paused, std::nullopt}; }

    [[nodiscard]] Case state() const { return m_case; }
    // The error of a finished state, when it ended with one.
    [[nodiscard]] const std::optional<EngineError> &error() const { return m_error; }

    // Two finished states with errors are equal when the errors read the same,
    // whatever their kind.
    bool operator==(const EngineState &other) const;

private:
    EngineState(Case c, std::optional<EngineError> error)
        : m_case(c)
        , m_error(std::move(error))
    {
    }

    Case m_case;
    std::optional<EngineError> m_error;
};
