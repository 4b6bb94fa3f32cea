#pragma once

#include <QHash>
#include <QString>

// What an address or a MIME type says about a picture, and texts safe to use as file names.
class Web
{
public:
    Web() = delete;

    // The format word ("jpeg", "png", "svg", …) named by a MIME type or, failing that, by the
    // address's extension; "" when neither tells.
    static QString format(const QString &address, const QString &mime);

    // The address's host in lower case without one leading "www."; "" when there is no host.
    static QString site(const QString &address);

    // The text cleaned for use as a file name, at most 70 characters; the fallback when
    // nothing usable is left.
    static QString safeName(const QString &text, const QString &fallback);

    // Lower-case file extension → format word.
    static const QHash<QString, QString> &extFormat();
};
