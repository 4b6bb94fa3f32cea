#include "views/look/Brand.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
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
    ASSERT_EQ(folders.size(), 2);
    EXPECT_TRUE(folders[0].endsWith("/share/mirvo-media/fonts"));
    EXPECT_TRUE(folders[1].endsWith("/fonts"));
}
