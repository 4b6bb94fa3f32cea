#pragma once

class QWebEnginePage;
class QWebEngineProfile;

// The one web profile every page of the application starts from: engine pages, the picture
// fetch, the browser and the players. It is persistent, so a sign-in in the browser signs the
// engines in too, and its cookies survive restarts.
class WebSetup final
{
public:
    WebSetup() = delete;

    // The shared profile, made on first use on the main thread; none once released.
    static QWebEngineProfile *profile();
    // Keeps track of a page made on the shared profile (pages on other profiles are left
    // alone), so that release() can end it first.
    static void track(QWebEnginePage *page);
    // Ends every tracked page still alive, then the profile, which writes its cookies out as it
    // goes. Call once the event loop has ended and before the application object goes: a
    // profile ended under a live page leaves that page on freed state, and the web engine
    // itself ends with the application object.
    static void release();

    // The text appended to the web engine's own user agent.
    static constexpr const char *kAgentSuffix = "Version/18.4 Safari/605.1.15";
};
