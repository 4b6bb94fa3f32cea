/*
 * Checks how LocalHit::raw() turns a path and its measures into a RawHit. Tables of cases fix the
 * file URL, the title and site cut from the path, the kind and the rounded duration. The tests
 * create none of the files they name.
 */
#include "local/LocalHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LocalHitTest, AFileBecomesAResultAddressedByItsFileUrl)
{
    struct Case {
        QString path;
        QString full;
        QString title;
        QString site;
        QString format;
    };
    // The site is made of the last two folder names, or fewer near the root: "Users" for
    // /Users/a.webp and nothing for /a.gif. In the URL, #, ? and % must be escaped, or # would
    // start a fragment and ? a query. The format is a type name, so jpg becomes jpeg.
    const Case cases[] = {
        {QStringLiteral("/Users/ann/Pictures/a.jpg"), QStringLiteral("file:///Users/ann/Pictures/a.jpg"), QStringLiteral("a.jpg"),
         QStringLiteral("ann/Pictures"), QStringLiteral("jpeg")},
        {QStringLiteral("/Users/ann/Pictures/Été #2/50% off?.png"),
         QStringLiteral("file:///Users/ann/Pictures/%C3%89t%C3%A9%20%232/50%25%20off%3F.png"), QStringLiteral("50% off?.png"),
         QStringLiteral("Pictures/Été #2"), QStringLiteral("png")},
        {QStringLiteral("/Users/a.webp"), QStringLiteral("file:///Users/a.webp"), QStringLiteral("a.webp"), QStringLiteral("Users"),
         QStringLiteral("webp")},
        {QStringLiteral("/a.gif"), QStringLiteral("file:///a.gif"), QStringLiteral("a.gif"), QString(), QStringLiteral("gif")},
    };
    for (const Case &c : cases) {
        // The values after the path are width, height, bytes and time; the rank is not part of the
        // file but raw()'s argument.
        const RawHit hit = LocalHit{c.path, 10, 20, 30, 40.5}.raw(7);
        EXPECT_EQ(hit.full, c.full) << c.path.toStdString();
        EXPECT_EQ(hit.thumb, c.full);
        EXPECT_EQ(hit.title, c.title);
        EXPECT_EQ(hit.site, c.site);
        EXPECT_EQ(hit.format, c.format);
        EXPECT_EQ(hit.rank, 7);
        EXPECT_EQ(hit.width, 10);
        EXPECT_EQ(hit.height, 20);
        EXPECT_EQ(hit.bytes, 30);
        EXPECT_DOUBLE_EQ(hit.when, 40.5);
    }
}

TEST(LocalHitTest, VideosAreKnownByTheirFlagOrTheirExtension)
{
    struct Case {
        QString path;
        bool flag;
        HitKind kind;
    };
    // Either sign is enough: a.webm is a video by its flag, clip.MOV by its extension in any case.
    // The extension needs a dot in the file name itself, so neither a file called mov nor a folder
    // called m.mov counts.
    const Case cases[] = {
        {QStringLiteral("/Users/ann/Movies/clip.MOV"), false, HitKind::video},
        {QStringLiteral("/m/a.mp4"), false, HitKind::video},
        {QStringLiteral("/m/a.webm"), true, HitKind::video},
        {QStringLiteral("/m/a.jpg"), false, HitKind::web},
        {QStringLiteral("/m/mov"), false, HitKind::web},
        {QStringLiteral("/m.mov/a"), false, HitKind::web},
    };
    for (const Case &c : cases) {
        LocalHit file{c.path};
        file.video = c.flag;
        EXPECT_EQ(file.raw(0).kind, c.kind) << c.path.toStdString();
    }
    // A companion answer: no size, no time, only the picture's measures.
    const RawHit answer = LocalHit{QStringLiteral("/Users/ann/Movies/clip.MOV"), 1920, 1080}.raw(1);
    EXPECT_EQ(answer.title, QStringLiteral("clip.MOV"));
    EXPECT_EQ(answer.site, QStringLiteral("ann/Movies"));
    EXPECT_EQ(answer.bytes, 0);
    EXPECT_EQ(answer.when, 0);
}

TEST(LocalHitTest, DurationsRoundToWholeSecondsHalvesAwayFromZero)
{
    struct Case {
        double stored;
        qint64 seconds;
    };
    // Values that no qint64 can hold, NaN, infinity and 1e300, become 0. Converting them directly
    // would be undefined behaviour in C++, so they have to be caught before the cast.
    const Case cases[] = {
        {2.5, 3},
        {2.4, 2},
        {0.5, 1},
        {-2.5, -3},
        {0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {1e300, 0},
    };
    for (const Case &c : cases) {
        LocalHit file{QStringLiteral("/m/a.mp4")};
        file.dur = c.stored;
        EXPECT_EQ(file.raw(0).duration, c.seconds) << c.stored;
    }
}

} // namespace
