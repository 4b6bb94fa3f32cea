/*
 * Formats a message as one time-stamped line and appends it to a log file, which is opened anew
 * for each line. write builds the text before taking g_writer, then echoes and appends under that
 * one lock, so standard error and the file get the lines in the same order.
 */
#include "runtime/Log.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <cstdio>

namespace {
// MVI_LOG_ECHO in the environment turns the echo on from the start (timing a launch from outside).
std::atomic_bool g_echo{qEnvironmentVariableIsSet("MVI_LOG_ECHO")};
QMutex g_writer;
} // namespace

bool Log::echo()
{
    return g_echo.load();
}

void Log::setEcho(bool on)
{
    g_echo.store(on);
}

QString Log::url()
{
    // Worked out on the first call and kept, so later calls return the same path.
    static const QString path = QDir(Paths::support()).filePath(QStringLiteral("app.log"));
    return path;
}

QString Log::line(const QDateTime &at, const QString &message)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + message + u'\n';
}

void Log::append(const QString &file, const QString &line)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    out.write(line.toUtf8());
}

void Log::write(const QString &message)
{
    const QString text = line(QDateTime::currentDateTime(), message);
    const QString file = url();
    QMutexLocker lock(&g_writer);
    if (echo()) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    append(file, text);
}
