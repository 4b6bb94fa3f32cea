#pragma once

#include <QSize>
#include <QString>

class QFileDialog;

// What every file or folder chooser of the application shares: where it opens, its size and
// its look. Qt hands a chooser to the desktop's own (through the platform theme or the desktop
// portal) wherever one is available and no extra controls are asked of it; otherwise Qt's
// own draws it, and that one needs a size and the look set here.
class FileChooser final
{
public:
    FileChooser() = delete;

    // Qt's own chooser at this size shows a folder's list with room for its names.
    static constexpr QSize kSize{880, 560};
    // How many characters of a type's name its list asks room for.
    static constexpr int kTypeNameLength = 24;

    // Where a chooser opens when the caller knows no better place: the pictures folder when
    // it exists, else the home folder. Never the process's working folder.
    [[nodiscard]] static QString startFolder();
    [[nodiscard]] static QString startFolder(const QString &pictures, const QString &home);

    // Opens `dialog` in `start` (startFolder() when empty), at a usable size that fits the screen
    // it opens on, with its filters named without their patterns, in the dark look.
    static void prepare(QFileDialog &dialog, const QString &start = {});
};
