#pragma once

#include <QList>
#include <QMap>
#include <QString>

// Lists of text-to-text entries kept in the settings: the sign-in sites and the user's own
// engines.
class TextEntries final
{
public:
    TextEntries() = delete;

    // The list stored under `key`; none when the value is no list. An entry that isn't wholly
    // text to text is skipped with a log line and the others are kept, so that the next write
    // of the list doesn't lose them.
    static QList<QMap<QString, QString>> read(const QString &key);
};
