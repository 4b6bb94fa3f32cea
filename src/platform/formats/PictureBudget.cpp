/*
 * Judges sizes by arithmetic alone, before any memory is spent on a picture.
 */
#include "platform/formats/PictureBudget.h"

#include <QImageReader>

bool PictureBudget::declares(QSize size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kLongestSide && size.height() <= kLongestSide
           && qint64(size.width()) * size.height() <= kMostPixels;
}

bool PictureBudget::affords(QSize size, int bytesPerPixel)
{
    if (!declares(size))
        return false;
    const int megabytes = QImageReader::allocationLimit();
    if (megabytes <= 0)
        return true; // the program lifted the limit
    // At a limit of 256 MB and 8 bytes a pixel, 8192 x 8192 just fits.
    return qint64(size.width()) * size.height() * bytesPerPixel <= 2 * qint64(megabytes) * 1024 * 1024;
}
