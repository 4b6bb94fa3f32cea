#pragma once

#include "runtime/HitKind.h"

#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

// One result exactly as one engine saw it. Empty text, 0 and false mean "not known".
struct RawHit {
    QString page;  // the page that shows the result (a video's watch page)
    QString full;  // the full-size picture
    QString thumb; // a small preview
    QString goto_; // the engine's own link to the result, such as its redirect address
    QString title;
    QString site;
    QString format;
    qint64 width = 0;
    qint64 height = 0;
    qint64 bytes = 0;
    qint64 rank = 0; // position in this engine's answers; lower was listed earlier
    QString by;
    QString date;
    qint64 duration = 0; // seconds
    qint64 views = 0;
    HitKind kind = HitKind::similar;
    bool offTopic = false;
    bool nsfw = false;
    qint64 group = 0; // group of copies from a duplicate search; 0 for none
    bool keep = false;
    double when = 0; // seconds since 1970, 0 when unknown

    // The key under which sightings of one result by several engines are merged.
    [[nodiscard]] QString key() const;

    // Reads one engine answer: an array of row objects, or an object whose "hits" is one.
    // `offset` is added to each row's position to make its rank; a given `kind` overrides the
    // rows' kind words. Never fails: anything it can't read gives no rows.
    static QList<RawHit> list(const QString &text, qint64 offset = 0, std::optional<HitKind> kind = std::nullopt);

    // The value readers, also used by the engines that read sites' JSON themselves.
    // Numbers out of the 64-bit range are clamped.
    static QString str(const QJsonValue &value);
    static qint64 int_(const QJsonValue &value);
    static qint64 seconds(const QJsonValue &value);
    static qint64 count(const QJsonValue &value);
    static double time(const QString &text);
};
