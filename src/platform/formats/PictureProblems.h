#pragma once

#include <QString>

// Where the readers' module says what it found wrong in a picture (a camera raw file's damaged
// data), instead of the decoding libraries' own printing to standard error. The program hands
// the module its log through PictureFormatsPlugin::setProblemLog.
class PictureProblems final
{
public:
    PictureProblems() = delete;

    using Sink = void (*)(const char *utf8);
    static void setSink(Sink sink);
    static void report(const QString &problem);
};
