#include "diagnostics/StartEnvironment.h"

#include "video/MediaBackend.h"

#include <cstdlib>
#include <string>

namespace {
bool byBus = false;

void keepPagesAwake()
{
    const char *given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? given : "";
    for (const char *flag : {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                             "--disable-backgrounding-occluded-windows"}) {
        if (flags.find(flag) == std::string::npos)
            flags += (flags.empty() ? "" : " ") + std::string(flag);
    }
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// A test copy keeps the desktop's data folder inside its home as well. The web engine makes a
// named profile's folder there, and writes its preferences into it, before the profile can be
// pointed at the home's own folder; the trash lives there too. The same place the home keeps
// its fonts in.
void keepDataInTestHome()
{
    const char *home = std::getenv("MVI_HOME");
    if (!home || !*home)
        return;
    setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
}
} // namespace

void StartEnvironment::settle()
{
    keepPagesAwake();
    keepDataInTestHome();
    MediaBackend::select();
    byBus = std::getenv("DBUS_STARTER_BUS_TYPE") != nullptr;
    unsetenv("DBUS_STARTER_BUS_TYPE");
    unsetenv("DBUS_STARTER_ADDRESS");
}

bool StartEnvironment::startedByBus()
{
    return byBus;
}
