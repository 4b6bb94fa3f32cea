#include "views/look/FileChooser.h"

#include "views/look/Brand.h"
#include "views/look/WindowFrames.h"

#include <QComboBox>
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
    // A filter's list of patterns ("Pictures (*.bmp *.cur … *.pdf)") would widen Qt's own chooser
    // past the screen, pushing its buttons off it: the list of types asks for no more than a
    // short name's width and shows the rest of a long one when opened. (Hiding the patterns
    // instead made the chooser now and then refuse a file it had been given.)
    if (auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        types->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        types->setMinimumContentsLength(kTypeNameLength);
    }
    dialog.resize(dialog.size().expandedTo(kSize));
    Brand::dress(&dialog);
    WindowFrames::fitScreen(&dialog);
}
