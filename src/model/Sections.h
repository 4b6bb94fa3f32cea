#pragma once

#include "runtime/Query.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class Hit;
class Scores;

// One block of the grid. The hits are shared with the model's list, never copied.
struct ResultSection {
    QString id;
    QString title;
    QList<Hit *> hits;
};

// The pure part of the model's rebuild: filters the merged hits, picks the layout, orders and
// cuts them into sections. Everything it reads of the model comes in as arguments.
class Sections final
{
public:
    Sections() = delete;

    // The model values a rebuild reads besides the query and the hits.
    struct Choices {
        bool hideSubjects = false;  // the subject check has subjects to hide
        QSet<QString> off;          // switched-off engine keys
        QString sensitiveMode;      // "hide" drops explicit results
        QString mode;               // the main mode; "videos" picks the home feed's videos
        QString kind;               // "", "pictures" or "videos" for local and bookmarks
        bool grouped = false;       // the duplicate scan asks for groups of copies
        QString duration;           // video length filter or order
        QString format;             // logo format filter
        QString size;               // size filter or order
        bool more = false;          // keep results of unknown size
        bool reelsOpen = false;
    };

    struct Built {
        QList<ResultSection> sections;
        qint64 shown = 0;
        qint64 unknownSize = 0;
    };

    // `reelsOrder` is the model's, extended by the reels-stable step while the pager is open.
    [[nodiscard]] static Built build(const QList<Hit *> &hits, const Query &query, const Choices &choices,
                                     std::optional<QList<int>> &reelsOrder);
    // The same with the engine positions of `scores` instead of the engine table's.
    [[nodiscard]] static Built build(const QList<Hit *> &hits, const Query &query, const Choices &choices,
                                     std::optional<QList<int>> &reelsOrder, const Scores &scores);

    // The filters every layout shares, survivors in their order.
    [[nodiscard]] static QList<Hit *> common(const QList<Hit *> &hits, const Query &query, const Choices &choices);
    // The home feed part of a hit, 0 to 3.
    [[nodiscard]] static int part(const Hit &hit);
};
