#pragma once

class QWebEngineProfile;

// The one web profile every page of the application starts from: engine pages, the picture
// fetch, the browser and the players. It is persistent, so a sign-in in the browser signs the
// engines in too, and its cookies survive restarts.
class WebSetup final
{
public:
    WebSetup() = delete;

    static QWebEngineProfile *profile();
    // The text appended to the web engine's own user agent.
    static constexpr const char *kAgentSuffix = "Version/18.4 Safari/605.1.15";
};
