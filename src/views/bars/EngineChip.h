#pragma once

#include <QString>

class EngineState;

// The state of an engine as the short suffix that follows its name in the engine chooser and
// in the diagnostic modes' lines: " - searching…", " - paused", …; empty once it finished well.
class EngineChip final
{
public:
    EngineChip() = delete;

    [[nodiscard]] static QString note(const EngineState &state);
};
