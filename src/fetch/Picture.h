#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Stateless readers of one picture's bytes: what kind of picture they hold, its pixel size,
// the JPEG a search by picture sends, a difference hash and a downsampled image for display.
// Nothing here touches the network, the disk or shared state, so every function may run on
// any thread. Input that cannot be read gives nothing, an empty name or a zero size.
class Picture final
{
public:
    Picture() = delete;

    // Width first, in the orientation the picture is shown in; 0 means not learned.
    struct Size {
        qint64 width = 0;
        qint64 height = 0;
        friend bool operator==(const Size &, const Size &) = default;
    };

    // The picture a search by picture sends: JPEG bytes with their pixel size.
    struct QueryPicture {
        QByteArray jpeg;
        int width = 0;
        int height = 0;
    };

    // At most 1000 pixels on the longer side, orientation applied, transparency on white;
    // a vector picture is drawn at up to four times its nominal size.
    static std::optional<QueryPicture> query(const QByteArray &data);

    // The format name of the bytes ("jpeg", "png", "svg", …), "" when they are no picture.
    // The MIME type only counts when it names SVG.
    static QString format(const QByteArray &data, const QString &mime);

    // Whether a file's first kHeadBytes bytes (all of a shorter file) begin a picture: a
    // format's signature, or the start of an SVG or PDF document. What format() finds in the
    // whole file, as far as its start tells.
    static bool startsPicture(const QByteArray &head);
    // How many first bytes of a file startsPicture() looks at.
    static constexpr qsizetype kHeadBytes = 1024;

    // The format name of a picture type identifier such as "public.jpeg".
    static QString formatName(const QString &type);

    // The file extension of a format name, without the point; "jpg" for the empty name.
    static QString ext(const QString &format);

    // The pixel size from the header; the first part of a file is enough.
    static Size size(const QByteArray &data);

    // The size an SVG document declares by width and height or by its viewBox.
    static Size svgSize(const QByteArray &data);

    // The 64-bit difference hash of a 9 × 8 grey thumbnail: bit 8 × row + column is set when
    // that pixel is brighter than its right-hand neighbour.
    static std::optional<quint64> dhash(const QByteArray &data);

    // A displayable image, at most `side` pixels on the longer side for a bitmap picture,
    // orientation applied; a null image when the bytes can't be read.
    static QImage image(const QByteArray &data, int side);

    // The bitmap road alone: a thumbnail made by the picture decoder from the full picture,
    // the longer side at most `side`, with or without the stored orientation; null for
    // anything the decoder doesn't read (SVG included).
    static QImage thumbnail(const QByteArray &data, int side, bool oriented = true);
};
