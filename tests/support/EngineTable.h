#pragma once

#include "clip/EnginePiece.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class LocalLibrary;
class PhotoEngine;

namespace test {

// The five files of the engine as the application names them.
QStringList engineNames();
// A whole engine folder in `dir` with every piece a real file: the tiny models, the real
// merges file, a copy of the real runtime library and a small vocabulary file; kept private.
bool makeFullEngine(const QString &dir);
// A whole engine folder made by makeFullEngine once for the test program; empty when it
// couldn't be made.
const QString &fullEngine();
// An engine over `library` whose folder `dir` is a copy of the whole engine in `made` (see
// makeFullEngine), its passes starting at once, ready and its launch's pass ended; null, with
// the reason printed, when it isn't so within `ms`.
std::unique_ptr<PhotoEngine> readyEngine(const QString &made, const QString &dir, std::function<LocalLibrary &()> library,
                                         int ms);
// The table of the pieces lying in `dir`: their sizes and digests, addressed under `base`.
QList<EnginePiece> piecesOf(const QString &dir, const QString &base);
// The same table as the JSON text the application reads (MVM_ENGINE_PIECES).
QByteArray tableOf(const QString &dir, const QString &base);

} // namespace test
