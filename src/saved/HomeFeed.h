#pragma once

#include "runtime/EngineFlow.h"
#include "runtime/EngineInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class EngineDriver;
class Hit;
class QJsonObject;
struct RawHit;

// The start page's feed of new pictures and videos from a few sources.
class HomeFeed final
{
public:
    HomeFeed() = delete;

    // The eight home-feed engines in the order they are listed, after the built-in engines.
    static const QList<EngineInfo> &engines();
    // The search function of a home-feed engine; none for any other key.
    static std::optional<EngineFlow> flow(const QString &key);

    // The runners of the home engines. None reads the query's words; each reports its hits
    // through the driver it is given and throws what ends it early.
    // Wikimedia Commons: its newest featured pictures, then its newest videos.
    static QCoro::Task<> commons(EngineDriver &driver, Query query);
    // Dailymotion's trending videos.
    static QCoro::Task<> dailymotion(EngineDriver &driver, Query query);
    // The Internet Archive's newest films of its public-domain collections.
    static QCoro::Task<> archive(EngineDriver &driver, Query query);
    // The stock sites' newest or featured pictures, read from their own pages.
    static QCoro::Task<> pixabay(EngineDriver &driver, Query query);
    static QCoro::Task<> unsplash(EngineDriver &driver, Query query);
    static QCoro::Task<> pexels(EngineDriver &driver, Query query);
    // New videos about the recent search words: YouTube, and TikTok with X's public videos.
    static QCoro::Task<> youtube(EngineDriver &driver, Query query);
    static QCoro::Task<> social(EngineDriver &driver, Query query);
    // The same two for given words, newest first, as the recent results would give them.
    static QCoro::Task<> youtubeFor(QStringList words, EngineDriver &driver, Query query);
    static QCoro::Task<> socialFor(QStringList words, EngineDriver &driver, Query query);

    // One kept result, as the home cache (home-web.json) and the recent results hold it.
    struct Kept {
        QString page;
        QString full;
        QString thumb;
        QString title;
        QString site;
        QString format;
        QString by;
        QString date;
        qint64 kind = 2; // a HitKind raw value; any other number reads back as web
        qint64 width = 0;
        qint64 height = 0;
        qint64 bytes = 0;
        qint64 duration = 0;
        qint64 views = 0;
        double when = 0; // seconds since 1970
        QString words;   // the search words it was kept for; empty in the home cache

        Kept() = default;
        // The record of a shown result, with the hit's own time and no words.
        explicit Kept(const Hit &hit);

        // The record as a raw result at position `rank` of its list.
        [[nodiscard]] RawHit raw(qint64 rank = 0) const;
        [[nodiscard]] QJsonObject json() const;
        // None unless all sixteen keys are there with values of their types.
        static std::optional<Kept> read(const QJsonObject &object);

        // The records of a file; empty when it is missing or anything in it is not a record.
        static QList<Kept> load(const QString &file);
        // Writes the records as one compact array, whole and atomically; failures are ignored.
        static void store(const QList<Kept> &records, const QString &file);

        bool operator==(const Kept &other) const = default;
    };

    // How many results the home cache keeps.
    static constexpr qsizetype kCacheLimit = 300;

    // The results the last home search kept, ranked in the file's order; empty when there is
    // no readable cache.
    static QList<RawHit> cached();
    // Keeps the first 300 hits, in the given order, as the next home page's cached results.
    static void keep(const QList<Hit *> &hits);
};
