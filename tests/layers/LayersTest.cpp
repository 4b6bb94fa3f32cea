// Each folder of src/ uses only its own layer and the layers before it, so the folders tell a
// newcomer what may use what:
//   platform → runtime → engines → local, clip, saved, fetch, fonts, video → model → views
//   → app → diagnostics
// A call that must go the other way is a signal or a callback that the upper layer connects.
// Inside views, a folder holds each surface the windows are made of, with the look they share
// below them and the main window, which puts them together, above them:
//   views/look → grid, viewers, reels, bars, start, folders, fonts, engines, signin → views/window
// A surface uses no other: one that must open another goes through a signal or a link of the
// look, as the views open the browser. The few crossings that stay are listed with their reasons.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QHash<QString, int> &layers()
{
    static const QHash<QString, int> kLayers{
        {QStringLiteral("platform"), 0}, {QStringLiteral("runtime"), 1}, {QStringLiteral("engines"), 2},
        {QStringLiteral("local"), 3},    {QStringLiteral("clip"), 3},    {QStringLiteral("saved"), 3},
        {QStringLiteral("fetch"), 3},    {QStringLiteral("fonts"), 3},   {QStringLiteral("video"), 3},
        {QStringLiteral("model"), 4},    {QStringLiteral("views"), 5},   {QStringLiteral("app"), 6},
        {QStringLiteral("diagnostics"), 7},
    };
    return kLayers;
}

// The folders of views: the look below every surface, the main window's folder above them.
enum class ViewLevel { look, surface, window };

const QHash<QString, ViewLevel> &viewFolders()
{
    static const QHash<QString, ViewLevel> kFolders{
        {QStringLiteral("look"), ViewLevel::look},         {QStringLiteral("grid"), ViewLevel::surface},
        {QStringLiteral("viewers"), ViewLevel::surface},   {QStringLiteral("reels"), ViewLevel::surface},
        {QStringLiteral("bars"), ViewLevel::surface},      {QStringLiteral("start"), ViewLevel::surface},
        {QStringLiteral("folders"), ViewLevel::surface},   {QStringLiteral("fonts"), ViewLevel::surface},
        {QStringLiteral("engines"), ViewLevel::surface},   {QStringLiteral("signin"), ViewLevel::surface},
        {QStringLiteral("window"), ViewLevel::window},
    };
    return kFolders;
}

// The includes from one surface into another that stay, relative to src.
struct Crossing
{
    const char *file;
    const char *include;
};
const Crossing kCrossings[] = {
    // The reel page plays its video through the application's one inline player, which belongs
    // to the grid: its buttons are the tiles' own, drawn by ResultTile.
    {"views/reels/ReelPage.cpp", "views/grid/InlinePlayer.h"},
    // The fonts page lays its cards out by the results grid's rule for columns.
    {"views/fonts/FontGrid.cpp", "views/grid/GridLayout.h"},
    // The sign-in window and the engine pages window are one window each for the process, and
    // they show themselves: the sign-in buttons of the top bar and the start page and the items
    // of the needs-you menu call them directly, so they work in any window that holds them,
    // without the main window connecting a link first.
    {"views/bars/NeedsYouButton.cpp", "views/signin/EnginePages.h"},
    {"views/bars/NeedsYouButton.cpp", "views/signin/SignInWindow.h"},
    {"views/bars/TopBar.cpp", "views/signin/SignInWindow.h"},
    {"views/start/StartPage.cpp", "views/signin/SignInWindow.h"},
};

bool kept(const QString &file, const QString &include)
{
    for (const Crossing &each : kCrossings) {
        if (file == QLatin1String(each.file) && include == QLatin1String(each.include))
            return true;
    }
    return false;
}

// What is wrong with `file` of views including `target` of views (both relative to src), or
// nothing.
QString viewsBreach(const QString &file, const QString &target)
{
    const QString from = file.section(u'/', 1, 1);
    const QString to = target.section(u'/', 1, 1);
    const auto level = viewFolders().constFind(to);
    if (target.count(u'/') < 2 || level == viewFolders().constEnd())
        return QStringLiteral("which is in no folder of views");
    const ViewLevel own = viewFolders().value(from);
    if (from == to || *level == ViewLevel::look || own == ViewLevel::window || kept(file, target))
        return {};
    if (*level == ViewLevel::window)
        return QStringLiteral("from the main window above it");
    return own == ViewLevel::look ? QStringLiteral("from a surface above it") : QStringLiteral("from another surface");
}

// Every include under `src` that breaks the order, as "path:line: what is wrong", with paths
// relative to `src`'s parent; also every source file in a folder that has no place in it. Inside
// views the order of its folders counts too.
QStringList breaches(const QString &src)
{
    static const QRegularExpression kInclude(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    static const QRegularExpression kSource(QStringLiteral(R"(\.(h|hpp|cpp|cc)$)"));
    const QDir top(src + QStringLiteral("/.."));
    QStringList found;
    QDirIterator files(src, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext())
        paths << files.next();
    paths.sort();
    for (const QString &path : std::as_const(paths)) {
        if (!kSource.match(path).hasMatch())
            continue;
        const QString shown = top.relativeFilePath(path);
        const QString relative = QDir(src).relativeFilePath(path);
        const QString folder = relative.section(u'/', 0, 0);
        const bool inViews = folder == QLatin1String("views");
        const auto own = layers().constFind(folder);
        if (own == layers().constEnd() || !relative.contains(u'/')
            || (inViews && (relative.count(u'/') < 2 || !viewFolders().contains(relative.section(u'/', 1, 1))))) {
            found << shown + QStringLiteral(": not in a folder of the layer order");
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << shown + QStringLiteral(": unreadable");
            continue;
        }
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const QRegularExpressionMatch include = kInclude.match(QString::fromUtf8(file.readLine()));
            if (!include.hasMatch())
                continue;
            const QString target = include.captured(1);
            const auto layer = layers().constFind(target.section(u'/', 0, 0));
            // Same-folder names ("Cancel.moc") and system headers name no layer.
            if (!target.contains(u'/') || layer == layers().constEnd())
                continue;
            if (*layer > *own) {
                found << QStringLiteral("%1:%2: %3 includes \"%4\" from a layer above it")
                             .arg(shown)
                             .arg(line)
                             .arg(folder, target);
            } else if (inViews && *layer == *own) {
                const QString wrong = viewsBreach(relative, target);
                if (!wrong.isEmpty()) {
                    found << QStringLiteral("%1:%2: views/%3 includes \"%4\" %5")
                                 .arg(shown)
                                 .arg(line)
                                 .arg(relative.section(u'/', 1, 1), target, wrong);
                }
            }
        }
    }
    return found;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(Layers, AnIncludeFromALayerAboveIsNamedWithItsFileAndLine)
{
    QTemporaryDir tree;
    const QString src = tree.path() + QStringLiteral("/src");
    write(src + "/platform/Page.h", "#pragma once\n#include <QString>\n");
    write(src + "/runtime/Hit.cpp", "#include \"runtime/Hit.h\"\n\n#include \"platform/Page.h\"\n"
                                    "#include \"engines/Engines.h\"\n  #  include \"views/Brand.h\"\n");
    // The subsystems' cores share a level and may use each other; a moc file names no folder.
    write(src + "/fetch/Actions.cpp", "#include \"saved/Bookmarks.h\"\n#include \"local/LocalHit.h\"\n"
                                      "#include \"Actions.moc\"\n#include \"model/SearchModel.h\"\n");
    write(src + "/diagnostics/main.cpp", "#include \"app/AppDelegate.h\"\n#include \"platform/Page.h\"\n");
    write(src + "/platform/widgets/Host.cpp", "#include \"platform/Page.h\"\n#include \"app/Brand.h\"\n");
    write(src + "/main.cpp", "int main() {}\n");
    write(src + "/tools/Tool.cpp", "\n");

    EXPECT_EQ(breaches(src), (QStringList{
                                 "src/fetch/Actions.cpp:4: fetch includes \"model/SearchModel.h\" from a layer above it",
                                 "src/main.cpp: not in a folder of the layer order",
                                 "src/platform/widgets/Host.cpp:2: platform includes \"app/Brand.h\" from a layer above it",
                                 "src/runtime/Hit.cpp:4: runtime includes \"engines/Engines.h\" from a layer above it",
                                 "src/runtime/Hit.cpp:5: runtime includes \"views/Brand.h\" from a layer above it",
                                 "src/tools/Tool.cpp: not in a folder of the layer order",
                             }));
}

TEST(Layers, TheSurfacesOfTheViewsMeetOnlyInTheLookBelowThemAndTheMainWindowAboveThem)
{
    QTemporaryDir tree;
    const QString src = tree.path() + QStringLiteral("/src");
    // The look uses only itself and the layers before views.
    write(src + "/views/look/Brand.cpp", "#include \"views/look/Brand.h\"\n#include \"model/SearchModel.h\"\n"
                                         "#include \"views/grid/ResultTile.h\"\n#include \"views/window/MainWindow.h\"\n");
    // A surface uses its own folder and the look; the main window uses every folder.
    write(src + "/views/grid/ResultsGrid.cpp", "#include \"views/grid/ResultTile.h\"\n#include \"views/look/Brand.h\"\n"
                                               "#include \"views/viewers/PictureViewer.h\"\n#include \"views/window/MainWindow.h\"\n");
    write(src + "/views/window/MainWindow.cpp", "#include \"views/grid/ResultsGrid.h\"\n#include \"views/bars/TopBar.h\"\n"
                                                "#include \"views/look/Slot.h\"\n");
    // A listed crossing passes; an include that names no folder of views is named.
    write(src + "/views/bars/TopBar.cpp", "#include \"views/signin/SignInWindow.h\"\n#include \"views/Slot.h\"\n"
                                          "#include \"views/tools/Tool.h\"\n#include \"views/start/StartPage.h\"\n");
    // The layers above views use any of its folders.
    write(src + "/app/AppDelegate.cpp", "#include \"views/grid/ResultsGrid.h\"\n#include \"views/look/Brand.h\"\n");
    write(src + "/views/Loose.cpp", "\n");
    write(src + "/views/tools/Tool.h", "#pragma once\n");

    EXPECT_EQ(breaches(src), (QStringList{
                                 "src/views/Loose.cpp: not in a folder of the layer order",
                                 "src/views/bars/TopBar.cpp:2: views/bars includes \"views/Slot.h\" which is in no folder of views",
                                 "src/views/bars/TopBar.cpp:3: views/bars includes \"views/tools/Tool.h\" which is in no folder of views",
                                 "src/views/bars/TopBar.cpp:4: views/bars includes \"views/start/StartPage.h\" from another surface",
                                 "src/views/grid/ResultsGrid.cpp:3: views/grid includes \"views/viewers/PictureViewer.h\" from another surface",
                                 "src/views/grid/ResultsGrid.cpp:4: views/grid includes \"views/window/MainWindow.h\" from the main window above it",
                                 "src/views/look/Brand.cpp:3: views/look includes \"views/grid/ResultTile.h\" from a surface above it",
                                 "src/views/look/Brand.cpp:4: views/look includes \"views/window/MainWindow.h\" from the main window above it",
                                 "src/views/tools/Tool.h: not in a folder of the layer order",
                             }));
}

TEST(Layers, EveryListedCrossingBetweenSurfacesStillHappens)
{
    const QString src = QStringLiteral(MVI_SOURCE_DIR "/src/");
    for (const Crossing &each : kCrossings) {
        QFile file(src + QLatin1String(each.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << each.file;
        EXPECT_TRUE(file.readAll().contains(QByteArray("#include \"") + each.include + '"'))
            << each.file << " no longer includes " << each.include << ": take it off the list";
    }
}

TEST(Layers, EveryFolderOfTheSourcesUsesOnlyTheLayersBeforeIt)
{
    const QStringList found = breaches(QStringLiteral(MVI_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
