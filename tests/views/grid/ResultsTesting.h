#pragma once

// Results for the grid and viewer tests: made-up engine answers whose thumbnails are data
// addresses, so nothing goes to the network, fed into the shared search model.

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTest>
#include <QUrl>

#include <functional>

namespace test {

// A picture with some life in it: a two-colour gradient, a sun and two hills.
inline QImage scenery(int width, int height, int seed)
{
    const QColor top = QColor::fromHsv((seed * 47) % 360, 120, 235);
    const QColor bottom = QColor::fromHsv((seed * 47 + 140) % 360, 170, 120);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(width * (0.25 + 0.5 * ((seed * 37) % 10) / 10.0), height * 0.3, height * 0.18);
    sun.setColorAt(0, QColor(255, 250, 220));
    sun.setColorAt(1, QColor(255, 240, 200, 0));
    painter.fillRect(image.rect(), sun);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bottom.darker(150));
    painter.drawEllipse(QPointF(width * 0.3, height * 1.05), width * 0.55, height * 0.35);
    painter.setBrush(bottom.darker(210));
    painter.drawEllipse(QPointF(width * 0.85, height * 1.1), width * 0.5, height * 0.4);
    return image;
}

inline QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

inline QString dataAddress(const QImage &image)
{
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg(image).toBase64());
}

// One web picture as an engine reports it; its thumbnail is a data address.
inline RawHit picture(int n, int width = 1600, int height = 1067)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/%1.jpg").arg(n);
    raw.page = QStringLiteral("https://photos.example/p/%1").arg(n);
    raw.thumb = dataAddress(scenery(width / 8, height / 8, n));
    raw.title = QStringLiteral("Picture %1").arg(n);
    raw.site = QStringLiteral("photos.example");
    raw.width = width;
    raw.height = height;
    raw.bytes = 250'000 + n;
    raw.format = QStringLiteral("jpeg");
    raw.rank = n;
    raw.kind = HitKind::web;
    return raw;
}

inline RawHit video(int n)
{
    RawHit raw = picture(n, 1280, 720);
    raw.full = QStringLiteral("https://videos.example/%1.mp4").arg(n);
    raw.page = QStringLiteral("https://videos.example/watch/%1").arg(n);
    raw.title = QStringLiteral("Video %1").arg(n);
    raw.kind = HitKind::video;
    raw.by = QStringLiteral("Someone");
    raw.views = 1500;
    raw.date = QStringLiteral("3 days ago");
    raw.duration = 185;
    return raw;
}

// A result of this computer: a picture or the fixture clip, written into `folder` as `name`.
inline RawHit localFile(const QString &folder, const QString &name, HitKind kind, int rank)
{
    const QString path = folder + u'/' + name;
    if (kind == HitKind::video) {
        QFile::copy(QStringLiteral(MVI_FIXTURES_DIR "/video/clip.webm"), path);
    } else {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(jpeg(scenery(320, 240, rank)));
    }
    RawHit raw = kind == HitKind::video ? video(rank) : picture(rank);
    raw.full = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    raw.page.clear();
    raw.site.clear();
    raw.title = name;
    return raw;
}

inline QList<RawHit> pictures(int count, int from = 1)
{
    QList<RawHit> list;
    for (int n = from; n < from + count; ++n)
        list << picture(n);
    return list;
}

// Starts a bookmarks search (no engines, no network) and fills it with `raws` as one engine.
inline SearchModel &showing(const QList<RawHit> &raws, const QString &engine = QStringLiteral("google"))
{
    SearchModel &model = SearchModel::shared();
    model.showBookmarks();
    model.add(engine, raws);
    model.rebuild();
    return model;
}

// Waits for a condition, giving the event loop its turns, until a deadline.
inline bool eventually(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace test
