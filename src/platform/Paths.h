#pragma once

#include <QString>

#include <optional>

// The application's folders, each worked out once on first use and created then.
// MVI_HOME points every one of them (and the settings store) at a throw-away test home.
class Paths final
{
public:
    Paths() = delete;

    // The folder named by MVI_HOME, read once; none when the variable is absent.
    static const std::optional<QString> &home();
    static const QString &support();
    static const QString &caches();
    static const QString &thumbs();
    static const QString &downloads();
    // Where pictures the user saves go: the user's Downloads folder, or "Downloads" in the test home.
    static const QString &saved();

    // The folder `name` inside `base`, created with its parents; returned even when creation fails.
    static QString sub(const QString &base, const QString &name);
    // "Mirvo Media" inside `base`, carrying over an older "Mirvo Images" folder when that is all there is.
    static QString folder(const QString &base);
};
