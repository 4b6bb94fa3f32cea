#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One analysed picture or video file: the values of one row of the index's table pics,
// without `added` and `clip`.
struct LocalRow {
    QString path;   // as the caller gave it
    QString name;   // last path component, precomposed and lower-cased
    QString folder; // the path without its last component, precomposed and lower-cased
    QString labels; // ", "-joined; a video's end with "video"
    QString text;   // recognised text, empty when not read
    qint64 size = 0;
    qint64 w = 0;
    qint64 h = 0;
    double mtime = 0;
    std::optional<QByteArray> print; // 32-bit reals in the machine's byte order
    qint64 dhash = 0;                // the 64-bit difference hash's bits; 0 when none
    qint64 ocr = 0;                  // 2 when the text was asked for
    qint64 video = 0;
    double dur = 0;
};
