// The font library: this machine's families with their kind and Arabic coverage, the filter
// the fonts page shows, the name a face is drawn with, the stored preview text and size, and
// the one download request.

#include "fonts/FontTesting.h"
#include "runtime/Net.h"
#include "runtime/Settings.h"
#include "support/Await.h"

#include <QFont>
#include <QFontInfo>
#include <QRawFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

using test::Library;
using test::googleFace;
using test::macFace;

namespace {

// Checks how the library builds its list of faces and what it then does with it. Font database
// entries are stripped of their foundry, given a kind from pitch, class, name and letter shapes,
// and merged into one face for each family; the catalogue's faces join them once its answer
// arrives. Tests of the filter and of draw names set a fixed list instead of calling start(), so
// they need no web. The rest covers the settings, which outlive a library object, and the single
// download request on which the fetching of fonts rests.
const FontLibrary::Face *find(const QList<FontLibrary::Face> &faces, const QString &family)
{
    // The match is exact, case included. The pointer leads into the caller's list, so that list
    // must outlive it and must not change meanwhile; a temporary list must not be passed.
    for (const FontLibrary::Face &face : faces) {
        if (face.family == family)
            return &face;
    }
    // Callers assert on this before they read the face, so a missing font ends the test with a
    // message instead of a crash.
    return nullptr;
}

TEST(FontLibrary, classifiesTheFontsOfThisMachineByPitchClassAndName)
{
    // The test fonts have to be in place before start(), which reads this machine's families.
    test::installTestFonts();
    Library made;
    made.lib->start();
    // This machine's faces are in the list as soon as start() returns. The reference and the
    // pointers taken from it are used before the event loop runs again, so the catalogue's answer
    // can't change the list under them.
    const QList<FontLibrary::Face> &faces = made.lib->faces();

    const struct {
        const char *family;
        const char *category;
        bool arabic;
    } cases[] = {
        {"DejaVu Sans", "Sans Serif", true},
        {"DejaVu Serif", "Serif", false},       // unclassified: "serif" without "sans" in the name
        {"DejaVu Sans Mono", "Monospace", true}, // fixed pitch
        {"Inter", "Sans Serif", false},
        {"Mirvo Quill", "Handwriting", false},       // script class
        {"Mirvo Ornament", "Display", false},        // ornamental class
        {"Mirvo Symbols", "Display", true},          // symbolic class
        {"Mirvo Oldstyle", "Serif", true},           // old-style serif class
        {"Mirvo Slab", "Serif", true},               // slab serif class
        {"Mirvo Freeform", "Serif", true},           // free-form serif class
        {"Mirvo Serif Grotesk", "Serif", true},      // sans serif class, decided by the name
        {"Mirvo Sans Serif", "Sans Serif", false},   // the name holds both words
        {"Mirvo Neo", "Serif", false},               // a class of no kind, a plain name: its letters have serifs
        {"Mirvo Typewriter", "Monospace", true},     // fixed pitch wins over a serif class
        {"Mirvo Naskh", "Sans Serif", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        const FontLibrary::Face *face = find(faces, QString::fromLatin1(c.family));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->source, QStringLiteral("mac"));
        EXPECT_EQ(face->category, QString::fromLatin1(c.category));
        EXPECT_EQ(face->arabic, c.arabic);
        EXPECT_FALSE(face->styles.isEmpty());
        // Popularity and designers are known only for catalogue faces, so here they stay at zero
        // and empty.
        EXPECT_EQ(face->popularity, 0);
        EXPECT_TRUE(face->designers.isEmpty());
        // A family of this machine counts as installed from the start, under its lower-case name.
        EXPECT_TRUE(made.lib->installed().contains(face->family.toLower()));
    }
    // Families whose names begin with a dot are kept out of the list.
    for (const FontLibrary::Face &face : faces)
        EXPECT_FALSE(face.family.startsWith(u'.')) << face.family.toStdString();
    // Starting asked the catalogue too: its request ends here, not in the next test's log.
    EXPECT_TRUE(test::until([&] { return !made.lib->loadingGoogle(); }));
}

// A family shipped by two foundries is listed by the font database under both, each with its
// foundry in brackets: it is one family, named as the family.
TEST(FontLibrary, aFamilyIsNamedWithoutTheFoundryTheFontDatabaseAdds)
{
    // Only a bracketed part at the very end, with a name before it, is cut off along with the
    // space between. "[UKWN]" alone stays, because cutting it would leave no name. "Ends in ]" has
    // no opening bracket, and "[Brackets] Only" doesn't end in one.
    const struct {
        const char *listed;
        const char *family;
    } cases[] = {
        {"D050000L [URW ]", "D050000L"},
        {"D050000L [urw]", "D050000L"},
        {"C059 [UKWN]", "C059"},
        {"DejaVu Sans", "DejaVu Sans"},
        {"Nimbus Sans [UKWN]", "Nimbus Sans"},
        {"[Brackets] Only", "[Brackets] Only"},
        {"[UKWN]", "[UKWN]"},
        {"Ends in ]", "Ends in ]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FontLibrary::familyName(QString::fromLatin1(c.listed)), QString::fromLatin1(c.family)) << c.listed;
}

// The first entry of a family fixes its place in the list, and later entries add only the styles
// it doesn't have yet. The category comes from the first entry that told its class, or from the
// first entry when none did. Arabic in a single copy is enough for the face.
TEST(FontLibrary, theEntriesOfOneFamilyMakeOneFaceOfTheKindItsOwnTableTells)
{
    // Builds one entry as the font database would list it. The flag says whether the category was
    // told by the font's own class or merely concluded, which decides between copies that
    // disagree.
    const auto entry = [](const char *family, const char *category, QStringList styles, bool told, bool arabic = false) {
        FontLibrary::Listed listed;
        listed.face = macFace(QString::fromLatin1(family), QString::fromLatin1(category), arabic);
        listed.face.styles = std::move(styles);
        listed.toldClass = told;
        return listed;
    };
    using Listed = QList<FontLibrary::Listed>;
    // In the second case, Roman, Bold and then Roman, Italic give Roman, Bold, Italic, as the
    // repeated Roman is skipped. In the fifth, both copies of A tell a class and the earlier one
    // wins with Display; A stays between B and C although its second copy comes last.
    const struct {
        const char *what;
        Listed listed;
        // family, category, styles joined by ",", arabic
        QList<std::tuple<QString, QString, QString, bool>> faces;
    } cases[] = {
        {"the Type 1 copy first, the OpenType copy tells the class",
         Listed{entry("D050000L [urw]", "Sans Serif", {"Regular"}, false),
                entry("D050000L [URW ]", "Display", {"Regular"}, true)},
         {{"D050000L", "Display", "Regular", false}}},
        {"the copy that tells first keeps its class",
         Listed{entry("C059 [UKWN]", "Serif", {"Roman", "Bold"}, true),
                entry("C059 [urw]", "Sans Serif", {"Roman", "Italic"}, false)},
         {{"C059", "Serif", "Roman,Bold,Italic", false}}},
        {"neither tells: the first's",
         Listed{entry("Old [a]", "Serif", {"Regular"}, false), entry("Old [b]", "Sans Serif", {"Bold"}, false)},
         {{"Old", "Serif", "Regular,Bold", false}}},
        {"Arabic from any copy",
         Listed{entry("Naskh [a]", "Sans Serif", {"Regular"}, true), entry("Naskh [b]", "Sans Serif", {"Regular"}, true, true)},
         {{"Naskh", "Sans Serif", "Regular", true}}},
        {"other families keep their order and names",
         Listed{entry("B", "Serif", {"Regular"}, true), entry("A [x]", "Display", {"Regular"}, true),
                entry("C", "Monospace", {"Regular"}, true), entry("A [y]", "Serif", {"Bold"}, true)},
         {{"B", "Serif", "Regular", false}, {"A", "Display", "Regular,Bold", false}, {"C", "Monospace", "Regular", false}}},
        {"none", Listed{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<FontLibrary::Face> faces = FontLibrary::gathered(c.listed);
        // The sizes must agree before the loop, because it uses the same index for both lists.
        ASSERT_EQ(faces.size(), c.faces.size());
        for (qsizetype i = 0; i < faces.size(); ++i) {
            const auto &[family, category, styles, arabic] = c.faces[i];
            EXPECT_EQ(faces[i].family, family);
            EXPECT_EQ(faces[i].category, category);
            EXPECT_EQ(faces[i].styles.join(u','), styles);
            EXPECT_EQ(faces[i].arabic, arabic);
            EXPECT_EQ(faces[i].source, QStringLiteral("mac"));
        }
    }
}

// Debian's URW fonts come as OpenType and as Type 1 files of two foundries: each family shows
// once, under its own name, and the dingbats are a display face.
TEST(FontLibrary, thisMachinesFamiliesShowOnceEachUnderTheirOwnNames)
{
    // The list is read directly, without a library object, so no catalogue request is made.
    // Keeping it in a local variable keeps the pointers from find() valid to the end.
    const QList<FontLibrary::Face> faces = FontLibrary::macFaces();
    QSet<QString> seen;
    for (const FontLibrary::Face &face : faces) {
        // Checked before the insert, so a second face of the same name is caught and named in the
        // failure.
        EXPECT_FALSE(seen.contains(face.family)) << face.family.toStdString();
        seen.insert(face.family);
        EXPECT_FALSE(face.family.endsWith(u']')) << face.family.toStdString();
    }
    const FontLibrary::Face *dingbats = find(faces, QStringLiteral("D050000L"));
    ASSERT_NE(dingbats, nullptr) << "fonts-urw-base35 is not installed";
    EXPECT_EQ(dingbats->category, QStringLiteral("Display"));
    const FontLibrary::Face *c059 = find(faces, QStringLiteral("C059"));
    ASSERT_NE(c059, nullptr);
    EXPECT_EQ(c059->category, QStringLiteral("Serif"));
    // The copies of this family share styles. A set drops repeats, so equal sizes mean that
    // merging left no style in twice.
    EXPECT_EQ(c059->styles.size(), QSet<QString>(c059->styles.begin(), c059->styles.end()).size());
}

// The rules apply in a fixed order. Fixed pitch beats everything, the serif shapes included.
// Classes 9, 10 and 12 then decide by themselves: "Serif Thing" in class 10 is still Handwriting.
// Next comes the name, in any letter case, where "sans" beats "serif" and "serif" beats class 8.
// Letter shapes count last, and only for classes such as 0 and 15; a plain name in class 8 stays
// Sans Serif even with serif shapes.
TEST(FontLibrary, kindFromPitchClassAndName)
{
    const struct {
        const char *family;
        bool fixed;
        int familyClass;
        bool serifShapes;
        const char *category;
    } cases[] = {
        {"Plain", true, 1, false, "Monospace"},      {"Plain", false, 9, false, "Display"},
        {"Plain", false, 12, false, "Display"},      {"Serif Thing", false, 10, false, "Handwriting"},
        {"Plain", false, 2, false, "Serif"},         {"Plain", false, 3, false, "Serif"},
        {"Plain", false, 4, false, "Serif"},         {"Plain", false, 6, false, "Sans Serif"},
        {"Plain", false, 0, false, "Sans Serif"},    {"Noto SERIF", false, 8, false, "Serif"},
        {"PT Sans Serif", false, 8, false, "Sans Serif"}, {"Plain", false, 15, false, "Sans Serif"},
        // A class that says nothing leaves it to the shapes, unless the name says sans.
        {"C059", false, 0, true, "Serif"},           {"Plain", false, 15, true, "Serif"},
        {"Plain Sans", false, 0, true, "Sans Serif"}, {"Plain", false, 8, true, "Sans Serif"},
        {"Plain", true, 0, true, "Monospace"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FontLibrary::category(QString::fromLatin1(c.family), c.fixed, c.familyClass, c.serifShapes),
                  QString::fromLatin1(c.category))
            << c.family << " " << c.familyClass << " " << c.serifShapes;
}

TEST(FontLibrary, serifShapesAreReadFromTheFacesOwnLetters)
{
    const struct {
        const char *family;
        bool serifs;
    } cases[] = {
        {"DejaVu Sans", false}, {"DejaVu Serif", true}, {"DejaVu Math TeX Gyre", true}, {"C059", true}, {"Nimbus Sans", false},
    };
    for (const auto &c : cases) {
        // Qt quietly takes another family when the wanted one is missing, so the name it really
        // chose is checked before any letter is measured.
        QFont font(QString::fromLatin1(c.family));
        // A size in pixels, not points, so the letters have the same size whatever the screen's
        // resolution.
        font.setPixelSize(48);
        // fontconfig may add the foundry: "C059 [UKWN]".
        ASSERT_TRUE(QFontInfo(font).family().startsWith(QString::fromLatin1(c.family))) << c.family << " is not installed";
        // The raw font gives the outlines of the very face that was matched, so the answer comes
        // from its letters and not from its name.
        EXPECT_EQ(FontLibrary::serifShapes(QRawFont::fromFont(font)), c.serifs) << c.family;
    }
}

// The faces are chosen to be easily mixed up: "Open Sans" against "Sans Open", and Hosny as a
// family name on one face and as a designer on another. Amiri comes after Open Sans, so a result
// sorted by name would be noticed.
QList<FontLibrary::Face> filterFaces()
{
    // The catalogue faces are built beforehand because their designers have to be set separately.
    FontLibrary::Face amiri = googleFace(QStringLiteral("Amiri"), {QStringLiteral("400")}, true, QStringLiteral("Serif"));
    amiri.designers = QStringLiteral("Khaled Hosny, Sebastian Kosch");
    FontLibrary::Face openSans = googleFace(QStringLiteral("Open Sans"), {QStringLiteral("400")});
    openSans.designers = QStringLiteral("Steve Matteson");
    return {macFace(QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif"), true),
            macFace(QStringLiteral("DejaVu Serif"), QStringLiteral("Serif")),
            macFace(QStringLiteral("Sans Open"), QStringLiteral("Sans Serif")),
            macFace(QStringLiteral("Hosny Mono"), QStringLiteral("Monospace")),
            openSans,
            amiri};
}

TEST(FontLibrary, showsTheFacesOfTheSourceKindAndWordsInListOrder)
{
    Library made;
    // Setting the list directly replaces start(), so neither the fonts of this machine nor the
    // catalogue can change the results.
    made.lib->setFaces(filterFaces());
    // A face has to pass source, category and words together, and an empty filter lets everything
    // through. The source must match exactly, so "Google" finds nothing. "Arabic" is tested
    // against the coverage and not the category, which is how DejaVu Sans and Amiri both appear.
    // Words are one phrase, sought in family and designers in any letter case: "sans open" doesn't
    // find "Open Sans". Spaces and tabs around it are trimmed, a line break is not.
    const struct {
        const char *source;
        const char *category;
        const char *words;
        QStringList families;
    } cases[] = {
        {"", "", "", {"DejaVu Sans", "DejaVu Serif", "Sans Open", "Hosny Mono", "Open Sans", "Amiri"}},
        {"", "", " \t ", {"DejaVu Sans", "DejaVu Serif", "Sans Open", "Hosny Mono", "Open Sans", "Amiri"}},
        {"mac", "", "", {"DejaVu Sans", "DejaVu Serif", "Sans Open", "Hosny Mono"}},
        {"google", "", "", {"Open Sans", "Amiri"}},
        {"Google", "", "", {}},
        {"elsewhere", "", "", {}},
        {"", "Serif", "", {"DejaVu Serif", "Amiri"}},
        {"", "Arabic", "", {"DejaVu Sans", "Amiri"}},
        {"mac", "Arabic", "", {"DejaVu Sans"}},
        {"", "Monospace", "", {"Hosny Mono"}},
        {"google", "Monospace", "", {}},
        {"", "", "OPEN sans", {"Open Sans"}},
        {"", "", "  open sans\t", {"Open Sans"}},
        {"", "", "sans open", {"Sans Open"}},
        {"", "", "open sans\n", {}},
        {"", "", "hosny", {"Hosny Mono", "Amiri"}},
        {"mac", "", "matteson", {}},
        {"", "", "steve", {"Open Sans"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + "|" + c.category + "|" + c.words);
        // Both filters are set again in each round, since the library is shared by all cases and
        // would otherwise keep those of the case before.
        made.lib->setSource(QString::fromUtf8(c.source));
        made.lib->setCategory(QString::fromUtf8(c.category));
        QStringList families;
        for (const FontLibrary::Face &face : made.lib->shown(QString::fromUtf8(c.words)))
            families << face.family;
        EXPECT_EQ(families, c.families);
    }
}

TEST(FontLibrary, drawsThisMachinesAndInstalledFacesByFamilyOthersOnceReady)
{
    Library made;
    made.lib->setFaces(filterFaces());
    // This face isn't in the list that was set, so its source alone decides that it can be drawn
    // by its family name.
    EXPECT_EQ(made.lib->drawName(macFace(QStringLiteral("Anything"))), QStringLiteral("Anything"));
    // A catalogue face that is neither installed nor prepared has no draw name yet, which tells
    // the caller that the font can't be used so far.
    EXPECT_EQ(made.lib->drawName(googleFace(QStringLiteral("Open Sans"), {})), std::nullopt);
}

TEST(FontLibrary, keepsThePreviewTextAndSizeInTheSettings)
{
    // Settings outlive the test's objects, so both values are put into a known state first: no
    // sample at all, and a size that is not a number.
    Settings::remove(QStringLiteral("fontSample"));
    Settings::setValue(QStringLiteral("fontSize"), QStringLiteral("large"));
    {
        // The inner scope destroys the first library before the second is made, so what the second
        // one reads can only come from the settings.
        Library made;
        EXPECT_EQ(made.lib->sample(), QString());
        // "large" can't be read as a number, so the default of 34 is used.
        EXPECT_EQ(made.lib->size(), 34.0);
        QSignalSpy sizes(made.lib.get(), &FontLibrary::sizeChanged);
        made.lib->setSample(QStringLiteral("Hamburgefonts\n"));
        made.lib->setSize(57.99);
        // Setting the sample must not announce a size change: two setters are called, one signal
        // is counted.
        EXPECT_EQ(sizes.count(), 1);
    }
    EXPECT_EQ(Settings::value(QStringLiteral("fontSize")).toDouble(), 57.99);
    Library again;
    // The sample comes back unchanged, with its line break at the end.
    EXPECT_EQ(again.lib->sample(), QStringLiteral("Hamburgefonts\n"));
    EXPECT_EQ(again.lib->size(), 57.99);
    // A new library begins without a filter, so the whole list is shown.
    EXPECT_EQ(again.lib->source(), QString());
    EXPECT_EQ(again.lib->category(), QString());
}

TEST(FontLibrary, startsOnceAndLeavesTheListAsTheCatalogueLeftIt)
{
    Library made;
    made.lib->start();
    ASSERT_TRUE(test::until([&] { return !made.lib->loadingGoogle(); }));
    // A copy, not a reference, so that the list before the second start() can be compared with the
    // one after it.
    const QList<FontLibrary::Face> after = made.lib->faces();
    // Shows that the catalogue's faces really arrived. Without them the comparison below would not
    // cover the case where a second start() drops them.
    ASSERT_NE(find(after, QStringLiteral("Open Sans")), nullptr);
    // The spy is made only after loading has ended, so the changes of the first start() are not
    // counted.
    QSignalSpy faces(made.lib.get(), &FontLibrary::facesChanged);
    made.lib->start();
    EXPECT_EQ(made.lib->faces(), after);
    EXPECT_EQ(faces.count(), 0);
    // Counts both calls together: the second start() asked for nothing.
    EXPECT_EQ(test::requestsTo(QStringLiteral("fonts.google.com")).size(), 1);
}

TEST(FontLibrary, downloadSendsOneEscapedGetAndTellsTheStatus)
{
    test::FixtureWeb &web = test::FixtureWeb::shared();
    // The handler is registered under the escaped path, "|" as %7C and the space as %20, so the
    // plain address used below gets its answer only if download() escapes it.
    web.handle(QStringLiteral("fonts.gstatic.com"), QStringLiteral("/s/a%7Cb%20c.ttf"),
               [](const test::FixtureWeb::Request &) { return test::reply(200, "bytes", "font/ttf"); });
    // The second argument is the largest size accepted, in bytes. The answer has five, so it
    // passes with 100 and is refused with 3 at the end of this test.
    EXPECT_EQ(test::await(FontLibrary::download(QStringLiteral("https://fonts.gstatic.com/s/a|b c.ttf"), 100)), QByteArray("bytes"));
    const QList<test::FixtureWeb::Request> sent = web.requests();
    // The log is read before the failing downloads below, so it holds this one request only.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().method, QByteArray("GET"));
    EXPECT_EQ(sent.first().headers.value("accept"), QByteArray("image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8"));
    EXPECT_FALSE(sent.first().headers.contains("referer"));

    // Written out as try and catch because the status and the text of the failure are checked too,
    // not only that something was thrown.
    try {
        test::await(FontLibrary::download(QStringLiteral("https://fonts.gstatic.com/s/missing.ttf"), 100));
        // Reached only when nothing was thrown; without this line, a 404 taken as a file would
        // pass unnoticed.
        ADD_FAILURE() << "a 404 was taken";
    } catch (const Net::Failure &failure) {
        EXPECT_EQ(failure.status(), 404);
        EXPECT_EQ(failure.description(), QStringLiteral("the site answered 404"));
    }
    // An address that is not a web address ends in an error too, even though its host is one the
    // catalogue uses.
    EXPECT_THROW(test::await(FontLibrary::download(QStringLiteral("ftp://fonts.gstatic.com/x.ttf"), 100)), Net::Error);
    // More than the bound is not read on.
    EXPECT_THROW(test::await(FontLibrary::download(QStringLiteral("https://fonts.gstatic.com/s/a|b c.ttf"), 3)), Net::Error);
}

} // namespace
