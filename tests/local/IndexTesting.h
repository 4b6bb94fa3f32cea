#pragma once

// What tests that put pictures into a folder and index it share.

#include "local/GeneratedPictures.h"
#include "local/LocalLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QString>

namespace test {

// A photograph-like JPEG at `path`, well above the index's 4096-byte floor; false when it
// couldn't be written.
inline bool writeScene(const QString &path, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return scene(seed, QSize(320, 240)).save(path, "JPEG", 90);
}

// One update() of the library and everything it chains, up to the last run's end; false when
// the runs didn't end within `ms`.
inline bool indexOnce(LocalLibrary &library, int ms)
{
    QSignalSpy ended(&library, &LocalLibrary::chainEnded);
    library.update();
    return ended.count() > 0 || ended.wait(ms);
}

} // namespace test
