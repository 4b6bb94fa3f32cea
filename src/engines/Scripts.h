#pragma once

#include <QString>

// The engines' page scripts, compiled in from src/engines/scripts/. Each is a template whose
// "__NAME__" placeholders the engine replaces before running it.
class Scripts final
{
public:
    Scripts() = delete;

    // The text of scripts/<name>.js; "" (with a warning) when no such script is built in.
    static QString text(const QString &name);
};
