#pragma once

// Small picture files that declare huge pictures, made at test time: the headers of genuine
// files (made with Debian's tools where a coded picture is needed) with their sizes changed,
// or a whole header written here. Each is a few KB.

#include <QByteArray>
#include <QSize>

namespace test {

// A Photoshop document declaring an RGB picture of `size` in `depth` bits per channel, with
// no layers and no picture data. `large` makes a PSB. `packed` stores the row counts of a
// PackBits picture, each claiming two bytes; there is none after them.
QByteArray psdBomb(QSize size, int depth = 8, bool large = false, bool packed = false);

// A JPEG 2000 file (a JP2 file, or the bare code stream when `wrapped` is false) declaring a
// picture of `size` in tiles of `tile` pixels a side; its only coded data is a small picture's.
QByteArray jp2Bomb(QSize size, int tile, bool wrapped = true);

// A HEIF file whose primary picture is a grid of `tiles` × `tiles` references to one coded
// picture of `tileSide` pixels a side.
QByteArray heifGrid(int tiles, int tileSide = 512);

// A DNG file whose sensor data declares `size`, with only a small picture's data.
QByteArray dngBomb(QSize size);

// `bytes` with zero bytes appended up to `floor`.
QByteArray padded(QByteArray bytes, qsizetype floor);

} // namespace test
