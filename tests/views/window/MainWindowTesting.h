#pragma once

// What the tests of the main window share: engines that answer at once with nothing, made-up
// results, and a wait on a condition with a deadline.

#include "model/SearchModel.h"
#include "runtime/EngineDriver.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QUrl>

#include <functional>

namespace test {

inline QCoro::Task<> answerNothing(EngineDriver &driver, Query)
{
    driver.report({});
    co_return;
}

// Only google runs, and it finishes at once without results, so no page is loaded and a search
// is busy until the next turn of the event loop.
inline void silenceEngines()
{
    useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
        if (key != u"google")
            return std::nullopt;
        return EngineFlow(&answerNothing);
    });
}

inline RawHit pictureHit(const QString &name, qint64 width, qint64 height, qint64 bytes, const QString &format = "jpeg")
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/") + name;
    raw.thumb = QStringLiteral("https://img.example/thumbs/") + name;
    raw.page = QStringLiteral("https://pages.example/") + name.section(u'.', 0, 0);
    raw.title = name.section(u'.', 0, 0).replace(u'-', u' ');
    raw.site = QStringLiteral("pages.example");
    raw.format = format;
    raw.width = width;
    raw.height = height;
    raw.bytes = bytes;
    raw.kind = HitKind::web;
    return raw;
}

inline RawHit videoHit(const QString &name, qint64 seconds)
{
    RawHit raw = pictureHit(name + QStringLiteral(".jpg"), 1280, 720, 0);
    raw.full = QStringLiteral("https://videos.example/watch/") + name;
    raw.page = raw.full;
    raw.kind = HitKind::video;
    raw.duration = seconds;
    raw.by = QStringLiteral("A channel");
    return raw;
}

// Pictures of every size class, and a vector one.
inline QList<RawHit> fixturePictures()
{
    const struct {
        const char *name;
        qint64 width, height, bytes;
    } rows[] = {
        {"harbour-at-dawn.jpg", 6000, 4000, 9'500'000}, {"red-fox.jpg", 2400, 1600, 1'800'000},
        {"mountain-lake.jpg", 4200, 2800, 4'100'000},   {"city-lights.jpg", 1600, 1000, 700'000},
        {"old-bridge.jpg", 900, 600, 240'000},          {"desert-road.jpg", 3000, 2000, 2'600'000},
        {"forest-path.jpg", 1200, 800, 420'000},        {"night-sky.jpg", 5000, 3333, 7'200'000},
        {"tiny-icon.jpg", 320, 240, 30'000},            {"snow-cabin.jpg", 2000, 1333, 1'100'000},
        {"sea-cliffs.jpg", 1800, 1200, 900'000},        {"market-stall.jpg", 800, 1200, 300'000},
    };
    QList<RawHit> list;
    qint64 rank = 1;
    for (const auto &row : rows) {
        RawHit raw = pictureHit(QString::fromLatin1(row.name), row.width, row.height, row.bytes);
        raw.rank = rank++;
        list << raw;
    }
    return list;
}

// `count` pictures of this machine, 80 by 60, saved in `folder` as stem1.png, stem2.png, … and
// ranked in that order.
inline QList<RawHit> localPictures(const QDir &folder, const QString &stem, int count)
{
    QList<RawHit> list;
    for (int n = 1; n <= count; ++n) {
        const QString name = stem + QString::number(n) + QStringLiteral(".png");
        const QString path = folder.filePath(name);
        QImage(80, 60, QImage::Format_RGB32).save(path, "PNG");
        RawHit raw = pictureHit(name, 80, 60, 2000, "png");
        raw.full = QUrl::fromLocalFile(path).toString();
        raw.rank = n;
        list << raw;
    }
    return list;
}

// A search of the bookmarks (empty here) with the pictures added as one engine's answer.
inline void showFixture(SearchModel &model, const QList<RawHit> &hits = fixturePictures())
{
    model.showBookmarks();
    model.add(QStringLiteral("google"), hits);
    model.rebuild();
}

// A finished web search of the given kind with the hits as google's answer.
inline void showSearch(SearchModel &model, Query query, const QList<RawHit> &hits)
{
    model.begin(std::move(query), true);
    waitFor([&model] { return !model.busy(); });
    model.add(QStringLiteral("google"), hits);
    model.rebuild();
}

} // namespace test
