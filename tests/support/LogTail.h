#pragma once

#include "platform/Environment.h"
#include "runtime/Log.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace test {

// The log's length now, to read what a step adds to it.
inline qint64 logSize()
{
    return QFileInfo(Log::url()).size();
}

// Everything the log gained since it was `from` bytes long.
inline QString logSince(qint64 from)
{
    QFile file(Log::url());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(from);
    return QString::fromUtf8(file.readAll());
}

// An environment variable as the application reads it, set for one scope only. The process's
// own environment stays as it is: other threads read it unguarded.
using ScopedEnv = Environment::Override;

} // namespace test
