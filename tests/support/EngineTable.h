#pragma once

#include "clip/EnginePiece.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace test {

// The five files of the engine as the application names them.
QStringList engineNames();
// A whole engine folder in `dir` with every piece a real file: the tiny models, the real
// merges file, a copy of the real runtime library and a small vocabulary file; kept private.
bool makeFullEngine(const QString &dir);
// The table of the pieces lying in `dir`: their sizes and digests, addressed under `base`.
QList<EnginePiece> piecesOf(const QString &dir, const QString &base);
// The same table as the JSON text the application reads (MVM_ENGINE_PIECES).
QByteArray tableOf(const QString &dir, const QString &base);

} // namespace test
