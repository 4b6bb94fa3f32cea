/*
 * Checks the text functions of Web, which read a picture's format, a site name and a cleaned name
 * out of text that may be malformed. The tests are mostly tables of input and expected answer, run
 * row by row in a loop. Rows are compared with non-fatal checks, so one failing row doesn't hide
 * the ones after it, and a trace tells which row it was. The tests share no state and can run in
 * any order.
 */
#include "runtime/Web.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FormatCase {
    const char *address;
    const char *mime;
    const char *format;
};

// The trace names the row, because all rows are checked by one line and a failure there would not
// tell them apart. The answer becomes a std::string so that GoogleTest compares it by content with
// the C string and prints it readably.
void expectFormats(const std::vector<FormatCase> &cases)
{
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(std::string("address \"") + c.address + "\", mime \"" + c.mime + "\"");
        EXPECT_EQ(Web::format(QString::fromUtf8(c.address), QString::fromUtf8(c.mime)).toStdString(),
                  c.format);
    }
}

} // namespace

TEST(WebFormat, ReadsAnImageOrPdfMimeTypeBeforeTheAddress)
{
    // In the first row the address says png and the type says jpeg, and the type wins. The
    // subtypes jpg and x-icon are renamed to jpeg and ico.
    expectFormats({
        {"https://a.example/b.png", "image/jpeg", "jpeg"},
        {"", "image/jpg", "jpeg"},
        {"", "image/png; charset=binary", "png"},
        {"", "image/x-icon", "ico"},
        {"", "application/pdf", "pdf"},
        {"", "IMAGE/WEBP", "webp"},
        {"", "image/avif", "avif"},
        // Unknown subtypes are passed through as they are.
        {"", "image/vnd.microsoft.icon", "vnd.microsoft.icon"},
        // Blanks before a parameter are kept, only the parameter is cut.
        {"", "image/png ;q=1", "png "},
        // Nothing after the slash leaves the last non-empty piece.
        {"https://a.example/b.png", "image/", "image"},
    });
}

TEST(WebFormat, AnswersSvgForAnyMimeTypeMentioningIt)
{
    // The svg check doesn't need an image type: text/svg counts too, and beats an address ending
    // in .jpg.
    expectFormats({
        {"https://a.example/b.png", "IMAGE/SVG+XML", "svg"},
        {"", "image/svg+xml; charset=utf-8", "svg"},
        {"https://a.example/b.jpg", "text/svg", "svg"},
    });
}

TEST(WebFormat, FallsBackToTheAddressForOtherMimeTypes)
{
    // The extension comes from the end of the path, after the query and fragment are cut:
    // b.JPG?x=1 gives JPG, which is looked up without regard to case and answers jpeg. The dot in
    // dir.v2 belongs to a folder and doesn't count.
    expectFormats({
        {"https://a.example/photo.png", "text/html", "png"},
        {"https://a.example/figure.eps", "application/postscript", "eps"},
        {"https://a.example/b.JPG?x=1", "", "jpeg"},
        {"https://a.example/b.jpe#top", "", "jpeg"},
        {"https://a.example/logo.svgz", "", "svg"},
        {"https://a.example/scan.TIF", "", "tiff"},
        {"https://a.example/deck.ai", "application/octet-stream", "ai"},
        {"https://a.example/dir.v2/pic.heic", "", "heic"},
        {"photo.bmp", "", "bmp"},
    });
}

TEST(WebFormat, AnswersNothingWhenTheAddressHasNoKnownExtension)
{
    // An unknown extension gives an empty answer, unlike an unknown image subtype, which is passed
    // through. Dots in a folder name, a query or a fragment are no extension either.
    expectFormats({
        {"https://a.example/render.php", "", ""},
        {"https://a.example/image", "", ""},
        {"https://a.example/dir.png/image", "", ""},
        {"https://a.example/image?type=.png", "", ""},
        {"https://a.example/image#x.png", "", ""},
        {"https://a.example/name.", "", ""},
        {"https://a.example/", "", ""},
        {"", "", ""},
        {"http://[bad", "", ""},
    });
}

TEST(WebFormat, ReadsOnlySvgFromADataAddress)
{
    expectFormats({
        {"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=", "", "svg"},
        {"data:image/svg+xml,%3Csvg%3E", "text/plain", "svg"},
        {"data:image/png;base64,iVBORw0KGgo=", "", ""},
        // The prefix is matched in its exact case.
        {"DATA:IMAGE/SVG+XML,abc", "", ""},
        // An image MIME type still wins over the address.
        {"data:image/svg+xml,abc", "image/png", "png"},
    });
}

TEST(WebExtFormat, MapsEachListedExtensionToItsFormatWord)
{
    // The whole map is compared, so an extension added to or dropped from Web::extFormat() must be
    // changed here as well.
    const QHash<QString, QString> expected{
        {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"jpe", "jpeg"}, {"png", "png"},
        {"webp", "webp"}, {"gif", "gif"}, {"svg", "svg"}, {"svgz", "svg"},
        {"pdf", "pdf"}, {"eps", "eps"}, {"ai", "ai"}, {"tif", "tiff"},
        {"tiff", "tiff"}, {"bmp", "bmp"}, {"avif", "avif"}, {"heic", "heic"},
    };
    EXPECT_EQ(Web::extFormat(), expected);
}

TEST(WebSite, AnswersTheLowerCaseHostWithoutOneLeadingWww)
{
    // The dot is part of the prefix, so www2.example.com and wwwexample.com stay whole. User,
    // password and port are dropped. Text without a scheme has no host and gives an empty answer,
    // even when it looks like a site.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"https://www.example.com/a/b.jpg", "example.com"},
        {"https://WWW.Example.COM/Path", "example.com"},
        {"https://www2.example.com/", "www2.example.com"},
        {"https://www.www.example.com/", "www.example.com"},
        {"https://images.example.org:8443/x.png?y=1", "images.example.org"},
        {"http://user:pw@www.example.net:80/", "example.net"},
        {"https://wwwexample.com/", "wwwexample.com"},
        {"not an address", ""},
        {"example.com/picture.png", ""},
        {"/local/path.png", ""},
        {"file:///tmp/a.png", ""},
        {"data:image/png;base64,AAAA", ""},
        {"", ""},
        {"http://[bad", ""},
    };
    for (const auto &[address, site] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Web::site(QString::fromUtf8(address)).toStdString(), site);
    }
}

TEST(WebSafeName, CleansTheTextOrFallsBack)
{
    const QString fallback = QStringLiteral("picture");
    const QString longTitle = QString(100, QLatin1Char('x'));
    // The three characters of " . " fill places 68 to 70, so a cut at 70 leaves them at the end.
    // They must be trimmed after the cut, which gives 67 letters.
    const QString pointsAtTheCut = QString(67, QLatin1Char('a')) + QStringLiteral(" . ")
        + QString(30, QLatin1Char('b'));
    // A thumbs-up with a skin tone is one character of two code points.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    // The emoji is the 70th visible character but takes four UTF-16 units, 70 to 73. Cutting by
    // units would split it in the middle, so the limit has to count whole characters.
    const QString emojiAtTheCut = QString(69, QLatin1Char('a')) + emoji + QStringLiteral("zzz");

    // Forbidden and control characters turn into blanks, runs of blanks shrink to one, and dots
    // and blanks go from both ends. So "a/b: c?" ends as "a b c", and text with nothing left over
    // gives the fallback.
    const std::vector<std::pair<QString, QString>> cases{
        {"a/b: c?", "a b c"},
        {R"(back\slash*star"quote<less>greater|bar)", "back slash star quote less greater bar"},
        {"name.", "name"},
        {"..hidden name..", "hidden name"},
        {" . spaced . ", "spaced"},
        {"tab\there", "tab here"},
        {"line\nbreak\r\nagain", "line break again"},
        {"many   \t  blanks", "many blanks"},
        {QStringLiteral("bell") + QChar(0x07) + QChar(0x1F) + QStringLiteral("end"), "bell end"},
        {QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x94 menu"), QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x94 menu")},
        {"...", fallback},
        {"   ", fallback},
        {" \t\n ", fallback},
        {"/:*?", fallback},
        {"", fallback},
        {longTitle, longTitle.left(70)},
        {pointsAtTheCut, QString(67, QLatin1Char('a'))},
        {emojiAtTheCut, QString(69, QLatin1Char('a')) + emoji},
    };
    for (const auto &[text, name] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Web::safeName(text, fallback).toStdString(), name.toStdString());
    }
}

TEST(WebSafeName, UsesTheFallbackAsItIs)
{
    // The fallback is not cleaned: its slash and question mark come back untouched, so a caller
    // must pass a name that is already usable.
    EXPECT_EQ(Web::safeName(QStringLiteral(". ."), QStringLiteral("a/b?")).toStdString(), "a/b?");
    EXPECT_TRUE(Web::safeName(QString(), QString()).isEmpty());
}
