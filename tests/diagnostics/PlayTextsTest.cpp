// The play mode's readings of its arguments, its choice of videos and the lines it writes,
// without running the mode.
#include "diagnostics/PlayDelegate.h"

#include "runtime/EngineInfo.h"
#include "runtime/Hit.h"
#include "support/Printers.h"
#include "video/VideoSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {
// Null stands for an option that was not given and becomes nullopt, while "" stays a value that is
// present but empty. The tables below need both rows, since a missing and an empty value reach the
// reader as different arguments.
std::optional<QString> given(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Builds a table row whose name repeats its key. Words is the opposite of videos, so passing false
// gives an engine that searches words but no videos, the kind that videoEngines has to leave out.
EngineInfo engine(const char *key, bool videos = true)
{
    EngineInfo row;
    row.key = QString::fromLatin1(key);
    row.name = row.key;
    row.videos = videos;
    row.words = !videos;
    return row;
}

// Sets just the page and the kind. Title, site, full and the other fields keep their defaults, so
// a test that needs them fills them in itself.
RawHit video(const char *page)
{
    RawHit hit;
    hit.page = QString::fromUtf8(page);
    hit.kind = HitKind::video;
    return hit;
}

// Keeps the order and the repeats of the hits, so comparing its result checks which videos were
// chosen and also in what order.
QStringList pagesOf(const QList<RawHit> &hits)
{
    QStringList pages;
    for (const RawHit &hit : hits)
        pages << hit.page;
    return pages;
}

// The map is taken by value, so the caller's stays as it was. The name goes in last and would
// replace an "ev" already among the extra fields.
QVariantMap event(const char *ev, QVariantMap more = {})
{
    more.insert(QStringLiteral("ev"), QString::fromLatin1(ev));
    return more;
}
} // namespace

// The arguments start with the form's name, without the --play before it. Reading stops at the
// first argument that begins with two dashes and does not start again: in "url a --secs 3 b" the b
// is no page. A single dash ends nothing, so "-x" counts as a page, and so does text that is no
// address.
TEST(PlayTexts, PagesRunFromTheSecondArgumentToTheFirstOption)
{
    const struct {
        QStringList args;
        QStringList pages;
    } cases[] = {
        {{"url", "https://a.example/1", "https://b.example/2", "--full", "https://f.example/v.mp4"},
         {"https://a.example/1", "https://b.example/2"}},
        {{"url", "--full", "https://f.example/v.mp4"}, {}},
        {{"url", "a", "--secs", "3", "b"}, {"a"}},
        {{"url", "not an address", "-x"}, {"not an address", "-x"}},
        {{"url"}, {}},
    };
    for (const auto &each : cases)
        EXPECT_EQ(PlayDelegate::pages(each.args), each.pages) << each.args.join(u' ').toStdString();
}

// The one file given with --full goes to each page's video, however many pages there are. A page
// that is no address, such as "b", is passed on unchanged rather than dropped.
TEST(PlayTexts, PageVideosCarryTheirPageAndTheGivenFileOnly)
{
    // The size is asserted before the loop, because an empty list would run the loop no times and
    // so pass its checks.
    const QList<RawHit> videos = PlayDelegate::pageVideos({"https://a.example/1", "b"}, "https://f.example/v.mp4");
    ASSERT_EQ(videos.size(), 2);
    EXPECT_EQ(pagesOf(videos), QStringList({"https://a.example/1", "b"}));
    for (const RawHit &each : videos) {
        EXPECT_EQ(each.full, QStringLiteral("https://f.example/v.mp4"));
        EXPECT_EQ(each.kind, HitKind::video);
        EXPECT_TRUE(each.title.isEmpty() && each.site.isEmpty() && each.thumb.isEmpty());
        EXPECT_EQ(each.rank, 0);
    }
}

// A value counts when the whole text is a number: "1e1" reads as 10, but "3s" and " 3" give the
// fallback of 14. Negative and infinite values pass through seconds unchanged, and pause is what
// brings them into a range that can be waited for.
TEST(PlayTexts, SecondsReadTheWholeValueAndPausesStayKeepable)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char *value;
        double seconds;
    } readings[] = {
        {nullptr, 14}, {"3", 3}, {"2.5", 2.5}, {"+1.5", 1.5}, {"-2", -2}, {"1e1", 10},
        {"3s", 14},    {"", 14}, {" 3", 14},   {"three", 14}, {"inf", infinity},
    };
    // Comparing doubles exactly is fine here, as the finite values in the table, such as 2.5 and
    // 1.5, have exact binary forms, and infinity equals itself.
    for (const auto &each : readings)
        EXPECT_EQ(PlayDelegate::seconds(given(each.value), 14), each.seconds) << (each.value ? each.value : "(none)");
    // NaN is not equal to itself, so it can't be a row of the table above and needs a check of its
    // own.
    EXPECT_TRUE(std::isnan(PlayDelegate::seconds(given("nan"), 14)));

    // The result lies between 0 and kTimeout: -2 becomes 0, 1e300 and infinity become kTimeout.
    // NaN needs its own row because it compares false with both bounds, and it has to end as 0.
    const struct {
        double asked;
        double kept;
    } pauses[] = {
        {3, 3}, {0, 0}, {-2, 0}, {infinity, PlayDelegate::kTimeout}, {-infinity, 0}, {1e300, PlayDelegate::kTimeout},
        {std::nan(""), 0},
    };
    for (const auto &each : pauses)
        EXPECT_EQ(PlayDelegate::pause(each.asked), each.kept) << each.asked;
}

// Text that is no whole number gives 1, the same as a missing option, while a negative number is a
// number and is raised to 0. The value 99999999999999999999 does not fit qint64 and so falls back
// to 1 instead of stopping at the maximum, which the last row shows is itself still accepted.
TEST(PlayTexts, EachCountIsAWholeNumberOfZeroOrMore)
{
    const struct {
        const char *value;
        qint64 count;
    } cases[] = {
        {nullptr, 1}, {"2", 2}, {"+3", 3}, {"0", 0}, {"-4", 0}, {"1.5", 1}, {"two", 1}, {"", 1},
        {"99999999999999999999", 1}, {"9223372036854775807", std::numeric_limits<qint64>::max()},
    };
    for (const auto &each : cases)
        EXPECT_EQ(PlayDelegate::eachCount(given(each.value)), each.count) << (each.value ? each.value : "(none)");
}

// The order comes from the table and not from the names asked for: {"rumble", "bing"} still gives
// bing first. Naming an engine that has no videos, like brave, does not bring it in.
TEST(PlayTexts, VideoEnginesKeepTableOrderAndTheNamedOnes)
{
    // Brave is the row that can't search videos. It sits between two that can, so leaving it out
    // must not disturb the order of the rest.
    const QList<EngineInfo> table{engine("bing"), engine("brave", false), engine("yahoo"), engine("rumble")};
    const auto keys = [](const QList<EngineInfo> &rows) {
        QStringList found;
        for (const EngineInfo &row : rows)
            found << row.key;
        return found;
    };
    // No set at all means no filter, which is different from the empty set further down, which
    // lets no engine through.
    EXPECT_EQ(keys(PlayDelegate::videoEngines(table, std::nullopt)), QStringList({"bing", "yahoo", "rumble"}));
    EXPECT_EQ(keys(PlayDelegate::videoEngines(table, QSet<QString>{"rumble", "bing", "brave"})),
              QStringList({"bing", "rumble"}));
    // Names are compared as they stand: the blank in " yahoo" is part of the key, so it matches no
    // row.
    EXPECT_TRUE(PlayDelegate::videoEngines(table, QSet<QString>{" yahoo", "nosuch"}).isEmpty());
    EXPECT_TRUE(PlayDelegate::videoEngines(table, QSet<QString>{}).isEmpty());
}

// Goes through the engines in the order of the list and takes up to the given number of unmet
// videos from each. With one each, Bing gives a.example/1, Yahoo's first is the same video and is
// passed over for y.example/1, and Rumble gives r.example/1.
TEST(PlayTexts, ChoiceTakesNewVideosEngineByEngine)
{
    // Quiet has no entry in the results below, so an engine that reported nothing must simply add
    // no videos.
    const QList<EngineInfo> engines{engine("bing"), engine("yahoo"), engine("quiet"), engine("rumble")};
    // A QHash keeps no order of its own, so the order of the chosen videos can come from nowhere
    // but the engine list. The key "unlisted" is in no engine row, and its video must not be
    // chosen.
    const QHash<QString, QList<RawHit>> found{
        {"rumble", {video("https://r.example/1"), video("https://a.example/1")}},
        {"bing", {video("https://a.example/1"), video("https://a.example/2"), video("https://a.example/1")}},
        // Yahoo's first is Bing's first under another spelling: the same key.
        {"yahoo", {video("http://www.A.example/1"), video("https://y.example/1"), video("https://y.example/2")}},
        {"unlisted", {video("https://u.example/1")}},
    };
    EXPECT_EQ(pagesOf(PlayDelegate::choose(engines, found, 1)),
              QStringList({"https://a.example/1", "https://y.example/1", "https://r.example/1"}));
    // Bing's second is taken with two each; its repeat of the first is not.
    EXPECT_EQ(pagesOf(PlayDelegate::choose(engines, found, 2)),
              QStringList({"https://a.example/1", "https://a.example/2", "https://y.example/1", "https://y.example/2",
                           "https://r.example/1"}));
    // With a limit of 0 the engines still have results, yet none may be taken.
    EXPECT_TRUE(PlayDelegate::choose(engines, found, 0).isEmpty());
    // A video an engine reported but that was not chosen is still met: a later engine can't take it.
    const QHash<QString, QList<RawHit>> met{{"bing", {video("https://a.example/1"), video("https://a.example/2")}},
                                            {"yahoo", {video("https://a.example/2")}}};
    // Bing's limit of one is used up by its first video, but its second is marked as met all the
    // same. Yahoo has nothing else, so the choice ends with a single page.
    EXPECT_EQ(pagesOf(PlayDelegate::choose({engine("bing"), engine("yahoo")}, met, 1)), QStringList{"https://a.example/1"});
    // The largest limit works as no limit. Five different videos are left: two from Bing, two from
    // Yahoo and one from Rumble, whose a.example/1 was already met.
    EXPECT_EQ(PlayDelegate::choose(engines, found, std::numeric_limits<qint64>::max()).size(), 5);
    // The total counts what was reported, with repeats and engines outside the list: 2 + 3 + 3 + 1
    // = 9.
    EXPECT_EQ(PlayDelegate::total(found), 9);
}

// The progress is written with two decimals, so 0.4 becomes 0.40 and 1 becomes 1.00.
TEST(PlayTexts, BrowserLineNamesTheCheckpointAndWhatTheBrowserShows)
{
    EXPECT_EQ(PlayDelegate::browserLine(8, "https://a.example/watch?v=1", QStringLiteral("A video"), true, 0.4),
              QStringLiteral("BROWSER after 8s: url=https://a.example/watch?v=1 title=A video loading=yes progress=0.40"));
    // An empty address is written as nil, and so is a title that is missing.
    EXPECT_EQ(PlayDelegate::browserLine(25, QString(), std::nullopt, false, 1),
              QStringLiteral("BROWSER after 25s: url=nil title=nil loading=no progress=1.00"));
    // A title that is present but empty prints as nothing after the equals sign, unlike the
    // missing one above.
    EXPECT_EQ(PlayDelegate::browserLine(3, "https://a.example/", QString(), false, 0),
              QStringLiteral("BROWSER after 3s: url=https://a.example/ title= loading=no progress=0.00"));
    // This address has 18 + 100 = 118 characters and is cut to its first 80, with no sign in the
    // line that something was left out.
    const QString longAddress = QStringLiteral("https://a.example/") + QString(100, u'x');
    EXPECT_EQ(PlayDelegate::browserLine(3, longAddress, QString(), false, 0),
              QStringLiteral("BROWSER after 3s: url=") + longAddress.left(80) + QStringLiteral(" title= loading=no progress=0.00"));
}

// The text is split at the letter x and parts that are no numbers are skipped. The first number
// left is the width and the last the height: "1x2x3" gives 1 by 3, and "800" or "wx300" use their
// one number for both. With no number at all the size is 1000 by 562.
TEST(PlayTexts, PlayerSizeTakesTheFirstAndLastNumber)
{
    const struct {
        const char *value;
        QSizeF size;
    } cases[] = {
        {nullptr, {1000, 562}},    {"800x600", {800, 600}}, {"800", {800, 800}},       {"letters", {1000, 562}},
        {"x640xx480x", {640, 480}}, {"1x2x3", {1, 3}},       {"12.5x7.25", {12.5, 7.25}}, {"wx300", {300, 300}},
        {"", {1000, 562}},          {"x", {1000, 562}},
    };
    for (const auto &each : cases)
        EXPECT_EQ(PlayDelegate::playerSize(given(each.value)), each.size) << (each.value ? each.value : "(none)");
}

// A playlist is recognised by its file ending in small letters, so INDEX.M3U8 counts as a file,
// while a query after the ending does no harm. An empty address gives a dash.
TEST(PlayTexts, MediaKindOfThePlayedAddress)
{
    const struct {
        const char *src;
        const char *kind;
    } cases[] = {
        {"", "-"},
        {"blob:https://www.youtube.com/6a1f", "stream (blob)"},
        {"https://cdn.example/live/index.m3u8?token=1", "playlist"},
        {"https://cdn.example/dash/manifest.mpd", "playlist"},
        {"https://cdn.example/live/INDEX.M3U8", "file"},
        {"https://cdn.example/clip.webm", "file"},
        {"data:video/webm;base64,AAAA", "file"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(PlayDelegate::mediaKind(QString::fromUtf8(each.src)), QString::fromUtf8(each.kind)) << each.src;
    // A src that is a number is not turned into text: it reads as empty, as if the event had no
    // source.
    EXPECT_EQ(PlayDelegate::mediaSource({{"src", 12}}), QString());
    EXPECT_EQ(PlayDelegate::mediaSource({{"src", "https://a.example/v.mp4"}}), QStringLiteral("https://a.example/v.mp4"));
}

// An entry is the kind of source, a blank and its address. The absence of a source has an entry
// too, "none".
TEST(PlayTexts, SourceEntriesAndThePlayLine)
{
    EXPECT_EQ(PlayDelegate::sourceEntry(std::nullopt), QStringLiteral("none"));
    EXPECT_EQ(PlayDelegate::sourceEntry(VideoSource::file(QUrl("https://a.example/v.webm"), QString())),
              QStringLiteral("file https://a.example/v.webm"));
    // The address has 30 + 120 = 150 characters and is cut to 110. The word "player" before it is
    // not counted in that length.
    const QString longPlayer = QStringLiteral("https://www.youtube.com/embed/") + QString(120, u'a');
    EXPECT_EQ(PlayDelegate::sourceEntry(VideoSource::embed(QUrl(longPlayer), QUrl("https://www.youtube.com/"))),
              QStringLiteral("player ") + longPlayer.left(110));
    EXPECT_EQ(PlayDelegate::sourceEntry(VideoSource::page(QUrl("https://a.example/watch"))),
              QStringLiteral("page https://a.example/watch"));

    RawHit raw = video("https://www.example.com/watch/1");
    raw.title = QString(60, u't');
    Hit bare(1, raw);
    EXPECT_EQ(PlayDelegate::playLine(bare),
              QStringLiteral("PLAY example.com | ") + QString(50, u't') + QStringLiteral(" | page=https://www.example.com/watch/1"));
    // The file address of 22 + 80 = 102 characters is cut to 70. Once a site is set it takes the
    // place of the host, and the full part appears because there is now a file to show.
    raw.full = QStringLiteral("https://files.example/") + QString(80, u'f');
    raw.site = QStringLiteral("Example");
    Hit withFile(2, raw);
    EXPECT_EQ(PlayDelegate::playLine(withFile), QStringLiteral("PLAY Example | ") + QString(50, u't') +
                                                    QStringLiteral(" | page=https://www.example.com/watch/1 | full=") +
                                                    raw.full.left(70));
}

// A video counts as playing once there is a playing or a time event. The last entry of the sources
// is the one the line names, and the file flag decides nothing but the download part at the end.
TEST(PlayTexts, ResultLineJudgesFromTheEvents)
{
    // The media map supplies the address for the src part of the line. Position, length and
    // picture size come from the events instead.
    const QVariantMap played{{"ev", "time"}, {"t", 12.3}, {"src", "https://a.example/v.webm"}};
    // In the first row 12.3 wins although a later event says 5.0. In the second, "soon" counts as
    // 0 when positions are compared but is printed as it was written. An empty source list gives
    // "no source", whereas a list ending in "none" gives "none".
    const struct {
        const char *name;
        QStringList sources;
        QList<QVariantMap> events;
        QVariantMap media;
        bool file;
        const char *line;
    } cases[] = {
        {"playing: the furthest position, as the event wrote it",
         {"file https://a.example/v.webm"},
         {event("loadedmetadata", {{"w", 1280}, {"h", 720}, {"d", 30}}),
          event("playing", {{"t", 0}, {"d", 30}, {"w", 1280}, {"h", 720}}),
          event("time", {{"t", 12.3}, {"d", 30}, {"w", 1280}, {"h", 720}}),
          event("time", {{"t", 5.0}, {"d", 30}, {"w", 1280}, {"h", 720}})},
         played,
         true,
         "a.example: file https://a.example/v.webm -> PLAYING t=12.3 of 30s 1280x720 | src file | download: file"},
        {"missing numbers are 0 and of equal positions the first stands",
         {"page https://a.example/", "player https://p.example/1"},
         {event("playing", {{"t", "soon"}, {"w", 640}}), event("time", {{"d", 9}})},
         {},
         false,
         "a.example: player https://p.example/1 -> PLAYING t=soon of 0s 640x0 | src - | download: no file"},
        {"metadata and a pause are no playing",
         {"page https://a.example/"},
         {event("loadedmetadata", {{"w", 320}}), event("pause", {{"t", 0}})},
         {{"ev", "loadedmetadata"}, {"src", "blob:https://a.example/1"}},
         false,
         "a.example: page https://a.example/ -> not playing | src stream (blob) | download: no file"},
        {"errors: their number and the last one's code",
         {"page https://a.example/", "none"},
         {event("error", {{"code", 2}}), event("error", {{"code", 4}})},
         {{"src", "https://a.example/live.m3u8"}},
         false,
         "a.example: none -> not playing | src playlist | errors 2 code 4 | download: no file"},
        {"an error without a code, and no source at all",
         {},
         {event("error")},
         {},
         true,
         "a.example: no source -> not playing | src - | errors 1 code 0 | download: file"},
    };
    for (const auto &each : cases) {
        // The row's name is printed on failure, since the rows share this one check and its line
        // number would not tell them apart.
        EXPECT_EQ(PlayDelegate::resultLine("a.example", each.sources, each.events, each.media, each.file),
                  QString::fromUtf8(each.line))
            << each.name;
    }
}
