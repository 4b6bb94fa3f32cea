#include "local/FfmpegLibrary.h"

#include "local/GeneratedPictures.h"
#include "local/LocalAnalyzer.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Loads FFmpeg from other names for the test's length, then goes back to the real ones.
struct FfmpegNamesInUse {
    explicit FfmpegNamesInUse(const FfmpegLibrary::Names &names) { LibraryInUse<FfmpegLibrary>::useNamesForTests(names); }
    ~FfmpegNamesInUse() { LibraryInUse<FfmpegLibrary>::useNamesForTests(std::nullopt); }
};
} // namespace

TEST(FfmpegLibrary, TheHeadersLibrariesLoad)
{
    EXPECT_TRUE(FfmpegLibrary::get().isLoaded());
}

TEST(FfmpegLibrary, AVideoReadsAsUnreadableWhenALibraryOrAFunctionIsMissing)
{
    if (test::ffmpeg().isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::makeVideo(path, 2));
    const QUrl file = QUrl::fromLocalFile(path);
    const FfmpegLibrary::Names real = FfmpegLibrary::defaultNames();

    struct Case {
        const char *what;
        FfmpegLibrary::Names names;
    };
    const Case cases[] = {
        {"none installed", {"libavformat.so.0", "libavcodec.so.0", "libavutil.so.0", "libswscale.so.0"}},
        {"no scaler", {real.format, real.codec, real.util, "libswscale-missing.so"}},
        // Libraries that open but hold none of the functions asked of them.
        {"the wrong libraries", {real.util, real.util, real.scale, real.format}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FfmpegNamesInUse missing(c.names);
        EXPECT_FALSE(FfmpegLibrary::get().isLoaded());
        EXPECT_FALSE(LocalAnalyzer::videoFrame(file, 512));
    }
    // The same file reads once the libraries are there: it was their absence that failed.
    const auto frame = LocalAnalyzer::videoFrame(file, 512);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(160, 120));
    EXPECT_NEAR(frame->dur, 2, 0.11);
}
