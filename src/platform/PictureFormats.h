#pragma once

// Registers the program's readers of the picture types Qt itself can't read with Qt's image
// reading, so every QImageReader of the program reads them. Included once, by each program's
// main file: the registration runs before main, so before any thread reads a picture.
#include <QtPlugin>

Q_IMPORT_PLUGIN(PictureFormatsPlugin)
