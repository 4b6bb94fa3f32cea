#pragma once

#include <QString>
#include <QStringList>

// Drives the user plugs in: on this desktop they are mounted under /media/<user>/,
// /run/media/<user>/ or /mnt/, where other systems use /Volumes/.
class Drives final
{
public:
    Drives() = delete;

    // The mount points of the mounted, ready drives under those folders, in the system's order.
    [[nodiscard]] static QStringList mounted();
    // Whether the path lies under one of the folders drives are mounted in (or /Volumes/).
    [[nodiscard]] static bool onDrive(const QString &path);
};
