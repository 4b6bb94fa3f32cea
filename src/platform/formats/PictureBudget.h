#pragma once

#include <QSize>
#include <QtGlobal>

// What one read by our picture readers may take. A file's header can declare any size in a few
// bytes; a reader checks the declared size here before it asks a library to parse further or
// allocates anything, and what it is about to decode (at the scale asked for) before decoding.
// A picture over the budget reads as nothing.
class PictureBudget final
{
public:
    PictureBudget() = delete;

    // The largest picture a header may declare. The biggest cameras make 100-200 MP (400 MP
    // in their multi-shot modes) and phone panoramas are under 16,000 pixels long; such
    // pictures are still read scaled, from their levels or previews, without decoding them
    // whole. libheif's own default side limit is the same 32,768.
    static constexpr qint64 kMostPixels = 500'000'000;
    static constexpr int kLongestSide = 32768;
    // The most tile-components a JPEG 2000 code stream may declare: OpenJPEG keeps about
    // 12 KB for each while it reads the main header, before any picture data. A 100 MP
    // photograph in 256-pixel tiles has about 1,500 tiles.
    static constexpr qint64 kMostTileComponents = 8192;

    // Whether a header may declare a picture of `size`.
    static bool declares(QSize size);
    // Whether decoding a picture of `size`, for which the decoder holds `bytesPerPixel` bytes
    // of working memory (its own planes and the picture handed back), stays within twice
    // Qt's limit on one picture (QImageReader::allocationLimit, 256 MB unless the program
    // changes it): the decoders' planes come on top of the picture Qt's limit counts.
    static bool affords(QSize size, int bytesPerPixel);
};
