#pragma once

#include <QString>

// Moving and copying one file onto a name reserved for it (an empty file made for the
// purpose): the reserved file is replaced, any other file there is left alone and the move
// fails. Moves across file systems copy and then remove the original. Blocking; small files.
class FileMoves final
{
public:
    FileMoves() = delete;

    // The reason in `error` on failure; nothing is left at `to` but the reservation then.
    static bool moveOnto(const QString &from, const QString &to, QString *error = nullptr);
    static bool copyOnto(const QString &from, const QString &to, QString *error = nullptr);
};
