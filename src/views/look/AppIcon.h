#pragma once

#include "platform/DesktopApps.h"

#include <QIcon>

// The icon an application's desktop entry names, as the menus and the application chooser show
// it: the file itself when the Icon key is a path, else the icon theme's icon of that name (or of
// the entry's id when it names none). Empty when the desktop has neither.
class AppIcon final
{
public:
    AppIcon() = delete;

    [[nodiscard]] static QIcon of(const DesktopApps::App &app);
};
