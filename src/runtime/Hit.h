#pragma once

#include "runtime/HitKind.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct RawHit;

// One result as the grid shows it: made from the first sighting of a result and enriched by
// every later sighting of the same key, by any engine. One object is shared by the model and
// every view; it is read and written on the main thread only.
//
// Six fields are published: changing width, height, bytes, format, local or sensitive through
// its setter sends that field's signal and changed(). The other fields are plain: changing
// them tells nobody, and whoever needs a redraw afterwards emits changed() itself.
class Hit final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Hit)

public:
    // The first sighting. ranks stay empty and offTopic false: the creator records the
    // sighting itself.
    Hit(int id, const RawHit &raw, QObject *parent = nullptr);

    [[nodiscard]] int id() const { return m_id; }

    QString page;
    QString full;
    QString thumb;
    QString goto_;
    QString title;
    QString site;
    HitKind kind = HitKind::similar; // the smallest kind of all sightings
    QHash<QString, qint64> ranks;    // engine key → the lowest rank it gave
    bool offTopic = false;           // every sighting so far was off-topic
    bool probed = false;             // the model started a size probe
    QString by;
    qint64 duration = 0; // seconds, 0 unknown
    qint64 views = 0;    // the largest count seen, 0 unknown
    QString date;        // display form
    std::optional<bool> shows; // shows an excluded thing; none until checked
    qint64 group = 0;
    double when = 0;
    bool keep = false;

    [[nodiscard]] qint64 width() const { return m_width; }
    [[nodiscard]] qint64 height() const { return m_height; }
    [[nodiscard]] qint64 bytes() const { return m_bytes; }
    [[nodiscard]] const QString &format() const { return m_format; }
    // The local file of a result on this machine; empty when none.
    [[nodiscard]] const QUrl &local() const { return m_local; }
    // Explicit: true flagged or found explicit, false found clean, none not known yet.
    [[nodiscard]] std::optional<bool> sensitive() const { return m_sensitive; }

    void setWidth(qint64 width);
    void setHeight(qint64 height);
    void setBytes(qint64 bytes);
    void setFormat(const QString &format);
    void setLocal(const QUrl &local);
    void setSensitive(std::optional<bool> sensitive);

    // width × height, 0 when either side is below 1, clamped to the largest qint64 when the
    // product doesn't fit.
    [[nodiscard]] qint64 area() const;

    // Folds a later sighting by `engine` into this hit. offTopic is left alone.
    void merge(const RawHit &raw, const QString &engine);

    // svg, pdf, eps or ai: no meaningful pixel size.
    [[nodiscard]] bool vector() const;
    // The engines that found the hit, in the engine table's order.
    [[nodiscard]] QStringList engines() const;
    // The information line: size, badge and format, or a video's author, views, date, length.
    [[nodiscard]] QString details() const;
    // The short size text of a tile, as the "sizeUnit" setting asks.
    [[nodiscard]] QString badge() const;
    // The same with the setting already read (see badgeUnit): a grid reads it once per paint.
    [[nodiscard]] QString badge(const QString &unit) const;
    // The "sizeUnit" setting the badge follows.
    [[nodiscard]] static QString badgeUnit();

    // Under the "mb" unit, probes the full picture's byte size once per address and process.
    // Cheap to call again and again.
    void askBytes();

signals:
    // Observers redraw: sent after every published change, and by holders after plain ones.
    void changed();
    void widthChanged();
    void heightChanged();
    void bytesChanged();
    void formatChanged();
    void localChanged();
    void sensitiveChanged();

private:
    int m_id;
    qint64 m_width = 0;
    qint64 m_height = 0;
    qint64 m_bytes = 0;
    QString m_format;
    QUrl m_local;
    std::optional<bool> m_sensitive;
};
