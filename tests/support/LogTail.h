#pragma once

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

// An environment variable set for one scope only.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
};

} // namespace test
