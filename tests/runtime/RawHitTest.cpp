/*
 * Pins down how JSON search answers become lists of RawHit rows. The small readers (text, whole
 * number, duration, count, date) are checked first on single values, because RawHit::list builds
 * each row from such values. The list tests then cover which answers and rows are accepted, how
 * the kind is chosen and how ranks are numbered. The last test covers the key that makes two
 * addresses of the same picture or video compare equal. Most tests are tables of input and
 * expected output, so a new edge case is usually one more table row.
 */
#include "runtime/RawHit.h"

#include "runtime/Net.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <gtest/gtest.h>

#include <limits>

namespace {
// Wraps a JSON literal so the readers see exactly the value a row member would hold.
QJsonValue json(const char *literal)
{
    // The brackets are needed because a JSON document is parsed from an array or object at the top
    // level, not from a bare value such as 12 or null. Text that doesn't parse gives an empty
    // array, so at(0) then returns an undefined value.
    return QJsonDocument::fromJson(QByteArray("[") + literal + "]").array().at(0);
}
} // namespace

TEST(HitKind, ReadsKindWordsExactlyAndRawValuesInRange)
{
    EXPECT_EQ(hitKind(QStringLiteral("copy")), HitKind::copy);
    EXPECT_EQ(hitKind(QStringLiteral("web")), HitKind::web);
    EXPECT_EQ(hitKind(QStringLiteral("video")), HitKind::video);
    // An unknown word, a wrong case or an empty text still gives a kind: similar is the fallback.
    // Only the numeric form below can answer with no value.
    for (const char *word : {"similar", "Video", "COPY", "", "photo"})
        EXPECT_EQ(hitKind(QString::fromUtf8(word)), HitKind::similar) << word;
    EXPECT_EQ(hitKind(0), HitKind::copy);
    EXPECT_EQ(hitKind(3), HitKind::video);
    // 0 to 3 are the accepted raw values, so one step outside either end has to give nothing
    // instead of an invalid enum value.
    EXPECT_FALSE(hitKind(4).has_value());
    EXPECT_FALSE(hitKind(-1).has_value());
    // The order of the enumerators is relied on as well as their names, so reordering them breaks
    // these comparisons.
    EXPECT_LT(HitKind::copy, HitKind::similar);
    EXPECT_LT(HitKind::web, HitKind::video);
}

TEST(RawHitReaders, Str)
{
    EXPECT_EQ(RawHit::str(json("\"text\"")), "text");
    EXPECT_EQ(RawHit::str(json("12")), "12");
    EXPECT_EQ(RawHit::str(json("1.5")), "1.5");
    // Booleans read as the digits 1 and 0, not as words, while null, arrays, objects and undefined
    // values all read as empty text.
    EXPECT_EQ(RawHit::str(json("true")), "1");
    EXPECT_EQ(RawHit::str(json("false")), "0");
    EXPECT_EQ(RawHit::str(json("null")), "");
    EXPECT_EQ(RawHit::str(json("[1]")), "");
    EXPECT_EQ(RawHit::str(json("{}")), "");
    EXPECT_EQ(RawHit::str(QJsonValue(QJsonValue::Undefined)), "");
}

TEST(RawHitReaders, Int)
{
    // Numbers are cut toward zero, so -12.7 gives -12. Texts are read by their digits alone: "1.5"
    // loses its point and gives 15, "-5" loses its sign and gives 5, and "wide" has no digits and
    // gives 0.
    const struct {
        const char *value;
        qint64 expected;
    } cases[] = {
        {"12.7", 12},        {"-12.7", -12},     {"true", 1},           {"\"1,920\"", 1920},
        {"\"1920px\"", 1920}, {"\"1.5\"", 15},    {"\"wide\"", 0},       {"1919.9", 1919},
        {"\"\"", 0},         {"null", 0},        {"[3]", 0},            {"\"-5\"", 5},
        // Arabic-Indic digits are numeric but not ASCII, so the text doesn't read.
        {"\"\u0661\u0662\"", 0},
        // Out of range: clamped for numbers, 0 for texts.
        {"1e300", std::numeric_limits<qint64>::max()},
        {"-1e300", std::numeric_limits<qint64>::min()},
        {"\"99999999999999999999\"", 0},
    };
    for (const auto &c : cases) {
        // Names the input in a failure message, since all rows of the table fail at the same line.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RawHit::int_(json(c.value)), c.expected);
    }
}

TEST(RawHitReaders, Seconds)
{
    // Colon texts add up from the right: "1:02:03" is 3600 + 120 + 3 = 3723. An empty part is
    // skipped and takes no place, so "1::30" is 60 + 30 = 90, not 3630. In the PT form a number
    // without a unit letter adds nothing, so "PT1H30" stays 3600, and the letters must be upper
    // case.
    const struct {
        const char *value;
        qint64 expected;
    } cases[] = {
        {"63", 63},           {"\"63\"", 63},         {"\"1:03\"", 63},        {"\"0:01:03\"", 63},
        {"\"PT1M3S\"", 63},   {"\"PT1H2M3S\"", 3723}, {"\"PT45S\"", 45},       {"\"PT2M\"", 120},
        {"\"PT1H30\"", 3600}, {"\"1:02:03\"", 3723},  {"\"4:05\"", 245},       {"\"1::30\"", 90},
        {"\"63.9\"", 63},     {"\"1:x\"", 0},         {"\"4 min\"", 0},        {"\"\"", 0},
        {"\" \\t 4:05 \"", 245}, {"63.9", 63},        {"true", 1},             {"null", 0},
        {"{}", 0},            {"\"pt1m\"", 0},
        // Huge values saturate instead of wrapping.
        {"\"PT99999999999999999999H\"", std::numeric_limits<qint64>::max()},
        {"\"9999999999999999:9999999999999999:9999\"", std::numeric_limits<qint64>::max()},
        {"\"1e30\"", std::numeric_limits<qint64>::max()},
        {"\"nan\"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RawHit::seconds(json(c.value)), c.expected);
    }
}

TEST(RawHitReaders, Count)
{
    // The suffix multiplies by a thousand, a million or a billion and the result is cut, not
    // rounded. In floating point 2.01 * 1000 falls just short of 2010, hence 2009. A text with two
    // points isn't a number and gives 0, and a product too large for qint64 stops at its maximum.
    const struct {
        const char *value;
        qint64 expected;
    } cases[] = {
        {"\"1.2K views\"", 1200},      {"\"3 M\"", 3000000},    {"\"no views\"", 0},
        {"1234", 1234},                {"\"1,234,567 views\"", 1234567},
        {"\"2 billion\"", 2000000000}, {"\"2.01k\"", 2009},     {"\"1.2.3\"", 0},
        {"\".\"", 0},                  {"\"15\"", 15},          {"null", 0},
        {"\"999999999999 b\"", std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RawHit::count(json(c.value)), c.expected);
    }
}

TEST(RawHitReaders, Time)
{
    // Dates read as UTC seconds: 10:20:30 adds 37230 to midnight's 1709596800, and an offset of
    // +01:00 takes 3600 off again. When what follows the date isn't a time in the expected form,
    // fractional seconds included, the date alone counts. Relative dates, month names,
    // single-digit months and impossible dates give 0.
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"2024-03-05", 1709596800},
        {"2024-03-05T10:20:30Z", 1709634030},
        {"2024-03-05T10:20:30+01:00", 1709634030 - 3600},
        {"2024-03-05T10:20:30.5Z", 1709596800},
        {"2024-03-05 and later", 1709596800},
        {"5 days ago", 0},
        {"Mar 5, 2024", 0},
        {"2024-3-5", 0},
        {"2024-13-45", 0},
        {"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(RawHit::time(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(RawHitList, AnswersWithoutRowsGiveNothing)
{
    // Rows are taken from a top-level array or from an array under "hits". One member that isn't
    // an object, like the 7 here, voids the whole answer, even though its neighbours would be good
    // rows. An array under another name such as "items" isn't looked at.
    for (const char *text : {"[]", "{}", "{\"hits\":[]}", "{\"hits\":{}}", "", "null", "not json", "5",
                             "[{\"full\":\"https://a/x.jpg\"}, 7, {\"full\":\"https://a/y.jpg\"}]",
                             "{\"items\":[{\"full\":\"https://a/x.jpg\"}]}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(RawHit::list(QString::fromUtf8(text)).isEmpty());
    }
}

TEST(RawHitList, ReadsEveryMember)
{
    // Each member needs some conversion here, so a reader wired to the wrong field shows up. There
    // is no "when" member, so the time has to come from the date.
    const QString answer = QStringLiteral(R"({"more": 1, "hits": [{
        "page": "https://site.example/p/1", "full": "//img.example/full.jpg", "thumb": "//img.example/t.jpg",
        "goto": "//engine.example/r?u=1", "title": "  A red car \n", "site": " site.example ",
        "fmt": "JPEG", "w": "1,920", "h": 1080.6, "bytes": "250000", "kind": "copy",
        "by": " Someone ", "date": " 2024-03-05 ", "dur": "PT1M3S", "views": "1.2K views",
        "nsfw": 1, "extra": "ignored"}]})");
    const QList<RawHit> rows = RawHit::list(answer, 5);
    // Stops the test here if the row was dropped, since first() on an empty list is undefined.
    ASSERT_EQ(rows.size(), 1);
    const RawHit &hit = rows.first();
    EXPECT_EQ(hit.page, "https://site.example/p/1");
    EXPECT_EQ(hit.full, "https://img.example/full.jpg");
    EXPECT_EQ(hit.thumb, "https://img.example/t.jpg");
    // Only the picture addresses get "https:" put in front; the goto address keeps its leading
    // slashes. In the same way title, by and date are trimmed, while site keeps its spaces.
    EXPECT_EQ(hit.goto_, "//engine.example/r?u=1");
    EXPECT_EQ(hit.title, "A red car");
    EXPECT_EQ(hit.site, " site.example ");
    EXPECT_EQ(hit.format, "JPEG");
    EXPECT_EQ(hit.width, 1920);
    EXPECT_EQ(hit.height, 1080);
    EXPECT_EQ(hit.bytes, 250000);
    EXPECT_EQ(hit.kind, HitKind::copy);
    EXPECT_EQ(hit.by, "Someone");
    EXPECT_EQ(hit.date, "2024-03-05");
    EXPECT_DOUBLE_EQ(hit.when, 1709596800);
    EXPECT_EQ(hit.duration, 63);
    EXPECT_EQ(hit.views, 1200);
    EXPECT_TRUE(hit.nsfw);
    // The rank is the start value passed to list plus the row's index, here 5 + 0.
    EXPECT_EQ(hit.rank, 5);
    // The answer doesn't set these last three, so a fresh row must hold their defaults.
    EXPECT_FALSE(hit.offTopic);
    EXPECT_EQ(hit.group, 0);
    EXPECT_FALSE(hit.keep);
}

TEST(RawHitList, FlagsAndTimes)
{
    // A numeric "when" wins over the date, and a text one is ignored in favour of it. The nsfw
    // flag accepts true or a non-zero number, but not the text "true".
    const QList<RawHit> rows = RawHit::list(QStringLiteral(R"([
        {"full": "https://a/1.jpg", "nsfw": true, "date": "2024-03-05", "when": 12.5},
        {"full": "https://a/2.jpg", "nsfw": "true", "date": "2024-03-05T10:20:30Z", "when": "soon"},
        {"full": "https://a/3.jpg", "nsfw": 0}])"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].nsfw);
    EXPECT_DOUBLE_EQ(rows[0].when, 12.5);
    EXPECT_FALSE(rows[1].nsfw);
    EXPECT_DOUBLE_EQ(rows[1].when, 1709634030);
    EXPECT_FALSE(rows[2].nsfw);
    EXPECT_DOUBLE_EQ(rows[2].when, 0);
}

TEST(RawHitList, KeepsOnlyRowsThatCanBeShown)
{
    // A video needs a page; the other kinds need a full picture or a thumbnail. A given kind
    // replaces the row's own before that check, so the row with two pictures and kind "video" is
    // dropped by itself for lack of a page, but kept when web is given.
    const struct {
        const char *row;
        std::optional<HitKind> given;
        bool kept;
        HitKind kind;
    } cases[] = {
        {R"({"full": "//x.example/a.jpg"})", std::nullopt, true, HitKind::similar},
        {R"({"page": "https://x.example/p"})", std::nullopt, false, HitKind::similar},
        {R"({"page": "https://x.example/p"})", HitKind::video, true, HitKind::video},
        {R"({"page": "https://x.example/p", "kind": "video"})", std::nullopt, true, HitKind::video},
        {R"({"full": "https://x/a.jpg", "thumb": "https://x/t.jpg", "kind": "video"})", std::nullopt, false, HitKind::video},
        {R"({"full": "https://x/a.jpg", "thumb": "https://x/t.jpg", "kind": "video"})", HitKind::web, true, HitKind::web},
        {R"({"thumb": "https://x/t.jpg", "kind": "copy"})", HitKind::similar, true, HitKind::similar},
        {R"({"title": "nothing to show"})", HitKind::web, false, HitKind::web},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QList<RawHit> rows = RawHit::list(QString::fromUtf8("[") + QString::fromUtf8(c.row) + "]", 0, c.given);
        ASSERT_EQ(rows.size(), c.kept ? 1 : 0);
        if (c.kept)
            EXPECT_EQ(rows.first().kind, c.kind);
    }
    const QList<RawHit> one = RawHit::list(QStringLiteral(R"([{"full": "//x.example/a.jpg"}])"), 7);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first().full, "https://x.example/a.jpg");
    EXPECT_EQ(one.first().rank, 7);
}

TEST(RawHitList, DroppedRowsStillCountForLaterRanks)
{
    // Ranks follow the position in the answer, not in the result: the dropped middle row uses up
    // 1001, so the third gets 1002.
    const QList<RawHit> rows = RawHit::list(QStringLiteral(R"([
        {"full": "https://a/0.jpg"}, {"title": "no picture"}, {"thumb": "https://a/2.jpg"}])"), 1000);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].rank, 1000);
    EXPECT_EQ(rows[1].rank, 1002);
}

TEST(RawHitKey, FoldsSchemeWwwAndCase)
{
    auto picture = [](const char *full, const char *thumb = "") {
        RawHit hit;
        hit.full = QString::fromUtf8(full);
        hit.thumb = QString::fromUtf8(thumb);
        return hit;
    };
    // Case is folded over the whole address, path and query included, and http and https count as
    // the same.
    EXPECT_EQ(picture("HTTPS://WWW.Example.COM/Pic.JPG?a=1").key(), picture("http://www.example.com/pic.jpg?a=1").key());
    EXPECT_EQ(picture("https://www.example.com/a.jpg").key(), "example.com/a.jpg");
    EXPECT_EQ(picture("", "https://example.com/t.jpg").key(), "example.com/t.jpg");
    // Query and fragment stay in the key, because on most hosts a different query can mean a
    // different picture.
    EXPECT_EQ(picture("https://example.com/a.jpg?size=1#f").key(), "example.com/a.jpg?size=1#f");
    EXPECT_NE(picture("https://example.com/a.jpg?size=1").key(), picture("https://example.com/a.jpg?size=2").key());
    // "www." goes only at the very start, once.
    EXPECT_EQ(picture("www.www.example.com/a").key(), "www.example.com/a");
    // For this host the query is cut off, so two links that differ only in their sig value count
    // as one picture. The escape %3D comes out as %3d through the case folding.
    EXPECT_EQ(picture("https://drscdn.500px.org/photo/1/m%3D900/v2?sig=abc").key(), "drscdn.500px.org/photo/1/m%3d900/v2");
    EXPECT_EQ(picture("https://drscdn.500px.org/photo/1?sig=a").key(), picture("https://drscdn.500px.org/photo/1?sig=b").key());

    // An embedded picture is keyed by a hash of its text, which keeps the key short however large
    // the data is.
    const RawHit dataThumb = picture("", "data:image/png;base64,AAAA");
    EXPECT_EQ(dataThumb.key(), "data:" + Net::hash(QStringLiteral("data:image/png;base64,AAAA")));
    // Only the exact lower-case "data:" counts.
    EXPECT_EQ(picture("DATA:image/png;base64,AAAA").key(), "data:image/png;base64,aaaa");

    // A video is keyed by its page, since the picture is only its preview. Without a page it falls
    // back to the picture's address.
    RawHit video = picture("https://img.example/v.jpg");
    video.kind = HitKind::video;
    video.page = QStringLiteral("https://www.video.example/watch?v=1");
    EXPECT_EQ(video.key(), "video.example/watch?v=1");
    video.page.clear();
    EXPECT_EQ(video.key(), "img.example/v.jpg");
    // A row with no address at all has an empty key, so all such rows share it.
    EXPECT_EQ(RawHit().key(), "");
}
