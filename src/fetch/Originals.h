#pragma once

#include "fetch/Picture.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// From a scaled-down copy, or the page that shows a picture, to the picture at its full
// size. Stateless: nothing is kept between calls.
//
// The fetching operations run as coroutines on the calling (main) thread: their requests go
// out one after another through the shared session and never block the thread; reading a
// page's picture tags and hashing pictures run on the global pool while they are awaited.
class Originals final
{
public:
    Originals() = delete;

    static constexpr int kPageTimeoutMs = 25'000;
    static constexpr int kPagePictureTimeoutMs = 20'000;
    static constexpr int kLinkTimeoutMs = 30'000;
    static constexpr int kLinkPictureTimeoutMs = 30'000;
    // Only the head of a page is read; pictures named further on are not seen.
    static constexpr qsizetype kPageBytes = 3 * 1024 * 1024;
    static constexpr int kMatchPictures = 10;
    static constexpr int kLinkPictures = 5;
    // Two difference hashes further apart than this are different pictures.
    static constexpr int kMatchBits = 12;
    // A picture of a linked page narrower or lower than this is an ornament.
    static constexpr int kLinkMinSide = 120;
    static const QByteArray kPageAccept;
    static const QByteArray kLinkAccept;
    static const QString kNoPictureAtLink;

    // The addresses under which known hosts serve the original of a scaled copy, best
    // first; never the address itself. No network.
    [[nodiscard]] static QStringList bigger(const QString &address);

    // The picture addresses an HTML page offers (sharing tags, image link, picture tags),
    // absolute and without repeats, ornaments (logos, icons, SVG) left out.
    [[nodiscard]] static QStringList pictures(const QString &html, const QString &page);

    // The value of one attribute of one tag; none when the tag doesn't carry it quoted.
    [[nodiscard]] static std::optional<QString> value(const QString &tag, const QString &name);

    // The text of a page's first bytes, ill-formed UTF-8 replaced.
    [[nodiscard]] static QString pageText(const QByteArray &body);

    // The largest of the page's first pictures that is the thumbnail's picture; none when
    // none is, or the page can't be had. Never throws.
    static QCoro::Task<std::optional<QByteArray>> match(QString page, QByteArray thumb);

    // The picture behind a link: the link's own answer when it is a picture, else the first
    // fair-sized picture of the page it opens. Throws Net::Error, Net::Failure or EngineError.
    static QCoro::Task<QByteArray> picture(QString link);

    // Width × height, the measure by which the largest match wins; saturated, never wrapped.
    [[nodiscard]] static qint64 area(const Picture::Size &size);

    // Whether two difference hashes are of the same picture.
    [[nodiscard]] static bool same(quint64 a, quint64 b);
};
