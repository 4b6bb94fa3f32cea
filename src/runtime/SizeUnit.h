#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>

// Learning a web picture's file size without downloading it, for tiles that show megabytes.
class SizeUnit final
{
public:
    SizeUnit() = delete;

    static constexpr std::chrono::milliseconds kTimeout{8000};

    // The full-picture addresses whose size Hit::askBytes() already asked for in this process.
    // Main thread only; it only grows.
    static QSet<QString> &asked();

    // The byte size of the http or https file at `address`: the length a HEAD request
    // declares, else the total of the Content-Range a GET of the first byte answers; 0 when
    // neither tells. `referer` goes along when it is a web address. Each of the at most two
    // requests ends within `timeout`, and no body is read, whatever the server sends. Never
    // throws.
    static QCoro::Task<qint64> fileSize(QString address, QString referer,
                                        std::chrono::milliseconds timeout = kTimeout);
};
