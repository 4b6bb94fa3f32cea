/*
 * Works out a picture's format and site from its address and MIME type, and turns free text into a
 * file name. The format comes from the MIME type where that names an image or a PDF, otherwise
 * from the address, with separate tables for MIME subtypes and file extensions. The only things
 * kept between calls are constant tables and patterns, built on first use.
 */
#include "runtime/Web.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace {

// Counted by firstCharacters() in user-perceived characters, so the name may hold more UTF-16
// units than this.
constexpr qsizetype kMaxNameLength = 70;

// MIME subtypes that name a format differently from our format words.
QString subtypeFormat(const QString &subtype)
{
    static const QHash<QString, QString> kSubtypes{
        {QStringLiteral("jpg"), QStringLiteral("jpeg")},
        {QStringLiteral("x-icon"), QStringLiteral("ico")},
        {QStringLiteral("postscript"), QStringLiteral("eps")},
    };
    // A subtype outside the table is returned as it is, so format() can answer words that
    // extFormat() doesn't hold.
    return kSubtypes.value(subtype, subtype);
}

// The first `count` user-perceived characters, so an emoji or an accented letter is never
// cut in half.
QString firstCharacters(const QString &text, qsizetype count)
{
    // Each character takes at least one UTF-16 unit, so a text this short can't exceed the limit.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    // Each step moves past one character; -1 means the text ended first. With 40 two-unit emoji
    // and a count of 70, the loop stops at 40 and the whole text is returned.
    while (taken < count && finder.toNextBoundary() != -1)
        ++taken;
    return taken < count ? text : text.left(finder.position());
}

} // namespace

const QHash<QString, QString> &Web::extFormat()
{
    static const QHash<QString, QString> kTable{
        {QStringLiteral("jpg"), QStringLiteral("jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("jpeg")},
        {QStringLiteral("jpe"), QStringLiteral("jpeg")},
        {QStringLiteral("png"), QStringLiteral("png")},
        {QStringLiteral("webp"), QStringLiteral("webp")},
        {QStringLiteral("gif"), QStringLiteral("gif")},
        {QStringLiteral("svg"), QStringLiteral("svg")},
        {QStringLiteral("svgz"), QStringLiteral("svg")},
        {QStringLiteral("pdf"), QStringLiteral("pdf")},
        {QStringLiteral("eps"), QStringLiteral("eps")},
        {QStringLiteral("ai"), QStringLiteral("ai")},
        {QStringLiteral("tif"), QStringLiteral("tiff")},
        {QStringLiteral("tiff"), QStringLiteral("tiff")},
        {QStringLiteral("bmp"), QStringLiteral("bmp")},
        {QStringLiteral("avif"), QStringLiteral("avif")},
        {QStringLiteral("heic"), QStringLiteral("heic")},
    };
    return kTable;
}

QString Web::format(const QString &address, const QString &mime)
{
    const QString type = mime.toLower();
    // Covers image/svg+xml and the odd variants servers send.
    if (type.contains(QLatin1String("svg")))
        return QStringLiteral("svg");

    if (type.startsWith(QLatin1String("image/")) || type == QLatin1String("application/pdf")) {
        const QStringList pieces = type.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString subtype = pieces.isEmpty() ? QString() : pieces.last();
        // Parameters are cut off before the lookup: "image/jpg;q=1" gives "jpg", then "jpeg".
        const qsizetype parameters = subtype.indexOf(QLatin1Char(';'));
        if (parameters >= 0)
            subtype.truncate(parameters);
        return subtypeFormat(subtype);
    }

    // Inline SVG carries its type only in the address.
    if (address.startsWith(QLatin1String("data:image/svg")))
        return QStringLiteral("svg");

    const QUrl url(address);
    if (!url.isValid())
        return {};
    // The path leaves out the query and fragment, and only its last segment is searched for a
    // point: "/pics/Photo.JPG" gives "jpeg", while "/v1.2/photo" has no extension.
    const QString path = url.path();
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return extFormat().value(segment.mid(dot + 1).toLower());
}

QString Web::site(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid())
        return {};
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QString Web::safeName(const QString &text, const QString &fallback)
{
    // Characters no file system on our platforms accepts in a name, plus the control characters.
    static const QRegularExpression kForbidden(QStringLiteral(R"([\\/:*?"<>|\x{0}-\x{1F}]+)"));
    static const QRegularExpression kWhiteSpace(QStringLiteral(R"(\s+)"));

    QString name = text;
    name.replace(kForbidden, QStringLiteral(" "));
    // Must follow the first replacement, which can put a space next to an existing one: "a: b"
    // becomes "a", two spaces, "b", and only here "a b".
    name.replace(kWhiteSpace, QStringLiteral(" "));
    // Cut before the ends are trimmed, so that a space or point left last by the cut is removed as
    // well.
    name = firstCharacters(name, kMaxNameLength);

    // Leading points would hide the file; trailing ones are dropped by some file systems.
    const auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && trimmed(name.at(start)))
        ++start;
    while (end > start && trimmed(name.at(end - 1)))
        --end;
    name = name.mid(start, end - start);

    // A text made only of points, spaces and forbidden characters ends up empty here. The fallback
    // is returned as given, without any cleaning.
    return name.isEmpty() ? fallback : name;
}
