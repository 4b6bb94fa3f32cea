// The texts the probe mode prints, checked without running a search.
#include "diagnostics/ProbeDelegate.h"

#include "runtime/EngineInfo.h"
#include "runtime/Query.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
// Sets only the address and the format, the two fields the format count is tested with. Left out,
// the format is empty, so the count has to fall back on what the address tells.
RawHit picture(const QString &full, const QString &format = {})
{
    RawHit hit;
    hit.full = full;
    hit.format = format;
    return hit;
}

// Turns a compact table row into an engine: a letter present sets its flag and a letter absent
// clears it, in whatever order they stand. "WL" gives an engine for words that is also kept for
// logo searches.
EngineInfo row(const char *key, const char *flags)
{
    const QString letters = QString::fromLatin1(flags);
    EngineInfo info;
    info.key = QString::fromLatin1(key);
    info.photo = letters.contains(u'P');
    info.words = letters.contains(u'W');
    info.videos = letters.contains(u'V');
    info.logosOnly = letters.contains(u'L');
    info.home = letters.contains(u'H');
    return info;
}

// Keeps the order and any duplicates, so comparing the result also checks the order in which the
// rows were selected.
QStringList keysOf(const QList<EngineInfo> &rows)
{
    QStringList keys;
    for (const EngineInfo &info : rows)
        keys << info.key;
    return keys;
}
} // namespace

// A finished state without an error prints nil, one with an error wraps it in Optional(...). An
// error's message appears in the quoted form, so quotes inside it come out escaped, and an empty
// message still prints its pair of quotes.
TEST(ProbeTexts, StateTextNamesTheStateAndAnErrorsCase)
{
    const struct {
        EngineState state;
        QString text;
    } cases[] = {
        {EngineState::waiting(), "waiting"},
        {EngineState::searching(), "searching"},
        {EngineState::robot(), "robot"},
        {EngineState::paused(), "paused"},
        {EngineState::finished(), "finished(nil)"},
        {EngineState::finished(EngineError::robot()), "finished(Optional(MirvoImages.EngineError.robot))"},
        {EngineState::finished(EngineError::signIn()), "finished(Optional(MirvoImages.EngineError.signIn))"},
        {EngineState::finished(EngineError::timeout("Bing took too long")),
         R"(finished(Optional(MirvoImages.EngineError.timeout("Bing took too long"))))"},
        {EngineState::finished(EngineError::page(R"(couldn't open "x": no)")),
         R"(finished(Optional(MirvoImages.EngineError.page("couldn't open \"x\": no"))))"},
        {EngineState::finished(EngineError::script("")), R"(finished(Optional(MirvoImages.EngineError.script(""))))"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ProbeDelegate::stateText(c.state), c.text);
    }
}

TEST(ProbeTexts, QuotedFormEscapesQuotesBackslashesAndControlCharacters)
{
    // The null character is built from a QChar because a plain literal would end at it. In the
    // bell case the space after \x07 matters too: without it the compiler would take the following
    // "e" as another hex digit.
    const struct {
        QString text;
        QString quoted;
    } cases[] = {
        {"", R"("")"},
        {"plain words", R"("plain words")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\temp)", R"("C:\\temp")"},
        {"a\tb\nc\rd", R"("a\tb\nc\rd")"},
        {QString(QChar(0)) + "x", R"("\0x")"},
        {"bell\x07 esc\x1b del\x7f", R"("bell\u{7} esc\u{1b} del\u{7f}")"},
        {QString(QChar(0x85)), R"("\u{85}")"},
        // Only quotes, backslashes and controls: apostrophes, Arabic and emoji stay as they are.
        {"it's قطة 🐈", "\"it's قطة 🐈\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quoted.toStdString());
        EXPECT_EQ(ProbeDelegate::quoted(c.text), c.quoted);
    }
}

// The find and ask texts stand in their brackets as they are, with inner quotes unescaped, while
// each excluded word is quoted and the words are joined with a comma and a space.
TEST(ProbeTexts, MeaningLineShowsTheReadingWithQuotedExcludedWords)
{
    Query query;
    query.find = "red car";
    query.ask = "\"red car\" -truck";
    EXPECT_EQ(ProbeDelegate::meaningLine(query), R"(meaning: find=[red car] ask=["red car" -truck] not=[] big=false)");
    // The second word has quotes of its own, to show that they are escaped inside the list.
    query.not_ = {"truck", "old \"bus\""};
    query.big = true;
    EXPECT_EQ(ProbeDelegate::meaningLine(query),
              R"(meaning: find=[red car] ask=["red car" -truck] not=["truck", "old \"bus\""] big=true)");
}

// Two filters apply together: the kind of search picks the rows, and the keys can only narrow that
// choice. A key that is unknown, has a stray blank or belongs to another kind therefore adds
// nothing.
TEST(ProbeTexts, SelectionKeepsTableOrderTheKindOfSearchAndLogosOnlyInALogoSearch)
{
    // "brand" has the words flag as well, so only its logos-only flag keeps it out of a plain
    // words search. "home-x" has none of the search flags and is expected in no selection.
    const QList<EngineInfo> table{row("g", "PWV"), row("b", "WV"), row("t", "P"), row("v", "V"),
                                  row("brand", "WL"), row("home-x", "H")};
    Query words;
    Query logos;
    logos.logos = true;
    Query videos;
    videos.videos = true;
    Query photo;
    // Picture data alone makes this a search by picture; no other field is set for it.
    photo.b64 = "/9j/";
    // A picture search is one by picture even when the videos flag is set too.
    Query photoVideos = photo;
    photoVideos.videos = true;
    const struct {
        const char *name;
        Query query;
        // No set at all means no narrowing, whereas an empty set selects nothing. The two must not
        // be merged into one case.
        std::optional<QSet<QString>> keys;
        QStringList selected;
    } cases[] = {
        {"words", words, std::nullopt, {"g", "b"}},
        {"logos", logos, std::nullopt, {"g", "b", "brand"}},
        {"videos", videos, std::nullopt, {"g", "b", "v"}},
        {"photo", photo, std::nullopt, {"g", "t"}},
        {"photo with videos", photoVideos, std::nullopt, {"g", "t"}},
        {"keys in any order", words, QSet<QString>{"b", "g", "nosuch"}, {"g", "b"}},
        {"empty key set", words, QSet<QString>{}, {}},
        {"blank kept in a key", words, QSet<QString>{" b"}, {}},
        {"key of another kind", words, QSet<QString>{"v"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(ProbeDelegate::selection(table, c.query, c.keys)), c.selected);
    }
}

// The count is in characters as a reader sees them, not in UTF-16 units. A count beyond the end
// returns the whole text, and zero returns an empty one.
TEST(ProbeTexts, FirstCutsWholeCharacters)
{
    // Three emoji held together by two joiners: eight UTF-16 units that count as one character.
    // Cutting the doubled text at 1 must give all eight.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const struct {
        QString text;
        qsizetype count;
        QString cut;
    } cases[] = {
        {"", 5, ""},
        {"short", 5, "short"},
        {"shorter", 5, "short"},
        {"ab", 0, ""},
        // Two UTF-16 units, one character.
        {"🐈🐈🐈", 2, "🐈🐈"},
        // A letter with its combining accent is one character.
        {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301"},
        {family + family, 1, family},
        {family, 3, family},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ProbeDelegate::first(c.text, c.count), c.cut);
    }
}

// A hit's own format wins over its address: 5.webp marked "jpeg" counts as jpeg, and joins 4.JPG,
// whose ending is lowercased and read as jpeg, to make "jpeg 2". A data address tells its format
// by its media type. The finished entries are what is sorted, so "png 2" precedes "png2 1", as a
// space sorts before a digit.
TEST(ProbeTexts, FormatEntriesCountEachWordSortedWithUnknownFirst)
{
    const struct {
        const char *name;
        QList<RawHit> hits;
        QStringList entries;
    } cases[] = {
        {"no hits", {}, {}},
        {"format or the address's",
         {picture("https://a.example/1.png"), picture("https://a.example/2", "png"), picture("https://a.example/3.svg"),
          picture("https://a.example/4.JPG"), picture("https://a.example/5.webp", "jpeg")},
         {"jpeg 2", "png 2", "svg 1"}},
        {"nothing tells",
         {picture("https://a.example/logo"), picture(""), picture("https://a.example/x.pdf"),
          picture("data:image/svg+xml;base64,PHN2Zz4=")},
         {"? 2", "pdf 1", "svg 1"}},
        {"entries sort as texts", {picture("", "png2"), picture("", "png"), picture("", "png")}, {"png 2", "png2 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProbeDelegate::formatEntries(c.hits), c.entries);
    }
}

// A negative number becomes 0, but a text that isn't a whole number gives 3. The largest 64-bit
// value is still taken, and one more falls back to 3 instead of being clamped.
TEST(ProbeTexts, ShowCountIsAWholeNumberOrThree)
{
    const struct {
        std::optional<QString> value;
        qint64 count;
    } cases[] = {
        {std::nullopt, 3},
        {"", 3},
        {"0", 0},
        {"+2", 2},
        {"12", 12},
        {"-4", 0},
        {"2.5", 3},
        {" 2", 3},
        {"two", 3},
        {"+", 3},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)").toStdString());
        EXPECT_EQ(ProbeDelegate::showCount(c.value), c.count);
    }
}

// Every text is made longer than its limit, so that a changed limit shows: the full address has
// 138 characters and is cut at 110.
TEST(ProbeTexts, HitLinesCutEachFieldToItsLength)
{
    RawHit still;
    still.kind = HitKind::copy;
    still.title = QString(60, u't');
    still.width = 1920;
    still.height = 1080;
    still.full = "https://a.example/" + QString(120, u'f');
    still.thumb = "https://t.example/" + QString(80, u'h');
    still.page = "https://p.example/" + QString(90, u'p');
    EXPECT_EQ(ProbeDelegate::hitLine(still), "   [copy] " + QString(50, u't') + " | 1920x1080 | full=" +
                                                 still.full.left(110) + " | thumb=" + still.thumb.left(70) +
                                                 " | page=" + still.page.left(80));

    // Fields without a value keep their labels, and an unknown size prints as 0x0, so the line's
    // layout stays the same.
    RawHit web;
    web.kind = HitKind::web;
    web.title = "Tabby";
    EXPECT_EQ(ProbeDelegate::hitLine(web), "   [web] Tabby | 0x0 | full= | thumb= | page=");
    web.kind = HitKind::similar;
    EXPECT_TRUE(ProbeDelegate::hitLine(web).startsWith("   [similar] Tabby"));

    // A video has a layout of its own, with the page before the thumbnail and shorter limits for
    // both. The channel name is cut at 20 characters, which here leaves a trailing space before
    // the separator. 3725 seconds are 1 hour, 2 minutes and 5 seconds, hence 1:02:05.
    RawHit video;
    video.kind = HitKind::video;
    video.title = "A long walk";
    video.by = "Someone with a long channel name";
    video.duration = 3725;
    video.views = 1234567;
    video.date = "3 days ago";
    video.page = "https://v.example/" + QString(80, u'p');
    video.thumb = "https://i.example/" + QString(80, u'i');
    EXPECT_EQ(ProbeDelegate::hitLine(video), "   [video] A long walk | Someone with a long  | 1:02:05 | 1234567 views | "
                                             "3 days ago | page=" +
                                                 video.page.left(70) + " | thumb=" + video.thumb.left(60));
    // Under an hour the hours are dropped and the minutes aren't padded: 65 seconds give 1:05.
    video.duration = 65;
    EXPECT_TRUE(ProbeDelegate::hitLine(video).contains(" | 1:05 | "));
}

// The vector line leaves the page out even though the hit has one, and its limits differ from
// those of the hit line: 100 for the full address and 90 for the thumbnail.
TEST(ProbeTexts, VectorAndMatchLines)
{
    RawHit hit;
    hit.title = QString(55, u'L');
    hit.full = "https://a.example/" + QString(130, u'f');
    hit.thumb = "https://t.example/" + QString(100, u'h');
    hit.page = "https://p.example/" + QString(200, u'p');
    EXPECT_EQ(ProbeDelegate::vectorLine(hit), "   [vector] " + QString(50, u'L') + " | full=" + hit.full.left(100) +
                                                  " | thumb=" + hit.thumb.left(90));
    // The page address whole, the full one cut.
    EXPECT_EQ(ProbeDelegate::matchLine(hit), "   [match] " + hit.page + " | full=" + hit.full.left(120));
}

// The pattern is searched for anywhere in the page address, so "example/(red|blue)" finds the red
// page but not the one with a capital B.
TEST(ProbeTexts, MatchingReadsThePatternCaseSensitivelyAndAnInvalidOneMatchesNothing)
{
    RawHit red;
    red.page = "https://cars.example/red/1";
    RawHit blue;
    blue.page = "https://autos.example/Blue";
    // Its page address is empty: the empty pattern matches it like the others, and "^$" matches it
    // alone.
    RawHit none;
    const QList<RawHit> hits{red, blue, none};
    const struct {
        QString pattern;
        QStringList pages;
    } cases[] = {
        {"example/(red|blue)", {red.page}},
        {"Blue$", {blue.page}},
        {"", {red.page, blue.page, ""}},
        {"^$", {""}},
        {"(", {}},
        {"[a-", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        QStringList pages;
        for (const RawHit &hit : ProbeDelegate::matching(hits, c.pattern))
            pages << hit.page;
        EXPECT_EQ(pages, c.pages);
    }
}
