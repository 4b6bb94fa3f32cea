#pragma once

// What the font tests share: a library in a folder of its own, the test fonts installed into
// the test home's font folder, and the catalogue's style sheet and font files on the fixture web.

#include "fonts/FontLibrary.h"
#include "platform/UserFonts.h"
#include "support/FixtureWeb.h"
#include "support/MadeFonts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace test {

inline bool until(const std::function<bool()> &done, int ms = 20000)
{
    for (int waited = 0; !done(); waited += 5) {
        if (waited > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

inline FixtureWeb::Answer reply(int status, QByteArray body, QByteArray type)
{
    FixtureWeb::Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(type);
    return answer;
}

// A family that no installed file has, its glyphs DejaVu Sans's (so it covers Arabic).
inline QByteArray fontNamed(const QString &family, int familyClass = 0, const QString &source = QStringLiteral("DejaVuSans.ttf"))
{
    QFile file(dejaVu(source));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return renamedFont(file.readAll(), family, familyClass);
}

// The families this machine has in the test home: Debian's DejaVu and Inter, and fonts made
// for the test, each with the OS/2 class its kind is read from.
struct MadeFace {
    const char *family;
    const char *from;
    int familyClass;
};
inline const QList<MadeFace> &madeFaces()
{
    static const QList<MadeFace> faces = {
        {"Mirvo Quill", "DejaVuSerif.ttf", 10},
        {"Mirvo Ornament", "DejaVuSerif.ttf", 9},
        {"Mirvo Symbols", "DejaVuSans.ttf", 12},
        {"Mirvo Oldstyle", "DejaVuSans.ttf", 1},
        {"Mirvo Slab", "DejaVuSans.ttf", 5},
        {"Mirvo Freeform", "DejaVuSans.ttf", 7},
        {"Mirvo Serif Grotesk", "DejaVuSans.ttf", 8},
        {"Mirvo Sans Serif", "DejaVuSerif.ttf", 8},
        {"Mirvo Neo", "DejaVuSerif.ttf", 13},
        {"Mirvo Typewriter", "DejaVuSansMono.ttf", 2},
        {"Mirvo Naskh", "DejaVuSans.ttf", 0},
        {".Mirvo Hidden", "DejaVuSans.ttf", 0},
    };
    return faces;
}

inline void installTestFonts()
{
    const QString folder = UserFonts::folder();
    QDir().mkpath(folder);
    for (const QString &name : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("DejaVuSansMono.ttf")})
        QFile::copy(dejaVu(name), QDir(folder).filePath(name));
    QFile::copy(interRegular(), QDir(folder).filePath(QStringLiteral("Inter-Regular.otf")));
    for (const MadeFace &made : madeFaces()) {
        QString file = QString::fromLatin1(made.family);
        file.remove(u' ').remove(u'.');
        writeFile(folder, file + QStringLiteral(".ttf"), fontNamed(QString::fromLatin1(made.family), made.familyClass,
                                                                   QString::fromLatin1(made.from)));
    }
}

// A library over a folder of its own that dies with the test; the folder exists, as it does
// once the page has started the library.
struct Library {
    Library()
        : lib(std::make_unique<FontLibrary>(dir.filePath(QStringLiteral("fonts"))))
    {
        QDir().mkpath(lib->dir());
    }
    QTemporaryDir dir{QDir(qEnvironmentVariable("MVI_HOME")).filePath(QStringLiteral("lib-XXXXXX"))};
    std::unique_ptr<FontLibrary> lib;
};

// The catalogue's style sheet answers one @font-face block per asked style, each pointing at
// a file on the catalogue's file host; those files are `file(family, style)`.
inline QString fileAddress(const QString &family, const QString &style)
{
    return QStringLiteral("https://fonts.gstatic.com/s/") + FontLibrary::fileBase(family).toLower() + u'/' + style + QStringLiteral(".ttf");
}

inline QByteArray styleSheet(const QString &family, const QString &query)
{
    // family=Name+Words:wght@400;700 or :ital,wght@0,400;1,400
    const QString styles = query.section(u':', 1);
    const bool italic = styles.startsWith(QStringLiteral("ital"));
    QByteArray css = "/* latin */\n";
    for (const QString &item : styles.section(u'@', 1).split(u';', Qt::SkipEmptyParts)) {
        const bool slanted = italic && item.startsWith(u'1');
        const QString weight = italic ? item.section(u',', 1) : item;
        const QString style = weight + (slanted ? QStringLiteral("i") : QString());
        css += QStringLiteral("@font-face {\n  font-family: '%1';\n  font-style: %2;\n  font-weight: %3;\n  src: url(%4) format('truetype');\n}\n")
                   .arg(family, slanted ? QStringLiteral("italic") : QStringLiteral("normal"), weight, fileAddress(family, style))
                   .toUtf8();
    }
    return css;
}

// Serves the style sheet of every family, and the files of `family` in `styles`, each a font
// named `family`; `answer` may replace what a file's request gets.
inline void serveFamily(const QString &family, const QStringList &styles,
                        std::function<std::optional<FixtureWeb::Answer>(const QString &style)> answer = {})
{
    FixtureWeb &web = FixtureWeb::shared();
    web.handle(QStringLiteral("fonts.googleapis.com"), QStringLiteral("/css2"), [](const FixtureWeb::Request &request) {
        const QString query = QUrl::fromPercentEncoding(request.rawQuery.toUtf8());
        const QString name = query.section(u'=', 1).section(u':', 0, 0).replace(u'+', u' ');
        return reply(200, styleSheet(name, query.section(u'=', 1)), "text/css");
    });
    const QByteArray bytes = fontNamed(family);
    for (const QString &style : styles) {
        const QUrl url(fileAddress(family, style));
        web.handle(url.host(), url.path(), [bytes, style, answer](const FixtureWeb::Request &) {
            if (answer) {
                if (std::optional<FixtureWeb::Answer> replaced = answer(style))
                    return *replaced;
            }
            return reply(200, bytes, "font/ttf");
        });
    }
}

// Text a person can read in `area`: a good number of light pixels over a ground that is
// mostly dark, as the cards draw their previews.
inline bool lightOnDark(const QImage &image, QRect area)
{
    const QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    const QRect within = area & picture.rect();
    int light = 0;
    int dark = 0;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const int grey = qGray(picture.pixel(x, y));
            light += grey > 150 ? 1 : 0;
            dark += grey < 70 ? 1 : 0;
        }
    }
    return light > 40 && dark > within.width() * within.height() / 2;
}

// The requests that reached a host.
inline QList<FixtureWeb::Request> requestsTo(const QString &host)
{
    QList<FixtureWeb::Request> found;
    for (const FixtureWeb::Request &request : FixtureWeb::shared().requests()) {
        if (request.host == host)
            found << request;
    }
    return found;
}

inline FontLibrary::Face googleFace(const QString &family, QStringList styles, bool arabic = false,
                                    const QString &category = QStringLiteral("Sans Serif"))
{
    FontLibrary::Face face;
    face.family = family;
    face.source = QStringLiteral("google");
    face.category = category;
    face.arabic = arabic;
    face.styles = std::move(styles);
    face.popularity = 1;
    return face;
}

inline FontLibrary::Face macFace(const QString &family, const QString &category = QStringLiteral("Sans Serif"), bool arabic = false)
{
    FontLibrary::Face face;
    face.family = family;
    face.source = QStringLiteral("mac");
    face.category = category;
    face.arabic = arabic;
    face.styles = {QStringLiteral("Regular")};
    return face;
}

} // namespace test
