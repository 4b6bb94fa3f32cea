#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace test {

// One run of the built application as its own process, the way a person or a script runs a
// diagnostic mode: what it printed on each stream and how it ended.
struct AppRun {
    bool finished = false; // false when it was still running at the deadline (it is then killed)
    int code = -1;
    QString out;
    QString err;

    // Standard output's lines, without the line breaks.
    [[nodiscard]] QStringList lines() const;
    // The first line of standard output that starts with `start`; "" when none does.
    [[nodiscard]] QString lineStarting(const QString &start) const;
};

// The application the runs start: the one built here, or another build (a sanitizer build,
// say) named by MVI_APP_UNDER_TEST.
QString appPath();

// The environment a run gets: this process's own (the off-screen platform, the fixture web's
// proxy and authority) with a test home of its own in `home`.
QProcessEnvironment appEnvironment(const QString &home);

// Writes the settings of the test home `home` so that only the engines `keys` search: a run that
// needs a few engines' results needn't wait for every fixture engine's end. False when the
// settings can't be written.
[[nodiscard]] bool keepOnlyEngines(const QString &home, const QStringList &keys);

// Runs the application with `arguments` in a fresh test home and waits for it to end.
AppRun runApp(const QStringList &arguments, int timeoutMs = 180000);
// The same in the test home `home`, which outlives the run: runs one after another share it.
AppRun runAppIn(const QString &home, const QStringList &arguments, int timeoutMs = 180000);
// The same with an environment of the caller's making (one without a test home, say).
AppRun runAppWith(const QProcessEnvironment &environment, const QStringList &arguments, int timeoutMs = 180000);

} // namespace test
