#pragma once

#include <QByteArray>
#include <QString>

// A store file that no longer reads is moved out of the way under a dated name before
// anything is written in its place, so the user's data in it can still be recovered by hand.
namespace SetAside {

// Moves `path` to "<name>.bad-<Unix seconds>" in the same folder (another free name when
// that one is taken) and logs "<name> couldn't be read; it was kept as <new name>". When
// the move fails, `bytes` (what was read) are written under that name instead. Answers the
// new name.
QString damaged(const QString &path, const QByteArray &bytes);

} // namespace SetAside
