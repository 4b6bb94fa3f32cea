/*
 * Checks the duplicate finder stage by stage, then as a whole. candidates() pairs pictures by
 * their 64-bit difference hashes, same() confirms or refuses a pair by aspect, gradient hash and
 * feature print, and groups() joins the confirmed pairs, using better() to put the best copy
 * first; title() then words a group for display. Most tests use made-up items that differ in just
 * the field under test. The last one encodes generated scenes in several sizes and formats and
 * runs the real hashes and prints through the same path.
 */
#include "local/Duplicates.h"

#include "local/FeaturePrint.h"
#include "local/GeneratedPictures.h"
#include "local/LocalAnalyzer.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {
using Item = Duplicates::Item;
using Pair = Duplicates::Pair;
using Group = Duplicates::Group;

// The two hashes stand on either side of the low-detail rule, under which a hash with very few or
// very many bits set pairs only with nearly equal ones.
constexpr quint64 kOrdinary = 0x0000'0000'FFFF'FFFFull; // 32 bits set
constexpr quint64 kFlat = 0x3Full;                       // 6 bits set: low detail

// A gradient hash `bits` bits away from the all-zero one.
QByteArray fineAway(int bits)
{
    // The hash is 64 bytes, 512 bits, filled from the lowest bit of the first byte: 12 bits give
    // 0xFF, then 0x0F, then zeros. `bits` must not exceed 512.
    QByteArray hash(64, '\0');
    for (int i = 0; i < bits; ++i)
        hash[i / 8] = char(uchar(hash[i / 8]) | (1u << (i % 8)));
    return hash;
}

// Two default items agree in every field, so a test changes just what it is about. Passing
// std::nullopt for `fine` makes a picture without a gradient hash; the print is left unset.
Item item(quint64 dhash = kOrdinary, std::optional<QByteArray> fine = QByteArray(64, '\0'))
{
    Item it;
    it.dhash = dhash;
    it.fine = std::move(fine);
    it.aspect = 1.5;
    it.pixels = 600 * 400;
    it.bytes = 1000;
    return it;
}

// Two such prints of one length differ in their first number alone, so the distance is easy to
// read off: first values 1 and 2 are 1.0 apart. The length must be at least 1.
std::vector<float> printAt(size_t length, float first)
{
    std::vector<float> print(length, 0.0f);
    print[0] = first;
    return print;
}

// Sets the four fields better() goes by and leaves the rest alike.
Item sized(qint64 pixels, qint64 bytes, double mtime, const QString &name)
{
    Item it = item();
    it.pixels = pixels;
    it.bytes = bytes;
    it.mtime = mtime;
    it.name = name;
    return it;
}
} // namespace

TEST(DuplicatesCandidates, PairsCloseHashesAndLowDetailOnesOnlyWhenNearlyEqual)
{
    struct Case {
        const char *name;
        QList<quint64> hashes;
        QList<Pair> pairs;
    };
    // Each limit is tried from both sides. Ordinary hashes pair at 8 bits apart and not at 9. The
    // last two cases are both 4 bits apart, so what changes the outcome is the first hash having
    // 57 or 58 bits set. A single low-detail hash is enough to put the pair under the stricter
    // limit, as kFlat against 0x7FF shows at 5 bits.
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {kOrdinary}, {}},
        {"two equal", {kOrdinary, kOrdinary}, {{0, 1, 0}}},
        {"two zeros", {0, 0}, {{0, 1, 0}}},
        {"low detail 5 bits from ordinary", {kFlat, 0x7FFull}, {}},
        {"low detail 2 bits apart", {kFlat, 0xFull}, {{0, 1, 2}}},
        {"ordinary 8 bits apart", {kOrdinary, kOrdinary ^ 0xFF00'0000'0000'0000ull}, {{0, 1, 8}}},
        {"ordinary 9 bits apart", {kOrdinary, kOrdinary ^ 0xFF80'0000'0000'0000ull}, {}},
        {"57 bits set counts as ordinary", {0x01FF'FFFF'FFFF'FFFFull, 0x01FF'FFFF'FFFF'F0FFull}, {{0, 1, 4}}},
        {"58 bits set is low detail", {0x03FF'FFFF'FFFF'FFFFull, 0x03FF'FFFF'FFFF'F0FFull}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Duplicates::candidates(c.hashes), c.pairs);
    }
}

// All 700 hashes are equal, so every two pictures pair, 700 * 699 / 2 = 244650 pairs. The
// comparison is by order as well as content: pairs must come sorted by first index, then second,
// however the work was shared out.
TEST(DuplicatesCandidates, EqualHashesPairEachWithEveryLaterOneInIndexOrder)
{
    // More rows than one worker takes at a time, so the answer is put together from several.
    const qsizetype count = 700;
    const QList<quint64> hashes(count, kOrdinary);
    QList<Pair> expected;
    for (qsizetype b = 0; b < count; ++b)
        for (qsizetype j = b + 1; j < count; ++j)
            expected.append({b, j, 0});
    EXPECT_EQ(Duplicates::candidates(hashes), expected);
}

// 1.55 against 1.50 is 3.3 percent and refused; 1.52 is 1.3 percent and passes. Everything else
// about the two items is equal, so the aspect alone decides.
TEST(DuplicatesSame, AspectsMoreThanThreePercentApartAreDifferentPictures)
{
    Item a = item(), b = item();
    a.aspect = 1.50;
    b.aspect = 1.55;
    EXPECT_FALSE(Duplicates::same(a, b, 0));
    b.aspect = 1.52;
    EXPECT_TRUE(Duplicates::same(a, b, 0));
    b.aspect = 0; // unknown: no test
    EXPECT_TRUE(Duplicates::same(a, b, 0));
}

TEST(DuplicatesSame, GradientHashesThenFeaturePrintsDecide)
{
    struct Case {
        const char *name;
        quint64 dhash;
        int fineBits;
        std::optional<std::vector<float>> printA;
        std::optional<std::vector<float>> printB;
        bool same;
    };
    // For ordinary pictures the gradient hashes may differ by up to 16 bits, and two prints, if
    // both exist, must also be close. A missing print leaves the decision to the hashes, while
    // prints of different lengths or of no length refuse the pair, even at 0 bits. For low-detail
    // pictures the limit is 6 bits and the prints have no say: far ones don't refuse, equal ones
    // don't rescue.
    const Case cases[] = {
        {"gradient 12, one print missing", kOrdinary, 12, printAt(768, 1), std::nullopt, true},
        {"gradient 12, prints of other lengths", kOrdinary, 12, printAt(768, 1), printAt(2048, 1), false},
        {"gradient 16, close prints", kOrdinary, 16, printAt(768, 1), printAt(768, 1.5f), true},
        {"gradient 16, prints 1.0 apart", kOrdinary, 16, printAt(768, 1), printAt(768, 2), false},
        {"gradient 17", kOrdinary, 17, std::nullopt, std::nullopt, false},
        {"empty prints", kOrdinary, 0, std::vector<float>(), std::vector<float>(), false},
        {"low detail, gradient 6, far prints", kFlat, 6, printAt(768, 1), printAt(768, 9), true},
        {"low detail, gradient 7, equal prints", kFlat, 7, printAt(768, 1), printAt(768, 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only `a` takes the case's difference hash; `b` is always ordinary. So the low-detail
        // cases show that one such picture is enough, and asking both ways round shows that it may
        // be either.
        Item a = item(c.dhash, fineAway(0)), b = item(kOrdinary, fineAway(c.fineBits));
        a.print = c.printA;
        b.print = c.printB;
        // The distance of 3 is simply handed in. same() takes it from its caller, so it need not
        // agree with the two hashes here.
        EXPECT_EQ(Duplicates::same(a, b, 3), c.same);
        EXPECT_EQ(Duplicates::same(b, a, 3), c.same);
    }
}

// One picture lacks the gradient hash, so the pair passes only with distance 0, equal pixel counts
// and equal, known byte counts. The prints are set equal to show that they can't make up for the
// missing hash.
TEST(DuplicatesSame, WithoutBothGradientHashesOnlyAnExactCopyCounts)
{
    struct Case {
        const char *name;
        qint64 bits;
        qint64 bytesB;
        qint64 pixelsB;
        qint64 bytesBoth; // when set, both sizes
        bool same;
    };
    const Case cases[] = {
        {"exact copy", 0, 1000, 240000, 0, true},
        {"hashes 1 bit apart", 1, 1000, 240000, 0, false},
        {"other byte count", 0, 999, 240000, 0, false},
        {"other pixel count", 0, 1000, 240001, 0, false},
        {"sizes unknown", 0, 0, 240000, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Item a = item(kOrdinary, std::nullopt), b = item(kOrdinary, fineAway(0));
        b.bytes = c.bytesB;
        b.pixels = c.pixelsB;
        // Both byte counts become 0, which means unknown. They are equal, but two unknown sizes
        // are no evidence of a copy.
        if (c.bytesBoth < 0)
            a.bytes = b.bytes = 0;
        a.print = b.print = printAt(8, 1);
        EXPECT_EQ(Duplicates::same(a, b, c.bits), c.same);
    }
}

TEST(DuplicatesBetter, PixelsThenBytesThenOlderThenShorterOrEarlierName)
{
    struct Case {
        const char *name;
        Item a;
        Item b;
    };
    // In the first three cases the later criteria favour `b`: the first has more pixels in `a` but
    // more bytes, an older time and an earlier name in `b`. So a case passes only if its own
    // criterion is asked before those that follow.
    const Case cases[] = {
        {"more pixels", sized(200, 1, 5, "z.jpg"), sized(100, 9, 1, "a.jpg")},
        {"more bytes", sized(100, 9, 5, "z.jpg"), sized(100, 1, 1, "a.jpg")},
        {"older", sized(100, 9, 1, "z.jpg"), sized(100, 9, 5, "a.jpg")},
        {"one time unknown: the name decides", sized(100, 9, 0, "a.jpg"), sized(100, 9, 1, "b.jpg")},
        {"earlier name", sized(100, 9, 1, "a.jpg"), sized(100, 9, 1, "b.jpg")},
        {"shorter name", sized(100, 9, 1, "ab.jpg"), sized(100, 9, 1, "abc.jpg")},
        {"shorter name even when it sorts later", sized(100, 9, 1, "z.jpg"), sized(100, 9, 1, "ab.jpg")},
        {"by code point, not UTF-16 unit", sized(100, 9, 1, QString::fromUtf8("\uFF21.jpg")),
         sized(100, 9, 1, QString::fromUtf8("\U0001F600.jpg"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Asked both ways, since an order used for sorting must not call each of two pictures
        // better than the other.
        EXPECT_TRUE(Duplicates::better(c.a, c.b));
        EXPECT_FALSE(Duplicates::better(c.b, c.a));
    }
    // The two names are the same text, with é written as one character or as e and a combining
    // accent. They count as equal, so with all else equal neither picture is better.
    const Item composed = sized(100, 9, 1, QString::fromUtf8("caf\u00e9.jpg"));
    const Item decomposed = sized(100, 9, 1, QString::fromUtf8("cafe\u0301.jpg"));
    EXPECT_FALSE(Duplicates::better(composed, decomposed));
    EXPECT_FALSE(Duplicates::better(decomposed, composed));
}

// Aspects 1.00 and 1.04 are too far apart for a direct match, but each is within three percent of
// 1.02. The refused pair comes first in the list, and 0 and 2 still end up together through 1. The
// fourth item is in no pair and so in no group.
TEST(DuplicatesGroups, AChainJoinsMembersThatWereNeverComparedDirectly)
{
    QList<Item> items = {item(), item(), item(), item(0xFFFF'0000'0000'0000ull)};
    items[0].aspect = 1.00;
    items[1].aspect = 1.02;
    items[2].aspect = 1.04;
    ASSERT_FALSE(Duplicates::same(items[0], items[2], 0));
    // The pairs are passed in, so this tries the confirming and joining without the hash search.
    // All three tie under better(), and the group keeps index order.
    const QList<Group> groups = Duplicates::groups(items, QList<Pair>{{0, 2, 0}, {0, 1, 0}, {1, 2, 0}});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first(), Group({0, 1, 2}));
}

TEST(DuplicatesGroups, NoPictureIsGroupedWithItselfAndLonePicturesMakeNoGroup)
{
    const QList<Item> items = {item(), item(0xFFFF'0000'0000'0000ull), item(0x5555'5555'5555'5555ull)};
    EXPECT_EQ(Duplicates::groups(items), QList<Group>());
    // Pairs of a picture with itself are ignored, and so is one whose index, 7, is past the end of
    // the three items.
    EXPECT_EQ(Duplicates::groups(items, QList<Pair>{{1, 1, 0}, {2, 2, 0}, {0, 7, 0}}), QList<Group>());
}

TEST(DuplicatesGroups, BestCopyFirstAndMostSpareBytesFirst)
{
    // Two groups told apart by their difference hashes; the pairs are found from them.
    const quint64 other = 0xFFFF'FFFF'0000'0000ull;
    auto copy = [](quint64 dhash, qint64 pixels, qint64 bytes, const char *name) {
        Item it = item(dhash);
        it.pixels = pixels;
        it.bytes = bytes;
        it.name = QString::fromLatin1(name);
        return it;
    };
    // In the group of two, the picture with 200 pixels is best although the other has four times
    // its bytes; pixels are asked first. The spare bytes are those of all but the best: 4 MB here,
    // and 2 + 3 = 5 MB in the group of three. alone.jpg is in no group.
    const QList<Item> items = {
        copy(kOrdinary, 100, 4'000'000, "pair-small.jpg"),    // 0
        copy(other, 100, 2'000'000, "three-b.jpg"),           // 1
        copy(kOrdinary, 200, 1'000'000, "pair-big.jpg"),      // 2
        copy(other, 300, 1'000'000, "three-best.jpg"),        // 3
        copy(other, 100, 3'000'000, "three-c.jpg"),           // 4
        copy(0x5555'5555'5555'5555ull, 100, 9, "alone.jpg"),  // 5
    };
    // Three copies sparing 5 MB come before two sparing 4 MB.
    EXPECT_EQ(Duplicates::groups(items), QList<Group>({{3, 4, 1}, {2, 0}}));

    // Equal spare bytes: the larger group first.
    const QList<Item> even = {
        copy(kOrdinary, 200, 1, "a.jpg"), copy(kOrdinary, 100, 4, "b.jpg"),
        copy(other, 300, 1, "c.jpg"),     copy(other, 100, 2, "d.jpg"), copy(other, 100, 2, "e.jpg"),
    };
    // Both groups spare 4 bytes: one copy of 4, or two of 2. d.jpg and e.jpg tie on pixels and
    // bytes, and the earlier name goes first.
    EXPECT_EQ(Duplicates::groups(even), QList<Group>({{2, 3, 4}, {0, 1}}));
}

namespace {
// A group of hits as title() takes it. `owned` keeps the hits alive and `hits` points to them; the
// pointers stay good as the vector grows, because each hit has its own allocation. A Copies must
// outlive any use of its list.
struct Copies {
    std::vector<std::unique_ptr<Hit>> owned;
    QList<Hit *> hits;

    Hit *add(const QString &path, qint64 bytes, bool keep, bool local = true)
    {
        RawHit raw;
        // A copy that isn't local gets a web address and no local file, and its `path` is ignored.
        raw.full = local ? QUrl::fromLocalFile(path).toString() : QStringLiteral("https://example.com/p.jpg");
        owned.push_back(std::make_unique<Hit>(int(owned.size()) + 1, raw));
        Hit *hit = owned.back().get();
        if (local)
            hit->setLocal(QUrl::fromLocalFile(path));
        hit->setBytes(bytes);
        // Marks the copy that stays, whose bytes title() leaves out of the space to free.
        hit->keep = keep;
        hits << hit;
        return hit;
    }
};
} // namespace

// The space to free is the sum of the copies not kept, 1.2 + 0.8 = 2.0 MB, in decimal megabytes.
// Each part of the title drops out when it can't be told: the folder when the copies lie in two,
// the space when the sizes are 0. One copy that isn't local replaces both parts with "the biggest
// first".
TEST(DuplicatesTitle, CountsCopiesSpaceToFreeAndTheSharedFolder)
{
    Copies together;
    together.add("/home/u/Trip/a.jpg", 3'000'000, true);
    together.add("/home/u/Trip/b.jpg", 1'200'000, false);
    together.add("/home/u/Trip/c.jpg", 800'000, false);
    EXPECT_EQ(Duplicates::title(together.hits), QString::fromUtf8("3 copies · 2.0 MB to free · all in Trip"));

    Copies spread;
    spread.add("/home/u/Trip/a.jpg", 3'000'000, true);
    spread.add("/home/u/Trip/b.jpg", 1'200'000, false);
    spread.add("/home/u/Other/c.jpg", 800'000, false);
    EXPECT_EQ(Duplicates::title(spread.hits), QString::fromUtf8("3 copies · 2.0 MB to free"));

    Copies web;
    web.add("/home/u/Trip/a.jpg", 3'000'000, true);
    web.add("", 1'200'000, false, false);
    EXPECT_EQ(Duplicates::title(web.hits), QString::fromUtf8("2 copies · the biggest first"));

    Copies unknown;
    unknown.add("/home/u/Trip/a.jpg", 0, true);
    unknown.add("/home/u/Trip/b.jpg", 0, false);
    EXPECT_EQ(Duplicates::title(unknown.hits), QString::fromUtf8("2 copies · all in Trip"));
}

namespace {
// One picture file as the duplicate finder describes it.
Item described(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The difference hash and the print come from this decoded picture, while the gradient hash is
    // made from the file and the size from the full picture. So pixels and aspect are those of the
    // file itself, which better() needs to find the largest copy.
    const std::optional<QImage> thumb = LocalAnalyzer::cgImage(bytes);
    EXPECT_TRUE(thumb);
    const QSize size = QImage::fromData(bytes).size();
    Item it;
    // A picture without a difference hash gets 0, a low-detail value, so it can pair only with
    // nearly equal hashes.
    it.dhash = LocalAnalyzer::dhash(*thumb).value_or(0);
    if (const auto print = LocalAnalyzer::look(*thumb, false).print)
        it.print = LocalAnalyzer::floats(*print);
    it.fine = LocalAnalyzer::fineHash(QUrl::fromLocalFile(path));
    // An aspect of 0 stands for unknown, and same() then skips the aspect test; it also avoids a
    // division by zero height.
    it.aspect = size.height() > 0 ? double(size.width()) / size.height() : 0;
    it.pixels = qint64(size.width()) * size.height();
    it.bytes = bytes.size();
    it.name = QFileInfo(path).fileName();
    return it;
}
} // namespace

TEST(DuplicatesPictures, ReencodedAndResizedCopiesGroupAndDifferentPicturesDoNot)
{
    QTemporaryDir dir;
    struct Version {
        const char *suffix;
        double scale;
        const char *format;
        int quality;
    };
    const Version versions[] = {
        {"big.png", 1.5, "png", -1},   // the best copy: most pixels
        {"orig.png", 1.0, "png", -1},  {"q85.jpg", 1.0, "jpg", 85},
        {"half.jpg", 0.5, "jpg", 40},  {"small.webp", 0.4, "webp", 70},
    };
    const quint32 seeds[] = {11, 12, 13, 14, 15, 16, 17, 18};
    QList<Item> items;
    // Runs in step with `items`: scenes[i] is the seed that items[i] was made from.
    QList<QString> scenes;
    for (quint32 seed : seeds) {
        const QImage picture = test::scene(seed, QSize(800, 600));
        for (const Version &v : versions) {
            // The scene is 800 by 600, so the versions run from 1200 by 900 down to 320 by 240.
            // All keep the aspect, which same() would otherwise refuse.
            const QImage copy = picture.scaled(picture.size() * v.scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QString path = dir.filePath(QStringLiteral("%1-%2").arg(seed).arg(QString::fromLatin1(v.suffix)));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test::encoded(copy, v.format, v.quality));
            // Closed before described() opens the same path, so that the bytes are written out and
            // it reads the whole file.
            file.close();
            items << described(path);
            scenes << QString::number(seed);
        }
    }

    // The prints alone keep a wide margin on both sides of the rule's 0.9.
    float sameFarthest = 0, otherNearest = 99;
    // Goes over all 780 pairs, 80 within a scene and 700 across scenes, and keeps the worst case
    // of each kind. Every item needs a print here. The start values, 0 and 99, are there to be
    // replaced by the first real distances.
    for (qsizetype i = 0; i < items.size(); ++i)
        for (qsizetype j = i + 1; j < items.size(); ++j) {
            const float d = FeaturePrint::distance(*items[i].print, *items[j].print);
            if (scenes[i] == scenes[j])
                sameFarthest = std::max(sameFarthest, d);
            else
                otherNearest = std::min(otherNearest, d);
        }
    // Copies must stay within half of the 0.9 limit and other scenes beyond it, so a small shift
    // in the prints shows up here before it changes any group.
    EXPECT_LT(sameFarthest, 0.45f);
    EXPECT_GT(otherNearest, 1.0f);
    std::printf("feature prints: copies at most %.3f apart, other pictures at least %.3f\n", sameFarthest, otherNearest);

    const QList<Group> groups = Duplicates::groups(items);
    // Eight groups of five account for all 40 items, so together with the scene check below no
    // copy is left out and no two scenes are mixed.
    ASSERT_EQ(groups.size(), qsizetype(std::size(seeds)));
    const qint64 perScene = qint64(std::size(versions));
    for (const Group &group : groups) {
        ASSERT_EQ(group.size(), perScene);
        const qint64 first = group.first();
        // Items 5 to 9, for example, belong to seed 12, and 5 is its big.png; 5 % 5 is 0.
        EXPECT_EQ(first % perScene, 0) << "the biggest copy comes first";
        for (qint64 member : group)
            EXPECT_EQ(scenes[member], scenes[first]);
    }
}
