/*
 * Tells plugged-in drives from other volumes purely by the prefix of their mount path.
 */
#include "platform/Drives.h"

#include <QStorageInfo>

#include <algorithm>
#include <array>

namespace {
constexpr std::array<const char *, 4> kRoots = {"/media/", "/run/media/", "/mnt/", "/Volumes/"};
} // namespace

bool Drives::onDrive(const QString &path)
{
    // Each root ends in a slash and the path must go past it: "/mnt/usb" passes, "/mnt/" and
    // "/mnt" don't.
    return std::any_of(kRoots.cbegin(), kRoots.cend(),
                       [&path](const char *root) { return path.startsWith(QLatin1String(root)) && path.size() > int(qstrlen(root)); });
}

QStringList Drives::mounted()
{
    QStringList paths;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady() && onDrive(root) && !paths.contains(root))
            paths << root;
    }
    return paths;
}
