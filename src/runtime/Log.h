#pragma once

#include <QDateTime>
#include <QString>

// One time-stamped line per event, appended to app.log in the support folder.
class Log final
{
public:
    Log() = delete;

    // Appends "yyyy-MM-dd HH:mm:ss message" and a line feed; never fails toward the caller.
    // Lines from different threads land whole, one after another.
    static void write(const QString &message);

    // When on, every line also goes to standard error (the diagnostic modes turn it on).
    static bool echo();
    static void setEcho(bool on);

    // The log file: app.log inside the support folder.
    static QString url();

    static QString line(const QDateTime &at, const QString &message);
    // Appends one whole line to `file`, creating it with that line when it is missing.
    static void append(const QString &file, const QString &line);
};
