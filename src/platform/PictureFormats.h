#pragma once

// Registers the picture readers of the formats Qt itself can't read (HEIF and AVIF, JPEG 2000,
// Photoshop documents, camera raw, a PDF's first page) with Qt's image reading, so every
// QImageReader of the program reads them. Included once, by each program's main file: the
// registration runs before main, so before any thread reads a picture.
#include <QtPlugin>

Q_IMPORT_PLUGIN(HeifPlugin)
Q_IMPORT_PLUGIN(Jp2Plugin)
Q_IMPORT_PLUGIN(PsdPlugin)
Q_IMPORT_PLUGIN(RawPlugin)
Q_IMPORT_PLUGIN(PdfPlugin)
