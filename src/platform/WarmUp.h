#pragma once

#include <QFont>

#include <functional>
#include <thread>
#include <vector>

// What the first window needs and that is only made on first use: the system's font settings
// (fontconfig reads its configuration and the cache of every face on the machine), Qt's font
// database built from them, and the threads Qt's painter shares large fills out to. Each is made
// on a thread of its own while the libraries start, the application object is made and the
// window is built, so the window waits only for what isn't ready by the time it asks. fontconfig
// and Qt guard them with locks of their own. The picture plugins, which the first window doesn't
// need, are loaded once it has been drawn.
class WarmUp final
{
public:
    // Starts loading the font settings unless they started already. Make it first thing,
    // before the application object.
    WarmUp();
    // Waits for everything started, so nothing is left running when the application object goes.
    ~WarmUp();

    WarmUp(const WarmUp &) = delete;
    WarmUp &operator=(const WarmUp &) = delete;

    // Starts filling Qt's font database and finding the faces that stand in for letters `face`
    // lacks, which Qt keeps for the whole program; starts the threads Qt's painter shares out
    // large fills to; runs each of `alsoAhead`, work of the caller's that touches no object of
    // the main thread, on a thread of its own. Call once, with the application object made.
    void startWindowParts(const QFont &face, const std::vector<std::function<void()>> &alsoAhead = {});
    // Starts loading the font settings on a thread of its own, once for the process; it uses
    // only the C library, so a program may call it from its pre-initialisers. That thread reads
    // the environment (fontconfig, expat): the environment must be final before this is called,
    // and nothing may write it afterwards.
    static void startFontSettings();
    // Waits until the font settings are loaded when they have started loading; otherwise
    // returns at once.
    static void awaitFontSettingsIfStarted();
    // Waits until the font settings are loaded. Whatever first draws or measures text on the
    // main thread should come after: Qt asking while the load is under way would not wait for
    // it but load the whole configuration a second time.
    static void awaitFontSettings();
    // Waits for everything started.
    void settle();
    // Loads every picture plugin, as the first picture read would (a dozen libraries, some with
    // libraries of their own). Runs on any thread; Qt hands the plugins over to the main thread.
    static void loadPicturePlugins();

private:
    std::thread m_fonts;
    std::thread m_pool;
    std::vector<std::thread> m_alsoAhead;
};
