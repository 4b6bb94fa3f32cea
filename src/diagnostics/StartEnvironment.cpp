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
} // namespace

void StartEnvironment::settle()
{
    keepPagesAwake();
    MediaBackend::select();
    byBus = std::getenv("DBUS_STARTER_BUS_TYPE") != nullptr;
    unsetenv("DBUS_STARTER_BUS_TYPE");
    unsetenv("DBUS_STARTER_ADDRESS");
}

bool StartEnvironment::startedByBus()
{
    return byBus;
}
