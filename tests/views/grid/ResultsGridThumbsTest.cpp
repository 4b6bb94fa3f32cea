#include "views/grid/ResultsGrid.h"

#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/TileUI.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

// The thumbnails of this computer's pictures are made once: a change of view that shows them
// again takes them from the loader's memory instead of reading and decoding their files.
TEST(ResultsGridThumbs, PicturesOfThisComputerShownAgainReadNoFile)
{
    test::useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> { return std::nullopt; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("Pictures");
    ASSERT_TRUE(QDir().mkpath(root));
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = root + QStringLiteral("/shot-%1.jpg").arg(i);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::jpeg(test::scenery(640, 480, i)));
        paths << path;
    }
    LocalLibrary &library = LocalLibrary::shared();
    library.setFolders({root});
    library.setReadText(false);
    QSignalSpy ended(&library, &LocalLibrary::chainEnded);
    library.update();
    ASSERT_TRUE(ended.wait(60000));

    SearchModel &model = SearchModel::shared();
    model.setModeQuietly(QStringLiteral("local"));
    model.browseLocal();
    ASSERT_TRUE(test::eventually([&] { return !model.busy(); }, 60000));
    ResultsGrid grid(model);
    grid.resize(1000, 700);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    const QString folder = QUrl::fromLocalFile(root).toString();
    // Every picture of the folder has its tile with a picture in it.
    const auto allShown = [&] {
        int shown = 0;
        for (const Hit *hit : model.flat()) {
            if (!hit->full.startsWith(folder))
                continue;
            const TileUI *tile = grid.tile(hit->id());
            if (!tile || tile->loading() || tile->image().isNull())
                return false;
            ++shown;
        }
        return shown == int(paths.size());
    };
    ASSERT_TRUE(test::eventually(allShown, 60000));

    // The files go; only what the loader kept can show them now.
    for (const QString &path : paths)
        ASSERT_TRUE(QFile::remove(path));
    // Another view and back: this computer's pictures are listed again, as new results.
    model.setMode(QStringLiteral("photos"));
    model.setMode(QStringLiteral("local"));
    ASSERT_TRUE(test::eventually([&] { return !model.busy(); }, 60000));
    EXPECT_TRUE(test::eventually(allShown, 20000));
    for (const Hit *hit : model.flat()) {
        if (const TileUI *tile = grid.tile(hit->id()); tile && hit->full.startsWith(folder))
            EXPECT_FALSE(tile->failed()) << hit->full.toStdString();
    }

    model.setModeQuietly(QStringLiteral("photos"));
    library.setFolders({});
    EXPECT_TRUE(test::eventually([&] { return !library.running(); }, 60000));
}
