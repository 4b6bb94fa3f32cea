// Each folder of src/ uses only its own layer and the layers before it, so the folders tell a
// newcomer what may use what:
//   platform → runtime → engines → local, clip, saved, fetch, fonts, video → model → views
//   → app → diagnostics
// A call that must go the other way is a signal or a callback that the upper layer connects.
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

// Every include under `src` that breaks the order, as "path:line: what is wrong", with paths
// relative to `src`'s parent; also every source file in a folder that has no place in it.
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
        const QString folder = QDir(src).relativeFilePath(path).section(u'/', 0, 0);
        const auto own = layers().constFind(folder);
        if (own == layers().constEnd() || !path.mid(src.size() + 1).contains(u'/')) {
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

TEST(Layers, EveryFolderOfTheSourcesUsesOnlyTheLayersBeforeIt)
{
    const QStringList found = breaches(QStringLiteral(MVI_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
