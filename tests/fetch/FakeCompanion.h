#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace test {

// A companion resources folder at `app` whose runtime is this machine's Python and whose
// placement module is our stand-in (fixtures/nuvarra/placement). False when it can't be made.
inline bool fakeCompanion(const QString &app)
{
    if (!QDir().mkpath(app + QStringLiteral("/runtime")) || !QDir().mkpath(app + QStringLiteral("/app/nuvcore")))
        return false;
    QFile package(app + QStringLiteral("/app/nuvcore/__init__.py"));
    return package.open(QIODevice::WriteOnly)
           && QFile::link(QStringLiteral("/usr/bin/python3"), app + QStringLiteral("/runtime/python3"))
           && QFile::copy(QStringLiteral(MVI_FIXTURES_DIR "/nuvarra/placement/placement.py"),
                          app + QStringLiteral("/app/nuvcore/placement.py"));
}

} // namespace test
