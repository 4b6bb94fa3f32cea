#pragma once

// Picture files in the formats Qt itself can't write, made at test time with Debian's own
// tools (heif-enc, opj_compress, ImageMagick) or written here (a PDF page, a DNG file).

#include <QByteArray>
#include <QImage>
#include <QString>

namespace test {

// Writes `picture` to `path` in the format its extension names (26 picture extensions of the
// local index, and "pdf"); false when that can't be made here. `deep` asks ImageMagick for 16
// bits per channel (PSD/PSB). A PDF gets one page of the picture's size in points; a raw
// extension gets a DNG file (see `writeDng`).
bool writeSample(const QImage &picture, const QString &path, bool deep = false);

// The bytes `writeSample` would write for `extension`; empty when it can't.
QByteArray sampleBytes(const QImage &picture, const QString &extension);

// A DNG file of `sensor` as linear RGB sensor data, with `preview` as the camera's stored
// preview (a 1-pixel one when null) and the EXIF orientation `orientation`.
bool writeDng(const QImage &sensor, const QImage &preview, const QString &path, int orientation = 1);

// A HEIC file of `picture` with a stored preview no larger than `previewSide` a side.
bool writeHeicWithPreview(const QImage &picture, const QString &path, int previewSide);

} // namespace test
