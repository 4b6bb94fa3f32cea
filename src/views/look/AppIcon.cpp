#include "views/look/AppIcon.h"

#include <QDir>
#include <QFileInfo>

QIcon AppIcon::of(const DesktopApps::App &app)
{
    if (QDir::isAbsolutePath(app.icon))
        return QFileInfo(app.icon).isFile() ? QIcon(app.icon) : QIcon();
    QString name = app.icon.isEmpty() ? app.id : app.icon;
    if (name.endsWith(QStringLiteral(".desktop")))
        name.chop(8);
    // Older entries name their icon with the file's extension; a theme knows it without.
    for (const QLatin1String extension : {QLatin1String(".png"), QLatin1String(".svg"), QLatin1String(".xpm")}) {
        if (name.endsWith(extension))
            name.chop(extension.size());
    }
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}
