/*
 * Follows a hit through its life: built from one raw row, merged with later sightings, then read
 * through its badge, its details line and its signals. The badge, the details and the byte-size
 * probe depend on one stored setting, so their tests share a fixture that clears it. The probe
 * tests talk to a local HTTP server and run the event loop while they wait for answers. Addresses
 * already asked are remembered outside the hits, in SizeUnit::asked(), so each probe test uses
 * paths of its own.
 */
#include "runtime/Hit.h"

#include "engines/Engines.h"
#include "runtime/RawHit.h"
#include "runtime/Settings.h"
#include "runtime/SizeUnit.h"
#include "support/LocalHttpServer.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

// One side of this length still fits in 64 bits, but the product of two does not, which is what
// the overflow rows need.
constexpr qint64 kHuge = std::numeric_limits<qint64>::max() / 2;

// The address ends in .jpg, so a hit built from this row with an empty format would still become a
// jpeg. Tests that want no format at all must replace the address too.
RawHit picture(qint64 width = 0, qint64 height = 0, qint64 bytes = 0, const QString &format = QStringLiteral("jpeg"))
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example.com/p.jpg");
    raw.width = width;
    raw.height = height;
    raw.bytes = bytes;
    raw.format = format;
    raw.kind = HitKind::web;
    return raw;
}

// Sets a page but no full address and no format, so nothing about the file can be derived from an
// address.
RawHit video(qint64 duration, qint64 views, const QString &by, const QString &date)
{
    RawHit raw;
    raw.page = QStringLiteral("https://video.example.com/watch?v=1");
    raw.kind = HitKind::video;
    raw.duration = duration;
    raw.views = views;
    raw.by = by;
    raw.date = date;
    return raw;
}

// Every test starts with no size unit and leaves none behind.
class HitWithSettings : public ::testing::Test
{
protected:
    void SetUp() override { Settings::remove(kUnit); }
    void TearDown() override { Settings::remove(kUnit); }
    // A null unit removes the key, which is a different state from storing an empty string. The
    // badge test tries both.
    static void useUnit(const char *unit)
    {
        if (unit)
            Settings::setValue(kUnit, QString::fromUtf8(unit));
        else
            Settings::remove(kUnit);
    }
    inline static const QString kUnit = QStringLiteral("sizeUnit");
};

} // namespace

TEST(HitCreation, CopiesTheSightingAndLeavesRanksToTheCreator)
{
    RawHit raw;
    raw.page = QStringLiteral("https://site.example/page");
    raw.full = QStringLiteral("https://img.example/full.png");
    raw.thumb = QStringLiteral("https://img.example/thumb.png");
    raw.goto_ = QStringLiteral("https://engine.example/r?u=1");
    raw.title = QStringLiteral("A title");
    raw.site = QStringLiteral("Example Site");
    raw.format = QStringLiteral("png");
    raw.width = 800;
    raw.height = 600;
    raw.bytes = 12345;
    // The constructor is not told which engine this rank belongs to, so ranks must stay empty.
    // merge() gets the engine as an argument and can file the rank under it.
    raw.rank = 7;
    raw.by = QStringLiteral("someone");
    raw.duration = 12;
    raw.views = 99;
    raw.kind = HitKind::copy;
    // Set to true so that the check below proves the flag is not carried over from the row.
    raw.offTopic = true;
    raw.group = 3;
    raw.keep = true;
    raw.when = 1700000000.5;

    const Hit hit(42, raw);
    EXPECT_EQ(hit.id(), 42);
    EXPECT_EQ(hit.page, raw.page);
    EXPECT_EQ(hit.full, raw.full);
    EXPECT_EQ(hit.thumb, raw.thumb);
    EXPECT_EQ(hit.goto_, raw.goto_);
    EXPECT_EQ(hit.title, raw.title);
    EXPECT_EQ(hit.site, raw.site);
    EXPECT_EQ(hit.format(), "png");
    EXPECT_EQ(hit.width(), 800);
    EXPECT_EQ(hit.height(), 600);
    EXPECT_EQ(hit.bytes(), 12345);
    EXPECT_EQ(hit.by, raw.by);
    EXPECT_EQ(hit.duration, 12);
    EXPECT_EQ(hit.views, 99);
    EXPECT_EQ(hit.kind, HitKind::copy);
    EXPECT_EQ(hit.group, 3);
    EXPECT_TRUE(hit.keep);
    // The half is exact in binary, so the time can be compared without a tolerance.
    EXPECT_EQ(hit.when, 1700000000.5);
    EXPECT_TRUE(hit.ranks.isEmpty());
    EXPECT_FALSE(hit.offTopic);
    EXPECT_FALSE(hit.probed);
    EXPECT_TRUE(hit.local().isEmpty());
    // Both are optionals: empty means that nothing has been said yet, which is not the same as
    // false.
    EXPECT_FALSE(hit.shows.has_value());
    EXPECT_FALSE(hit.sensitive().has_value());
}

TEST(HitCreation, SiteComesFromTheRowThenThePageThenTheFullAddress)
{
    const struct {
        const char *site, *page, *full, *expected;
    } cases[] = {
        {"Given", "https://WWW.Page.Example/a", "https://img.example/b.jpg", "Given"},
        {"", "https://WWW.Page.Example/a", "https://img.example/b.jpg", "page.example"},
        {"", "", "https://www.IMG.example/b.jpg", "img.example"},
        {"", "", "data:image/png;base64,AAAA", ""},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.site) + " | " + c.page + " | " + c.full);
        RawHit raw;
        raw.site = QString::fromUtf8(c.site);
        raw.page = QString::fromUtf8(c.page);
        raw.full = QString::fromUtf8(c.full);
        EXPECT_EQ(Hit(1, raw).site, QString::fromUtf8(c.expected));
    }
}

TEST(HitCreation, FormatComesFromTheRowThenTheFullAddress)
{
    // The row's own format wins over the address. An extension is lowered and "jpg" becomes
    // "jpeg", so PHOTO.JPG and a row that says "jpeg" end up alike.
    const struct {
        const char *format, *full, *expected;
    } cases[] = {
        {"", "https://img.example/PHOTO.JPG", "jpeg"},
        {"png", "https://img.example/photo.jpg", "png"},
        {"", "https://img.example/logo.svg", "svg"},
        {"", "https://img.example/picture", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.full);
        RawHit raw;
        raw.format = QString::fromUtf8(c.format);
        raw.full = QString::fromUtf8(c.full);
        EXPECT_EQ(Hit(1, raw).format(), QString::fromUtf8(c.expected));
    }
}

TEST(HitCreation, ShowsAnIsoDayInDisplayFormAndKeepsOtherDates)
{
    // A time after the day is dropped. Text that does not start with an ISO day, such as "3 days
    // ago", passes through untouched.
    const struct {
        const char *date, *expected;
    } cases[] = {
        {"2024-03-05", "5 Mar 2024"},
        {"2024-03-05T10:00:00Z", "5 Mar 2024"},
        {"3 days ago", "3 days ago"},
        {"", ""},
    };
    for (const auto &c : cases) {
        RawHit raw;
        raw.date = QString::fromUtf8(c.date);
        EXPECT_EQ(Hit(1, raw).date, QString::fromUtf8(c.expected)) << c.date;
    }
}

TEST(HitCreation, IsSensitiveOnlyWhenTheRowSaysSo)
{
    RawHit raw;
    EXPECT_FALSE(Hit(1, raw).sensitive().has_value());
    raw.nsfw = true;
    // Comparing with an optional makes a missing value fail the check, where dereferencing it
    // would be undefined.
    EXPECT_EQ(Hit(1, raw).sensitive(), std::optional<bool>(true));
}

TEST(HitCreation, KeepsTheLocalFileOfFileAddressesOnly)
{
    // The scheme is matched by exact case, so "FILE:" gives no local file.
    const struct {
        const char *full;
        bool local;
    } cases[] = {
        {"file:///tmp/pictures/cat.jpg", true},
        {"FILE:///tmp/pictures/cat.jpg", false},
        {"https://img.example/cat.jpg", false},
        {"", false},
    };
    for (const auto &c : cases) {
        RawHit raw;
        raw.full = QString::fromUtf8(c.full);
        const Hit hit(1, raw);
        EXPECT_EQ(!hit.local().isEmpty(), c.local) << c.full;
        if (c.local)
            EXPECT_EQ(hit.local().toLocalFile(), QStringLiteral("/tmp/pictures/cat.jpg"));
    }
}

TEST(HitMerge, KeepsTheLowestRankOfEachEngine)
{
    // The steps act on this one hit, so each starts from what the step before left: google goes 5,
    // 3, 3, and bing is added at 12 and stays there. The first rank is put in by hand because the
    // constructor sets none.
    Hit hit(1, picture());
    hit.ranks.insert(QStringLiteral("google"), 5);
    const struct {
        const char *engine;
        qint64 rank;
        qint64 expected;
    } steps[] = {
        {"google", 3, 3}, // lower: taken
        {"google", 9, 3}, // higher: kept
        {"bing", 12, 12}, // new engine: added
        {"bing", 12, 12},
    };
    for (const auto &s : steps) {
        RawHit raw = picture();
        raw.rank = s.rank;
        hit.merge(raw, QString::fromUtf8(s.engine));
        EXPECT_EQ(hit.ranks.value(QString::fromUtf8(s.engine)), s.expected) << s.engine << " " << s.rank;
    }
    EXPECT_EQ(hit.ranks.size(), 2);
}

TEST(HitMerge, FillsOnlyEmptyTextsAndTakesTheSiteAsGiven)
{
    RawHit first;
    first.full = QStringLiteral("https://img.example/a.jpg");
    first.title = QStringLiteral("First title");
    Hit hit(1, first);
    // The constructor has worked out "img.example" from the full address. Without clearing it, the
    // merges below would find no empty site to fill.
    hit.site.clear();

    RawHit later;
    later.page = QStringLiteral("https://later.example/page");
    later.full = QStringLiteral("https://other.example/b.jpg");
    later.goto_ = QStringLiteral("https://engine.example/go");
    later.title = QStringLiteral("Later title");
    later.by = QStringLiteral("author");
    hit.merge(later, QStringLiteral("bing"));

    EXPECT_EQ(hit.page, later.page);
    EXPECT_EQ(hit.full, first.full);
    EXPECT_EQ(hit.goto_, later.goto_);
    EXPECT_EQ(hit.title, first.title);
    EXPECT_EQ(hit.by, later.by);
    // No host is worked out on a merge, even though the page has one.
    EXPECT_EQ(hit.site, "");

    // Now the row names a site itself, and that is what fills the gap.
    later.site = QStringLiteral("Later Site");
    hit.merge(later, QStringLiteral("bing"));
    EXPECT_EQ(hit.site, "Later Site");
}

TEST(HitMerge, ReplacesAMissingOrPlaceholderThumb)
{
    // An inline gif counts as a placeholder and gives way to whatever the later row has, even to
    // an empty thumb. An inline png counts as a real picture and stays.
    const struct {
        const char *thumb, *later, *expected;
    } cases[] = {
        {"", "https://img.example/t.jpg", "https://img.example/t.jpg"},
        {"data:image/gif;base64,R0lGOD", "https://img.example/t.jpg", "https://img.example/t.jpg"},
        {"data:image/gif;base64,R0lGOD", "", ""},
        {"data:image/png;base64,iVBOR", "https://img.example/t.jpg", "data:image/png;base64,iVBOR"},
        {"https://img.example/mine.jpg", "https://img.example/t.jpg", "https://img.example/mine.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.thumb) + " <- " + c.later);
        RawHit raw = picture();
        raw.thumb = QString::fromUtf8(c.thumb);
        Hit hit(1, raw);
        // The same row serves as the later sighting with just its thumb changed, so nothing else
        // can influence the result.
        raw.thumb = QString::fromUtf8(c.later);
        hit.merge(raw, QStringLiteral("google"));
        EXPECT_EQ(hit.thumb, QString::fromUtf8(c.expected));
    }
}

TEST(HitMerge, KeepsTheSmallestKind)
{
    // The smaller enum value wins whichever sighting came first, so the order of the HitKind
    // values is part of the merge rule: copy comes before web, and similar before video.
    // Reordering the enum would change which kind a merged hit keeps.
    const struct {
        HitKind kind, later, expected;
    } cases[] = {
        {HitKind::web, HitKind::copy, HitKind::copy},
        {HitKind::copy, HitKind::web, HitKind::copy},
        {HitKind::video, HitKind::similar, HitKind::similar},
        {HitKind::similar, HitKind::similar, HitKind::similar},
    };
    for (const auto &c : cases) {
        RawHit raw = picture();
        raw.kind = c.kind;
        Hit hit(1, raw);
        raw.kind = c.later;
        hit.merge(raw, QStringLiteral("google"));
        EXPECT_EQ(hit.kind, c.expected) << int(c.kind) << " <- " << int(c.later);
    }
}

TEST(HitMerge, TakesBothSidesOfALargerPictureOnly)
{
    // Sizes compare by area, and width and height are always taken as a pair. 100 x 5000 is
    // 500,000 and beats 640 x 480 with 307,200, although the width shrinks; 480 x 640 is only
    // equal and changes nothing. A missing height makes the area 0, so 640 x 0 loses to 10 x 10.
    // Areas beyond 64 bits have to be capped: a product that wrapped round to a negative number
    // would lose to 307,200. Two capped areas are equal, so the first pair stays.
    const struct {
        const char *name;
        qint64 width, height, laterWidth, laterHeight, expectedWidth, expectedHeight;
    } cases[] = {
        {"larger both ways", 640, 480, 1280, 720, 1280, 720},
        {"larger area, other shape", 640, 480, 100, 5000, 100, 5000},
        {"unknown sighting", 640, 480, 0, 0, 640, 480},
        {"equal area", 640, 480, 480, 640, 640, 480},
        {"smaller", 640, 480, 320, 240, 640, 480},
        {"unknown hit", 0, 0, 10, 10, 10, 10},
        {"width without height", 640, 0, 10, 10, 10, 10},
        {"area beyond 64 bits", 640, 480, kHuge, kHuge, kHuge, kHuge},
        {"both beyond 64 bits", kHuge, kHuge, kHuge, kHuge - 1, kHuge, kHuge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Hit hit(1, picture(c.width, c.height));
        hit.merge(picture(c.laterWidth, c.laterHeight), QStringLiteral("google"));
        EXPECT_EQ(hit.width(), c.expectedWidth);
        EXPECT_EQ(hit.height(), c.expectedHeight);
    }
}

TEST(HitMerge, FillsUnknownNumbersAndKeepsTheMostViews)
{
    // Starts with views alone; duration, bytes, format, author and date are all unknown, as 0 or
    // as empty text.
    RawHit first = video(0, 500, QString(), QString());
    first.bytes = 0;
    first.format.clear();
    Hit hit(1, first);

    RawHit later = video(125, 300, QStringLiteral("chan"), QStringLiteral("2024-03-05"));
    later.bytes = 2048;
    later.format = QStringLiteral("MP4");
    hit.merge(later, QStringLiteral("bing"));
    EXPECT_EQ(hit.duration, 125);
    // Views follow the maximum, not the first value: 500 against 300 stays 500, and the third
    // sighting raises it to 7000.
    EXPECT_EQ(hit.views, 500);
    EXPECT_EQ(hit.bytes(), 2048);
    EXPECT_EQ(hit.format(), "MP4"); // taken as it is
    // A date that arrives by merge goes through the same conversion to display form as one given
    // at creation.
    EXPECT_EQ(hit.date, "5 Mar 2024");

    // Each field here differs from what the hit has learnt by now. Apart from the views, none may
    // replace it: once a value is known, it is kept.
    RawHit third = video(999, 7000, QStringLiteral("other"), QStringLiteral("2020-01-01"));
    third.bytes = 1;
    third.format = QStringLiteral("webm");
    hit.merge(third, QStringLiteral("bing"));
    EXPECT_EQ(hit.duration, 125);
    EXPECT_EQ(hit.views, 7000);
    EXPECT_EQ(hit.bytes(), 2048);
    EXPECT_EQ(hit.format(), "MP4");
    EXPECT_EQ(hit.date, "5 Mar 2024");
    EXPECT_EQ(hit.by, "chan");
}

TEST(HitMerge, FlagsSensitiveAndLeavesTheModelsFieldsAlone)
{
    RawHit first;
    first.full = QStringLiteral("file:///tmp/a.jpg");
    first.group = 2;
    first.keep = true;
    first.when = 100;
    Hit hit(7, first);
    hit.offTopic = true;
    hit.probed = true;
    hit.shows = false;
    // An explicit false, not just an unset value, so that the two merges below can show both
    // directions: a row that says nothing leaves it, and a row that says true overrules it.
    hit.setSensitive(false);

    // The values are the opposite of the hit's, or at least different, so a field copied by
    // mistake would show up below.
    RawHit later = picture();
    later.offTopic = false;
    later.group = 9;
    later.keep = false;
    later.when = 999;
    hit.merge(later, QStringLiteral("google"));
    EXPECT_EQ(hit.sensitive(), std::optional<bool>(false));
    EXPECT_EQ(hit.id(), 7);
    EXPECT_TRUE(hit.offTopic);
    EXPECT_TRUE(hit.probed);
    EXPECT_EQ(hit.shows, std::optional<bool>(false));
    EXPECT_EQ(hit.local().toLocalFile(), "/tmp/a.jpg");
    EXPECT_EQ(hit.group, 2);
    EXPECT_TRUE(hit.keep);
    EXPECT_EQ(hit.when, 100);

    later.nsfw = true;
    hit.merge(later, QStringLiteral("google"));
    EXPECT_EQ(hit.sensitive(), std::optional<bool>(true));
}

TEST(HitSignals, PublishedChangesNotifyAndPlainOnesDoNot)
{
    Hit hit(1, picture(640, 480));
    // changed() accompanies each of the specific signals, so anything that redraws on it needs
    // just this one connection.
    QSignalSpy changed(&hit, &Hit::changed);
    QSignalSpy width(&hit, &Hit::widthChanged);
    QSignalSpy height(&hit, &Hit::heightChanged);
    QSignalSpy bytes(&hit, &Hit::bytesChanged);

    // A sighting with nothing new for the published fields.
    RawHit same = picture(320, 240);
    // The merge does fill in the title, but that is a plain member and announces nothing. At 320 x
    // 240 the row is also too small to replace the size.
    same.title = QStringLiteral("new title");
    hit.merge(same, QStringLiteral("google"));
    EXPECT_EQ(changed.count(), 0);

    // Same width, taller: only the height moves, and one redraw is asked for.
    hit.merge(picture(640, 960), QStringLiteral("google"));
    EXPECT_EQ(width.count(), 0);
    EXPECT_EQ(height.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    hit.setBytes(10);
    // Setting the same value again must stay silent, so the second call adds to neither count.
    hit.setBytes(10);
    EXPECT_EQ(bytes.count(), 1);
    EXPECT_EQ(changed.count(), 2);

    // Each change has to differ from the hit's current value, for example width 640 to 1, or the
    // setter would have nothing to announce.
    const struct {
        const char *name;
        void (Hit::*signal)();
        std::function<void(Hit &)> change;
    } setters[] = {
        {"format", &Hit::formatChanged, [](Hit &h) { h.setFormat(QStringLiteral("png")); }},
        {"local", &Hit::localChanged, [](Hit &h) { h.setLocal(QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"))); }},
        {"sensitive", &Hit::sensitiveChanged, [](Hit &h) { h.setSensitive(true); }},
        {"width", &Hit::widthChanged, [](Hit &h) { h.setWidth(1); }},
    };
    for (const auto &s : setters) {
        SCOPED_TRACE(s.name);
        // Fresh spies for each row start at zero, unlike those above, which keep counting through
        // the whole test.
        QSignalSpy own(&hit, s.signal);
        QSignalSpy any(&hit, &Hit::changed);
        s.change(hit);
        EXPECT_EQ(own.count(), 1);
        EXPECT_EQ(any.count(), 1);
    }
}

TEST(HitEngines, ListsEnginesInTableOrderAndDropsUnknownOnes)
{
    const QList<EngineInfo> &table = Engines::all();
    // Asserted, not just expected, because at(2) below would be out of range in a shorter table.
    ASSERT_GE(table.size(), 3);
    const QString first = table.at(0).key;
    const QString third = table.at(2).key;

    Hit hit(1, picture());
    EXPECT_TRUE(hit.engines().isEmpty());
    // The third engine goes in before the first, so a list in order of insertion would fail.
    hit.ranks.insert(third, 0);
    hit.merge(picture(), first);
    // Stays in ranks, but engines() has no table entry for it and leaves it out.
    hit.ranks.insert(QStringLiteral("an-engine-since-removed"), 1);
    EXPECT_EQ(hit.engines(), QStringList({first, third}));
}

using HitBadge = HitWithSettings;

// The alias gives these tests a suite name of their own while the fixture class stays shared with
// the details tests.
TEST_F(HitBadge, PictureBadgeFollowsTheSizeUnit)
{
    // Units are decimal and rounded to one place: 1920 x 1080 is 2,073,600 pixels, so 2.1 MP. An
    // empty, unset or unrecognised unit shows both parts, and "MB" is unrecognised because case
    // counts. The two named units are not symmetrical: "mp" falls back to the bytes when the area
    // is unknown, while "mb" shows nothing without a byte count. That gap is what askBytes()
    // fills. In the last row 9223372036854775807 divided by a million rounds up to the number
    // shown.
    const struct {
        const char *unit; // nullptr: never set
        qint64 bytes, width, height;
        const char *badge;
    } cases[] = {
        {nullptr, 2'400'000, 1920, 1080, "2.4 MB \u00B7 2.1 MP"},
        {"", 2'400'000, 1920, 1080, "2.4 MB \u00B7 2.1 MP"},
        {"other", 2'400'000, 1920, 1080, "2.4 MB \u00B7 2.1 MP"},
        {"", 0, 1920, 1080, "2.1 MP"},
        {"", 2'400'000, 0, 0, "2.4 MB"},
        {"", 0, 0, 0, ""},
        {"", 0, 1920, 0, ""},
        {"mp", 2'400'000, 1920, 1080, "2.1 MP"},
        {"mp", 2'400'000, 0, 0, "2.4 MB"},
        {"mp", 0, 0, 0, ""},
        {"mb", 2'400'000, 1920, 1080, "2.4 MB"},
        {"mb", 0, 1920, 1080, ""},
        {"MB", 0, 1920, 1080, "2.1 MP"},
        // An area beyond 64 bits counts as the largest one.
        {"mp", 0, kHuge, kHuge, "9223372036855 MP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.unit ? c.unit : "(unset)") + " " + std::to_string(c.bytes) + " "
                     + std::to_string(c.width) + "x" + std::to_string(c.height));
        useUnit(c.unit);
        const Hit hit(1, picture(c.width, c.height, c.bytes));
        EXPECT_EQ(hit.badge(), QString::fromUtf8(c.badge));
    }
}

TEST_F(HitBadge, VectorBadgeNamesTheFormatWhateverTheUnit)
{
    // A vector picture has no meaningful pixel count, so even 1920 x 1080 under "mp" yields just
    // the format in capitals. A known byte size is added under each unit: 45,000 bytes give "45
    // KB".
    for (const char *unit : {"", "mp", "mb"}) {
        SCOPED_TRACE(unit);
        useUnit(unit);
        EXPECT_EQ(Hit(1, picture(1920, 1080, 0, QStringLiteral("svg"))).badge(), "SVG");
        EXPECT_EQ(Hit(1, picture(0, 0, 45'000, QStringLiteral("pdf"))).badge(), "PDF \u00B7 45 KB");
        EXPECT_EQ(Hit(1, picture(0, 0, 0, QStringLiteral("eps"))).badge(), "EPS");
        EXPECT_EQ(Hit(1, picture(0, 0, 0, QStringLiteral("ai"))).badge(), "AI");
    }
}

TEST_F(HitBadge, VideoBadgeIsItsLength)
{
    // This unit would leave a picture without a byte count with an empty badge, so the lengths
    // below show that videos ignore it.
    useUnit("mb");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Minutes are padded to two digits only
    // after an hour, so 205 gives "3:25". A length of 0 means unknown and shows nothing.
    EXPECT_EQ(Hit(1, video(3725, 0, {}, {})).badge(), "1:02:05");
    EXPECT_EQ(Hit(1, video(205, 10, {}, {})).badge(), "3:25");
    EXPECT_EQ(Hit(1, video(0, 10, {}, {})).badge(), "");
}

using HitDetails = HitWithSettings;

TEST_F(HitDetails, PictureLineShowsPixelsBadgeAndFormat)
{
    // The line is built from the pixels, the badge and the format, in that order, and empty parts
    // leave no separator behind. The width alone decides whether pixels are shown: 640 x 0
    // appears, 0 x 480 does not. The badge part follows the size unit, so the same picture reads
    // differently under "mb" and "mp".
    const struct {
        const char *unit;
        RawHit raw;
        const char *details;
    } cases[] = {
        {"", picture(1920, 1080, 1'200'000), "1920 \u00D7 1080 \u00B7 1.2 MB \u00B7 2.1 MP \u00B7 JPEG"},
        {"mb", picture(1920, 1080, 1'200'000), "1920 \u00D7 1080 \u00B7 1.2 MB \u00B7 JPEG"},
        {"mp", picture(1920, 1080, 1'200'000), "1920 \u00D7 1080 \u00B7 2.1 MP \u00B7 JPEG"},
        {"", picture(640, 0, 0), "640 \u00D7 0 \u00B7 JPEG"},
        {"", picture(0, 0, 0), "JPEG"},
        {"", picture(0, 0, 0, QString()), ""},
        {"", picture(0, 480, 0, QStringLiteral("webp")), "WEBP"},
        // The badge already names a vector format.
        {"", picture(0, 0, 0, QStringLiteral("svg")), "SVG"},
        {"", picture(800, 600, 45'000, QStringLiteral("pdf")), "800 \u00D7 600 \u00B7 PDF \u00B7 45 KB"},
    };
    for (const auto &c : cases) {
        useUnit(c.unit);
        RawHit raw = c.raw;
        raw.full = QStringLiteral("https://img.example/picture"); // no format from the address
        const Hit hit(1, raw);
        EXPECT_EQ(hit.details(), QString::fromUtf8(c.details)) << c.details;
    }
}

TEST_F(HitDetails, VideoLineShowsAuthorViewsDateAndLength)
{
    // The order is author, views, date, length. Views are shortened, 1,234,567 to "1.2M", and left
    // out at 0, as are an empty author or date and an unknown length.
    const struct {
        RawHit raw;
        const char *details;
    } cases[] = {
        {video(3725, 1'234'567, QStringLiteral("X"), QString()), "X \u00B7 1.2M views \u00B7 1:02:05"},
        {video(205, 1'234'567, QStringLiteral("Channel"), QStringLiteral("2024-03-05")),
         "Channel \u00B7 1.2M views \u00B7 5 Mar 2024 \u00B7 3:25"},
        {video(0, 0, QString(), QStringLiteral("yesterday")), "yesterday"},
        {video(0, 0, QString(), QString()), ""},
    };
    for (const auto &c : cases) {
        // The table is const, so the size is added to a copy.
        RawHit raw = c.raw;
        raw.width = 1920; // a video's pixels are not shown
        raw.height = 1080;
        EXPECT_EQ(Hit(1, raw).details(), QString::fromUtf8(c.details)) << c.details;
    }
}

class HitAskBytes : public HitWithSettings
{
protected:
    void SetUp() override
    {
        // The base must run first: it removes the unit and would otherwise undo the next line.
        // "mb" is the unit under which a probe is allowed.
        HitWithSettings::SetUp();
        useUnit("mb");
    }

    // A 1920 × 1080 jpeg of unknown byte size on the local server.
    std::unique_ptr<Hit> served(const QByteArray &path)
    {
        RawHit raw = picture(1920, 1080);
        raw.full = server.base() + QString::fromLatin1(path);
        // Sent along as the Referer header, which the first probe test checks.
        raw.page = QStringLiteral("https://pages.example/post");
        return std::make_unique<Hit>(1, raw);
    }

    // Counts by path whatever the method, so a HEAD and the GET that follows it make two.
    qsizetype requestsFor(const QByteArray &path) const
    {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [&](const auto &request) { return request.target == path; });
    }

    // GoogleTest builds a new fixture object for each test, so each starts with a server that has
    // seen no requests.
    test::LocalHttpServer server;
};

TEST_F(HitAskBytes, ProbesTheFullAddressOnceAndSetsTheSize)
{
    // The last number is the size the server announces; the hit must take its byte count from it
    // without downloading the picture.
    server.answer("HEAD", "/once.jpg", {200, {}, "image/jpeg", {}, 2'400'000});
    const auto hit = served("/once.jpg");
    // Under "mb" a hit of unknown size has an empty badge, and the probe is there to fill it.
    EXPECT_EQ(hit->badge(), "");
    QSignalSpy bytes(hit.get(), &Hit::bytesChanged);
    hit->askBytes();
    hit->askBytes(); // while the first probe runs
    // wait() runs the event loop, which the reply needs in order to be handled, and gives up after
    // ten seconds.
    ASSERT_TRUE(bytes.wait(10000));
    EXPECT_EQ(hit->bytes(), 2'400'000);
    EXPECT_EQ(hit->badge(), "2.4 MB");

    // A second hit of the same address asks nothing either.
    const auto again = served("/once.jpg");
    // This hit is new and its own byte count is still 0, so the only thing that can hold it back
    // is the shared record of addresses, not any state of the first hit.
    again->askBytes();
    EXPECT_TRUE(SizeUnit::asked().contains(again->full));
    // Asserted because first() below needs a request to look at.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, "HEAD");
    EXPECT_EQ(server.requests().first().headers.value("referer"), "https://pages.example/post");
}

TEST_F(HitAskBytes, AFailedProbeIsNeverRetried)
{
    // No answer is registered for this path, which makes the server refuse it.
    const auto hit = served("/missing.jpg");
    QSignalSpy noChange(hit.get(), &Hit::bytesChanged);
    hit->askBytes();
    // HEAD and the ranged GET both get 404.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor("/missing.jpg") == 2; }, 10000));

    hit->askBytes();
    // A new hit of the same address is held back as well: an address stays marked as asked even
    // when its probe failed.
    served("/missing.jpg")->askBytes();
    // A probe started afterwards ends after any retry would have reached the server.
    server.answer("HEAD", "/later.jpg", {200, {}, "image/jpeg", {}, 100});
    const auto later = served("/later.jpg");
    QSignalSpy laterBytes(later.get(), &Hit::bytesChanged);
    later->askBytes();
    ASSERT_TRUE(laterBytes.wait(10000));
    EXPECT_EQ(requestsFor("/missing.jpg"), 2);
    EXPECT_EQ(noChange.count(), 0);
    EXPECT_EQ(hit->bytes(), 0);
}

TEST_F(HitAskBytes, AsksNothingUnlessEveryConditionHolds)
{
    // Each row breaks one condition of a hit that would otherwise be probed: the unit is "mb", the
    // size is unknown, and it is a picture in a pixel format at a web address. The unit rows
    // change nothing in the hit itself.
    const struct {
        const char *name;
        const char *unit;
        std::function<void(RawHit &)> change;
    } cases[] = {
        {"unit unset", nullptr, [](RawHit &) {}},
        {"unit both", "", [](RawHit &) {}},
        {"unit mp", "mp", [](RawHit &) {}},
        {"size known", "mb", [](RawHit &r) { r.bytes = 5; }},
        {"video", "mb", [](RawHit &r) { r.kind = HitKind::video; }},
        {"svg", "mb", [](RawHit &r) { r.format = QStringLiteral("svg"); }},
        {"ai", "mb", [](RawHit &r) { r.format = QStringLiteral("ai"); }},
        {"local file", "mb", [](RawHit &r) { r.full = QStringLiteral("file:///tmp/gated.jpg"); }},
        {"inline picture", "mb", [](RawHit &r) { r.full = QStringLiteral("data:image/png;base64,AAAA"); }},
        {"no address", "mb", [](RawHit &r) { r.full.clear(); }},
        {"other scheme", "mb", [](RawHit &r) { r.full = QStringLiteral("ftp://127.0.0.1/gated.jpg"); }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useUnit(c.unit);
        RawHit raw = picture(1920, 1080);
        // The counter gives each row its own address, so an entry left by one row could not be
        // mistaken for another's.
        raw.full = server.base() + QStringLiteral("/gated%1.jpg").arg(n++);
        // Runs after the address is set, because some rows replace or clear it.
        c.change(raw);
        Hit hit(1, raw);
        hit.askBytes();
        // Looks up the address as the row left it, which for some rows is no longer the server's.
        EXPECT_FALSE(SizeUnit::asked().contains(raw.full));
    }

    // A probe that does run shows that none of the above reached the server.
    useUnit("mb");
    server.answer("HEAD", "/allowed.jpg", {200, {}, "image/jpeg", {}, 321});
    const auto allowed = served("/allowed.jpg");
    QSignalSpy bytes(allowed.get(), &Hit::bytesChanged);
    allowed->askBytes();
    ASSERT_TRUE(bytes.wait(10000));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/allowed.jpg");
}

TEST_F(HitAskBytes, ALateAnswerLeavesAKnownSizeAndADeletedHitAlone)
{
    server.answer("HEAD", "/late.jpg", {200, {}, "image/jpeg", {}, 999});
    server.answer("HEAD", "/gone.jpg", {200, {}, "image/jpeg", {}, 999});
    server.answer("HEAD", "/last.jpg", {200, {}, "image/jpeg", {}, 1});
    const auto late = served("/late.jpg");
    late->askBytes();
    // The event loop has not run since askBytes(), so this size is in place before the answer can
    // be handled. The hit has to check again when the answer comes: 7 must survive, not become
    // 999.
    late->setBytes(7); // learnt elsewhere while the probe runs
    auto gone = served("/gone.jpg");
    gone->askBytes();
    // Destroys the hit while its probe is still running. The answer must then find nothing to
    // write to; touching the deleted object could crash the test.
    gone.reset();

    // Both answers are on their way before the last probe even starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 10000));
    // Waiting for this third probe keeps the event loop running, which gives the two earlier
    // answers their chance to be handled before the final check.
    const auto last = served("/last.jpg");
    QSignalSpy lastBytes(last.get(), &Hit::bytesChanged);
    last->askBytes();
    ASSERT_TRUE(lastBytes.wait(10000));
    EXPECT_EQ(late->bytes(), 7);
}
