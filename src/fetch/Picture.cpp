#include "fetch/Picture.h"

#include "platform/PictureKinds.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <locale.h>

namespace {
constexpr int kQuerySide = 1000;
constexpr double kVectorScaleLimit = 4;
constexpr int kHashSide = 256;
constexpr int kJpegQuality = 90;
constexpr qsizetype kFormatPrefix = Picture::kHeadBytes;
constexpr qsizetype kSvgPrefix = 65536;

// What the bytes' file signature says: the type identifier that names the format, and the
// Qt image format that decodes it ("" when nothing here decodes it).
struct Kind {
    QString type;
    QByteArray reader;
    // The signature alone names the picture: the container's brands say so before the first
    // part of a file holds the picture's header.
    bool named = false;
};

quint32 bigEndian32(const QByteArray &data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

quint32 littleEndian32(const QByteArray &data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]);
}

// HEIF and AVIF share the ISO base media container; the brands of its "ftyp" box tell them
// apart from each other and from video files.
std::optional<Kind> isoKind(const QByteArray &data)
{
    if (data.mid(4, 4) != "ftyp")
        return std::nullopt;
    const qsizetype boxEnd = std::min<qsizetype>(bigEndian32(data, 0), data.size());
    QList<QByteArray> brands{data.mid(8, 4)};
    for (qsizetype at = 16; at + 4 <= boxEnd; at += 4)
        brands << data.mid(at, 4);
    static const QList<QByteArray> avif{"avif", "avis"};
    static const QList<QByteArray> heic{"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
    static const QList<QByteArray> heif{"mif1", "msf1"};
    const QByteArray &major = brands.first();
    const auto any = [&](const QList<QByteArray> &family) {
        return std::any_of(brands.begin(), brands.end(), [&](const QByteArray &b) { return family.contains(b); });
    };
    if (avif.contains(major) || (heif.contains(major) && any(avif)))
        return Kind{QStringLiteral("public.avif"), "heif", true};
    if (heic.contains(major) || (heif.contains(major) && any(heic)))
        return Kind{QStringLiteral("public.heic"), "heif", true};
    if (heif.contains(major))
        return Kind{QStringLiteral("public.heif"), "heif", true};
    return std::nullopt;
}

// Camera raw files start as TIFF files do, or with marks of their own; only their content
// tells them from a plain TIFF file.
bool isRaw(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return PictureKinds::ofContent(&buffer) == PictureKind::raw;
}

std::optional<Kind> sniff(const QByteArray &data)
{
    if (isRaw(data))
        return Kind{QStringLiteral("public.camera-raw-image"), "dng"};
    if (data.startsWith("\xFF\xD8\xFF"))
        return Kind{QStringLiteral("public.jpeg"), "jpeg"};
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return Kind{QStringLiteral("public.png"), "png"};
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return Kind{QStringLiteral("com.compuserve.gif"), "gif"};
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return Kind{QStringLiteral("org.webmproject.webp"), "webp"};
    if (data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4)))
        return Kind{QStringLiteral("public.tiff"), "tiff"};
    // "BM" alone starts too many texts; the size of the header that follows must be one of
    // the published ones.
    static const std::array<quint32, 8> bmpHeaders{12, 16, 40, 52, 56, 64, 108, 124};
    if (data.startsWith("BM") && std::find(bmpHeaders.begin(), bmpHeaders.end(), littleEndian32(data, 14)) != bmpHeaders.end())
        return Kind{QStringLiteral("com.microsoft.bmp"), "bmp"};
    if (data.size() >= 6 && data.startsWith(QByteArray("\0\0\1\0", 4)) && (uchar(data[4]) | uchar(data[5])) != 0)
        return Kind{QStringLiteral("com.microsoft.ico"), "ico"};
    if (data.startsWith("icns"))
        return Kind{QStringLiteral("com.apple.icns"), "icns"};
    if (data.startsWith(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)) || data.startsWith("\xFF\x4F\xFF\x51"))
        return Kind{QStringLiteral("public.jpeg-2000"), "jp2"};
    if (data.startsWith("8BPS"))
        return Kind{QStringLiteral("com.adobe.photoshop-image"), "psd"};
    return isoKind(data);
}

// "svg" or "pdf" when the text at the start of the bytes begins such a document, else "".
QString documentFormat(const QByteArray &data)
{
    const QString head = QString::fromUtf8(data.left(kFormatPrefix)).trimmed().toLower();
    if (head.startsWith(QStringLiteral("<svg")))
        return QStringLiteral("svg");
    if (head.startsWith(QStringLiteral("<?xml")) && head.contains(QStringLiteral("<svg")))
        return QStringLiteral("svg");
    if (head.startsWith(QStringLiteral("%pdf")))
        return QStringLiteral("pdf");
    return {};
}

// Reads with the decoder of the sniffed format only: content detection would let other
// plugins (SVG among them) claim bytes that the signature already named.
void openReader(QBuffer &buffer, QImageReader &reader, const QByteArray &data, const QByteArray &format)
{
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

// The stored (not turned) pixel size from the header, invalid when the header can't be read.
QSize storedSize(const QByteArray &data, const Kind &kind)
{
    QBuffer buffer;
    QImageReader reader;
    openReader(buffer, reader, data, kind.reader);
    return reader.size();
}

// A picture counts when its header reads; a kind that nothing here decodes, or that its
// signature names, counts by its signature alone.
bool holdsPicture(const QByteArray &data, const Kind &kind)
{
    if (kind.reader.isEmpty() || kind.named)
        return true;
    const QSize size = storedSize(data, kind);
    return size.isValid() && !size.isEmpty();
}

QSize fitted(QSize size, int side)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= side)
        return size;
    const double scale = double(side) / longer;
    return {std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale)))};
}

bool isVector(const QByteArray &format)
{
    return format == "svg" || format == "svgz" || format == "pdf";
}

// Qt's own reading of whatever its plugins know, vector pictures included. A vector picture
// is drawn at the size `vectorSize` picks from its nominal size (invalid when it has none).
QImage generalReading(const QByteArray &data, const std::function<QSize(QSize)> &vectorSize)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (isVector(reader.format())) {
        const QSize target = vectorSize(reader.size());
        if (target.isValid() && !target.isEmpty())
            reader.setScaledSize(target);
    }
    return reader.read();
}

QImage onWhite(const QImage &picture)
{
    QImage canvas(picture.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture);
    painter.end();
    return canvas;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    return writer.write(image) ? bytes : QByteArray();
}

// strtod as the C locale reads numbers (hexadecimal, "inf" and "nan" included), whatever
// locale the application runs in; the whole text must be consumed.
std::optional<double> cNumber(const QString &text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || !cLocale)
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

// Halves away from zero; nothing for values that aren't finite or don't fit.
std::optional<qint64> rounded(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::round(value);
    if (std::fabs(whole) >= 9.0e18)
        return std::nullopt;
    return qint64(whole);
}

// The name must stand alone, so that "stroke-width" is not read as "width".
QRegularExpression svgAttributePattern(const char *name)
{
    return QRegularExpression(QStringLiteral(R"((?<![\w:.-])%1=["']([\d.]+)(px)?["'])").arg(QLatin1String(name)));
}

std::optional<qint64> svgAttribute(const QString &tag, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<double> number = cNumber(match.captured(1));
    return number ? rounded(*number) : std::nullopt;
}
} // namespace

std::optional<Picture::QueryPicture> Picture::query(const QByteArray &data)
{
    QImage picture;
    if (const std::optional<Kind> kind = sniff(data); kind && holdsPicture(data, *kind)) {
        picture = thumbnail(data, kQuerySide, true);
    } else {
        picture = generalReading(data, [](QSize nominal) {
            double w = nominal.width();
            double h = nominal.height();
            if (!nominal.isValid() || w <= 0) {
                w = kQuerySide;
                h = kQuerySide;
            }
            const double scale = std::min(kVectorScaleLimit, kQuerySide / std::max(w, h));
            return QSize(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))));
        });
    }
    if (picture.isNull())
        return std::nullopt;
    const QImage flat = onWhite(picture);
    if (flat.isNull())
        return std::nullopt;
    QByteArray jpeg = jpegOf(flat);
    if (jpeg.isEmpty())
        return std::nullopt;
    return QueryPicture{std::move(jpeg), flat.width(), flat.height()};
}

QString Picture::format(const QByteArray &data, const QString &mime)
{
    if (mime.contains(QStringLiteral("svg")))
        return QStringLiteral("svg");
    if (const QString document = documentFormat(data); !document.isEmpty())
        return document;
    if (const std::optional<Kind> kind = sniff(data); kind && holdsPicture(data, *kind))
        return formatName(kind->type);
    return {};
}

bool Picture::startsPicture(const QByteArray &head)
{
    return !documentFormat(head).isEmpty() || sniff(head).has_value();
}

QString Picture::formatName(const QString &type)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("public.jpeg"), QStringLiteral("jpeg")},
        {QStringLiteral("public.png"), QStringLiteral("png")},
        {QStringLiteral("org.webmproject.webp"), QStringLiteral("webp")},
        {QStringLiteral("com.compuserve.gif"), QStringLiteral("gif")},
        {QStringLiteral("public.heic"), QStringLiteral("heic")},
        {QStringLiteral("public.heif"), QStringLiteral("heic")},
        {QStringLiteral("public.tiff"), QStringLiteral("tiff")},
        {QStringLiteral("com.microsoft.bmp"), QStringLiteral("bmp")},
        {QStringLiteral("public.avif"), QStringLiteral("avif")},
    };
    if (const auto found = names.constFind(type); found != names.constEnd())
        return *found;
    return type.mid(type.lastIndexOf(u'.') + 1);
}

QString Picture::ext(const QString &format)
{
    if (format.isEmpty() || format == u"jpeg")
        return QStringLiteral("jpg");
    if (format == u"tiff")
        return QStringLiteral("tif");
    return format;
}

Picture::Size Picture::size(const QByteArray &data)
{
    const std::optional<Kind> kind = sniff(data);
    if (!kind || kind->reader.isEmpty())
        return svgSize(data);
    QBuffer buffer;
    QImageReader reader;
    openReader(buffer, reader, data, kind->reader);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return svgSize(data);
    Size size{std::max(0, stored.width()), std::max(0, stored.height())};
    // Orientations 5 to 8 all turn the picture by a quarter.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        std::swap(size.width, size.height);
    return size;
}

Picture::Size Picture::svgSize(const QByteArray &data)
{
    const QString text = QString::fromUtf8(data.left(kSvgPrefix));
    static const QRegularExpression openingTag(QStringLiteral(R"(<svg\b[^>]*>)"));
    const QRegularExpressionMatch tagMatch = openingTag.match(text);
    if (!tagMatch.hasMatch())
        return {};
    const QString tag = tagMatch.captured();

    static const QRegularExpression widthPattern = svgAttributePattern("width");
    static const QRegularExpression heightPattern = svgAttributePattern("height");
    if (const std::optional<qint64> width = svgAttribute(tag, widthPattern)) {
        if (const std::optional<qint64> height = svgAttribute(tag, heightPattern))
            return {*width, *height};
    }

    static const QRegularExpression viewBox(QStringLiteral(R"(viewBox=["'][^"']+["'])"));
    const QRegularExpressionMatch boxMatch = viewBox.match(tag);
    if (!boxMatch.hasMatch())
        return {};
    static const QRegularExpression separators(QStringLiteral(R"([ ,"'])"));
    QList<double> numbers;
    for (const QString &piece : boxMatch.captured().mid(9).split(separators, Qt::SkipEmptyParts)) {
        if (const std::optional<double> number = cNumber(piece))
            numbers << *number;
    }
    if (numbers.size() != 4)
        return {};
    const std::optional<qint64> width = rounded(numbers[2]);
    const std::optional<qint64> height = rounded(numbers[3]);
    if (!width || !height)
        return {};
    return {*width, *height};
}

std::optional<quint64> Picture::dhash(const QByteArray &data)
{
    const QImage small = thumbnail(data, kHashSide, false);
    if (small.isNull())
        return std::nullopt;
    // Transparent parts count as black, as when drawn into a fresh grey bitmap.
    QImage flat(small.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return std::nullopt;
    flat.fill(Qt::black);
    QPainter painter(&flat);
    painter.drawImage(0, 0, small);
    painter.end();
    const QImage grid = flat.scaled(9, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    if (grid.isNull() || grid.width() != 9 || grid.height() != 8)
        return std::nullopt;
    quint64 hash = 0;
    for (int r = 0; r < 8; ++r) {
        const uchar *row = grid.constScanLine(r);
        for (int c = 0; c < 8; ++c) {
            if (row[c + 1] < row[c])
                hash |= quint64(1) << (8 * r + c);
        }
    }
    return hash;
}

QImage Picture::image(const QByteArray &data, int side)
{
    if (side < 1)
        return {};
    if (QImage picture = thumbnail(data, side, true); !picture.isNull())
        return picture;
    // A vector picture has no pixel size of its own: it is drawn to fill the side asked for.
    QImage picture = generalReading(data, [side](QSize nominal) {
        if (!nominal.isValid() || nominal.isEmpty())
            return QSize(side, side);
        return nominal.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    });
    if (!picture.isNull() && std::max(picture.width(), picture.height()) > side)
        picture = picture.scaled(fitted(picture.size(), side), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QImage Picture::thumbnail(const QByteArray &data, int side, bool oriented)
{
    const std::optional<Kind> kind = sniff(data);
    if (side < 1 || !kind || kind->reader.isEmpty())
        return {};
    QBuffer buffer;
    QImageReader reader;
    openReader(buffer, reader, data, kind->reader);
    reader.setAutoTransform(oriented);
    // The scale is worked out on the stored size; the turn comes after it.
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty())
        reader.setScaledSize(fitted(stored, side));
    QImage picture = reader.read();
    if (!picture.isNull() && std::max(picture.width(), picture.height()) > side)
        picture = picture.scaled(fitted(picture.size(), side), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}
