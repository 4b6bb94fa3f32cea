#include "views/look/FileChooser.h"

#include "views/look/Brand.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QString FileChooser::startFolder()
{
    return startFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath());
}

QString FileChooser::startFolder(const QString &pictures, const QString &home)
{
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : home;
}

void FileChooser::prepare(QFileDialog &dialog, const QString &start)
{
    dialog.setDirectory(start.isEmpty() ? startFolder() : start);
    dialog.resize(dialog.size().expandedTo(kSize));
    Brand::dress(&dialog);
}
