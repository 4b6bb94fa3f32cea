#pragma once

#include <QString>
#include <QStringList>

// One search request, copied whole wherever it goes: to the engines, into history entries,
// to the local library's search. Which fields are set says what kind of search it is.
struct Query {
    QString b64;    // the query picture as base-64 JPEG text; empty for a search by words
    qint64 width = 0;
    qint64 height = 0;
    QString text;   // the typed words, trimmed
    bool logos = false;
    bool videos = false;
    bool local = false;
    bool bookmarks = false;
    bool duplicates = false;
    bool home = false;
    QString folder; // with local: the folder whose pictures are listed
    bool deep = false;
    QString kind;   // "pictures", "videos" or empty for both
    bool more = false;
    bool big = false;
    QString find;   // the wanted words read from text
    QString ask;    // the same reading in search-operator form
    QStringList not_; // the excluded words read from text

    // The model's value before its first search: everything empty except `more`.
    static Query initial()
    {
        Query query;
        query.more = true;
        return query;
    }
};
