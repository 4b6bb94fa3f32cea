#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Where the photo-search engine stands, in the order the states are listed everywhere.
enum class EnginePhase {
    starting,    // the launch check has not finished yet
    absent,      // nothing of the engine is on disk
    downloading, // a download run is fetching
    retrying,    // a download run waits before its next attempt
    checking,    // a download run checks a finished file
    paused,      // part of the engine is on disk and no run goes on
    ready,       // every piece is installed and the encoders object exists
    failed,      // the last run gave up with a problem
    removing,    // a cancel or a removal is deleting the files
};

// Why the last download run failed, or why an installed engine does not run. Compared by
// kind and payload.
struct EngineProblem {
    enum class Kind {
        space,       // fewer free bytes than the run needs (`need`, `free`)
        network,     // the download gave up
        cantStart,   // the pieces are installed but the runtime library did not load
        unpublished, // no download service publishes the engine yet: nothing can be fetched
    };

    Kind kind = Kind::network;
    qint64 need = 0;
    qint64 free = 0;

    static EngineProblem space(qint64 need, qint64 free) { return {Kind::space, need, free}; }
    static EngineProblem network() { return {Kind::network, 0, 0}; }
    static EngineProblem cantStart() { return {Kind::cantStart, 0, 0}; }
    static EngineProblem unpublished() { return {Kind::unpublished, 0, 0}; }

    friend bool operator==(const EngineProblem &, const EngineProblem &) = default;
};

namespace EngineStateText {
// The phase's case name: "starting", "absent", …
[[nodiscard]] QString phase(EnginePhase phase);
// "nil", or "Optional(MirvoImages.PhotoEngine.Problem.<case>)" with the space case's two
// counts, as the diagnostic lines print a problem.
[[nodiscard]] QString problem(const std::optional<EngineProblem> &problem);
} // namespace EngineStateText
