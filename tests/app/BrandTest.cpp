#include "views/look/Brand.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An OpenType face of the system's, to copy under other names.
QString systemOpenType()
{
    QDirIterator it(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.otf")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace

TEST(Brand, TheFiveColoursAreTheBrandsOwn)
{
    const struct {
        const char *name;
        QColor colour;
        QColor expected;
    } cases[] = {
        {"red", Brand::red(), QColor(255, 59, 71)},     {"ink", Brand::ink(), QColor(17, 18, 22)},
        {"surface", Brand::surface(), QColor(28, 30, 36)}, {"raised", Brand::raised(), QColor(36, 38, 45)},
        {"line", Brand::line(), QColor(46, 49, 57)},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(each.colour, each.expected) << each.name;
        EXPECT_EQ(each.colour.alphaF(), 1.0) << each.name;
    }
    // The dark look is made of them.
    EXPECT_EQ(Brand::Look::ink(), Brand::ink());
    EXPECT_EQ(Brand::Look::line(), Brand::line());
}

TEST(Brand, OnlyOpenTypeFilesOfTheFontsFolderAreRegisteredWhateverTheirCapitals)
{
    const QString face = systemOpenType();
    if (face.isEmpty())
        GTEST_SKIP() << "no OpenType face on this system";
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(face, folder.filePath("Shouting.OTF")));
    // The same face under a TrueType name: the extension decides, not the contents.
    ASSERT_TRUE(QFile::copy(face, folder.filePath("Plain.ttf")));
    QFile notes(folder.filePath("README.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("faces");
    notes.close();

    EXPECT_EQ(Brand::registerFonts(folder.path()), 1);
    // No folder: the system's fonts stay, and nothing is said.
    EXPECT_EQ(Brand::registerFonts(folder.filePath("missing")), 0);
}

TEST(Brand, TheFontsFolderLiesWithTheProgram)
{
    const QStringList folders = Brand::fontFolders();
    ASSERT_GE(folders.size(), 2);
    EXPECT_TRUE(folders[0].endsWith("/share/mirvo-media/fonts"));
    EXPECT_TRUE(folders[1].endsWith("/fonts"));
    // Run from a build folder, the faces the install step fetched into the source tree are found.
    EXPECT_TRUE(folders.contains(QDir::cleanPath(QStringLiteral(MVI_SOURCE_DIR "/third_party/fonts")))) << folders.join(' ').toStdString();
}

// The faces ship with the program, and the names the views ask for find them: the family at
// each weight the views use, and the semibold face by its own name.
TEST(Brand, TheViewsNamesOfTheFaceFindTheShippedFaces)
{
    Brand::registerFonts();
    QFont semiBoldByName(QString::fromLatin1(Brand::kSemiBoldFace));
    semiBoldByName.setPixelSize(13);
    QFont byName(QString::fromLatin1(Brand::kFontFamily));
    byName.setPixelSize(13);
    const struct {
        const char *name;
        QFont font;
        const char *style;
    } cases[] = {
        {"the family", Brand::font(13), "Regular"},
        {"the family, medium", Brand::font(13, QFont::Medium), "Medium"},
        {"the family, semibold", Brand::font(13, QFont::DemiBold), "SemiBold"},
        {"the family, bold", Brand::font(13, QFont::Bold), "Bold"},
        {"the family by its name alone", byName, "Regular"},
        {"the semibold face by its name", semiBoldByName, "SemiBold"},
    };
    for (const auto &each : cases) {
        const QFontInfo found(each.font);
        EXPECT_TRUE(found.family().startsWith(QString::fromLatin1(Brand::kShippedFamily))) << each.name << ": " << found.family().toStdString();
        EXPECT_EQ(found.styleName(), each.style) << each.name;
    }
}

// An install puts the faces where the installed program looks for them, their licence beside them.
TEST(Brand, TheFacesAreInstalledWithTheirLicence)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(MVI_CMAKE), {QStringLiteral("--install"), QStringLiteral(MVI_BUILD_DIR), QStringLiteral("--prefix"),
                                             prefix.path(), QStringLiteral("--component"), QStringLiteral("fonts")});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << QString::fromUtf8(install.readAll()).toStdString();

    const QDir fonts(QDir(prefix.path()).filePath("share/mirvo-media/fonts"));
    for (const char *face : {"Montserrat-Regular.otf", "Montserrat-Medium.otf", "Montserrat-SemiBold.otf", "Montserrat-Bold.otf"}) {
        const QString path = fonts.filePath(QString::fromLatin1(face));
        const int id = QFontDatabase::addApplicationFont(path);
        EXPECT_GE(id, 0) << face;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id).value(0), Brand::kShippedFamily) << face;
    }
    QFile licence(fonts.filePath("OFL.txt"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("SIL OPEN FONT LICENSE Version 1.1"));
}
