#pragma once

// The environment the program runs in, settled once in main before its first thread starts:
// other threads (fontconfig, Qt, the web engine) read the environment unguarded, and setenv may
// move it under them. Not from a pre-initialiser: the C library's own start-up code, which runs
// after those, puts back the environment the program was started with.
class StartEnvironment final
{
public:
    StartEnvironment() = delete;

    // Adds the web engine's switches that keep hidden engine pages' timers and lazy loading
    // running like visible ones, puts a test home's data folder inside it, picks the media
    // backend, and takes the session bus's starter variables out (programs started from here
    // were not started by the bus). Call once.
    static void settle();
    // Whether the session bus started the program, as settle() found it.
    [[nodiscard]] static bool startedByBus();
};
