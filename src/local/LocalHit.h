#pragma once

#include "runtime/RawHit.h"

#include <QString>

// One file of the user's folders as the local searches read it, and the raw hit it becomes:
// every local search (words, folders, a similar picture, the companion application's answers)
// builds its results by this one rule. Fields a search doesn't know stay 0, which is what its
// results are to carry for them.
struct LocalHit {
    QString path; // absolute
    qint64 w = 0;
    qint64 h = 0;
    qint64 size = 0;
    double mtime = 0; // seconds since 1970
    bool video = false;
    double dur = 0; // seconds

    // The result at position `rank` of its list: a file address for the full picture and the
    // thumbnail, the file name as title, the last two folder names as site, kind video for a
    // video (by flag or extension) and web otherwise.
    [[nodiscard]] RawHit raw(qint64 rank) const;

    // The names along the path of the file's parent folder, the root left out, the last two
    // joined with "/".
    [[nodiscard]] static QString site(const QString &path);
    // Whole seconds, halves away from zero; 0 for a value that is not finite or too large.
    [[nodiscard]] static qint64 seconds(double value);
    // The lower-cased path extension names a video format the index reads.
    [[nodiscard]] static bool videoFile(const QString &path);
};
