#pragma once

// The requests to end that come as signals of the system (a session ending, a service
// manager stopping the program, Ctrl+C in its terminal) take the application's normal quit
// path, so what it does on quitting is done.
class QuitSignals final
{
public:
    QuitSignals() = delete;

    // Call once, with the application object made.
    static void install();
};
