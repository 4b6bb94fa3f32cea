#include "runtime/Meaning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

Strings plain(const QStringList &list)
{
    Strings out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

struct Reading {
    std::string typed;
    std::string find;
    Strings excluded;
    Strings phrases;
    bool either;
    bool big;
    std::string ask;
};

void expectReading(const Reading &row)
{
    SCOPED_TRACE("typed: [" + row.typed + "]");
    const Meaning m = Meaning::of(q(row.typed));
    EXPECT_EQ(m.find.toStdString(), row.find);
    EXPECT_EQ(plain(m.not_), row.excluded);
    EXPECT_EQ(plain(m.phrases), row.phrases);
    EXPECT_EQ(m.either, row.either);
    EXPECT_EQ(m.big, row.big);
    EXPECT_EQ(m.ask().toStdString(), row.ask);
}

TEST(MeaningOf, ReadsEnglishWantedWordsExclusionsPhrasesAndFlags)
{
    const std::vector<Reading> rows{
        {"red car -night", "red car", {"night"}, {}, false, false, "red car -night"},
        {"sunset -Beach", "sunset", {"Beach"}, {}, false, false, "sunset -Beach"},
        {"-5 degrees", "-5 degrees", {}, {}, false, false, "-5 degrees"},
        {"\"sports car\" without people", "sports car", {"people"}, {"sports car"}, false, false,
         "\"sports car\" -people"},
        {"cats or dogs", "cats or dogs", {}, {}, true, false, "cats OR dogs"},
        {"cats OR dogs", "cats OR dogs", {}, {}, true, false, "cats OR dogs"},
        {"4k wallpaper mountains", "4k wallpaper mountains", {}, {}, false, true,
         "4k wallpaper mountains"},
        {"big cats", "big cats", {}, {}, false, true, "big cats"},
        {"beach without people and boats", "beach", {"people", "boats"}, {}, false, false,
         "beach -people -boats"},
        {"tree without leaves or snow", "tree", {"leaves", "snow"}, {}, false, false,
         "tree -leaves -snow"},
        {"people without umbrellas in the rain", "people in the rain", {"umbrellas"}, {}, false,
         false, "people in the rain -umbrellas"},
        {"dog without a leash walking", "dog walking", {"leash"}, {}, false, false,
         "dog walking -leash"},
        {"cars without red trucks parked", "cars parked", {"red trucks"}, {}, false, false,
         "cars parked -\"red trucks\""},
        {"car but not red, blue", "car blue", {"red"}, {}, false, false, "car blue -red"},
        {"cats rather than dogs", "cats", {"dogs"}, {}, false, false, "cats -dogs"},
        {"logo free of text", "logo", {"text"}, {}, false, false, "logo -text"},
        {"cat not only black", "cat not only black", {}, {}, false, false, "cat not only black"},
        {"small but cute", "small but cute", {}, {}, false, false, "small but cute"},
        {"dogs without,", "dogs", {}, {}, false, false, "dogs"},
        {"without", "without", {}, {}, false, false, "without"},
        {"-cats", "-cats", {"cats"}, {}, false, false, "-cats -cats"},
        {"sans serif font", "sans serif font", {"serif font"}, {}, false, false,
         "sans serif font -\"serif font\""},
        {"cats without \"black dogs\"", "cats", {"black dogs"}, {"black dogs"}, false, false,
         "cats -\"black dogs\""},
        {"\"red car", "\"red car", {}, {}, false, false, "\"red car"},
    };
    for (const Reading &row : rows)
        expectReading(row);
}

TEST(MeaningOf, ReadsArabicNegationsConjunctionsAndQualityWords)
{
    const std::vector<Reading> rows{
        {"صور بدون قطط والكلاب", "صور", {"قطط", "الكلاب"}, {}, false, false,
         "صور -قطط -الكلاب"},
        {"صورة غير واضحة", "صورة", {"واضحة"}, {}, false, false, "صورة -واضحة"},
        {"غير واضح", "غير واضح", {}, {}, false, false, "غير واضح"},
        {"خلفيات جبال", "خلفيات جبال", {}, {}, false, true, "خلفيات جبال"},
        {"صور ما عدا القطط", "صور", {"القطط"}, {}, false, false, "صور -القطط"},
        {"صور بدون قطط، كلاب", "صور كلاب", {"قطط"}, {}, false, false, "صور كلاب -قطط"},
        {"قطط أو كلاب", "قطط أو كلاب", {}, {}, true, false, "قطط OR كلاب"},
        {"-٣ قطط", "-٣ قطط", {}, {}, false, false, "-٣ قطط"},
    };
    for (const Reading &row : rows)
        expectReading(row);
}

TEST(MeaningOf, TreatsTypographicQuotesAsPlainQuotes)
{
    const std::vector<Reading> rows{
        {"\u201Cold town\u201D no cars, no people", "old town", {"cars", "people"}, {"old town"},
         false, false, "\"old town\" -cars -people"},
        {"\u00ABold town\u00BB no cars, no people", "old town", {"cars", "people"}, {"old town"},
         false, false, "\"old town\" -cars -people"},
        {"\u00AB 4k sky \u00BB", "4k sky", {}, {"4k sky"}, false, true, "\"4k sky\""},
    };
    for (const Reading &row : rows)
        expectReading(row);
}

TEST(MeaningOf, BoundsNegationScopes)
{
    const std::vector<Reading> rows{
        // The seventh word is no longer excluded; the rest reads as wanted words again.
        {"cats without b and c and d and e and f and g and h", "cats and h",
         {"b", "c", "d", "e", "f", "g"}, {}, false, false, "cats and h -b -c -d -e -f -g"},
        {"cats without a and b", "cats", {"b"}, {}, false, false, "cats -b"},
        {"cats without hd", "cats", {"hd"}, {}, false, true, "cats -hd"},
    };
    for (const Reading &row : rows)
        expectReading(row);
}

TEST(MeaningOf, HoldsNegatedDuplicatesOnceAndMinusDuplicatesTwice)
{
    const std::vector<Reading> rows{
        {"cats without dogs, without dogs", "cats", {"dogs"}, {}, false, false, "cats -dogs"},
        {"cats no dogs and dogs", "cats", {"dogs"}, {}, false, false, "cats -dogs"},
        {"cats -dogs -dogs", "cats", {"dogs", "dogs"}, {}, false, false, "cats -dogs -dogs"},
    };
    for (const Reading &row : rows)
        expectReading(row);
}

TEST(MeaningOf, EmptyWhitespaceAndCommaOnlyTextMeanNothing)
{
    for (const std::string typed : {"", "   ", " \t\n ", ",", " , ,,", "،،"}) {
        expectReading({typed, "", {}, {}, false, false, ""});
    }
}

TEST(MeaningWords, SplitsNamesIntoLowerCaseWords)
{
    const std::vector<std::pair<std::string, Strings>> rows{
        {"redCarPhoto_2024.jpg", {"red", "car", "photo", "2024", "jpg"}},
        {"ABCdef", {"abcdef"}},
        {"sunset-over the.sea", {"sunset", "over", "the", "sea"}},
        {"", {}},
        {"--__..", {}},
        // Diacritics stay inside their word.
        {"قِطَّة-صغيرة", {"قِطَّة", "صغيرة"}},
    };
    for (const auto &[name, expected] : rows) {
        SCOPED_TRACE("name: [" + name + "]");
        EXPECT_EQ(plain(Meaning::words(q(name))), expected);
    }
}

TEST(MeaningStem, ReducesPluralsAndFoldsArabicSpellings)
{
    const std::vector<std::pair<std::string, std::string>> rows{
        {"boxes", "box"},   {"buses", "bus"},   {"churches", "church"}, {"dishes", "dish"},
        {"cars", "car"},    {"toes", "toe"},    {"bus", "bus"},         {"gas", "gas"},
        {"glass", "glass"}, {"news", "new"},    {"horses", "hors"},     {"cat", "cat"},
        {"قِطَّة", "قطه"},    {"أحمد", "احمد"},    {"إسلام", "اسلام"},       {"آمال", "امال"},
        {"ٱلله", "الله"},     {"مصطفى", "مصطفي"},  {"كـتاب", "كتاب"},        {"هٰذا", "هذا"},
    };
    for (const auto &[word, expected] : rows) {
        SCOPED_TRACE("word: [" + word + "]");
        EXPECT_EQ(Meaning::stem(q(word)).toStdString(), expected);
    }
}

TEST(MeaningNames, FindsExcludedItemsInNames)
{
    struct Row {
        Strings excluded;
        std::string name;
        bool mentioned;
    };
    const std::vector<Row> rows{
        {{"people"}, "Crowd of People at beach", true},
        {{"dog"}, "dogs running", true},
        {{"stop"}, "stopped car", true},
        {{"bag"}, "bagged", true},
        {{"walk"}, "walking dogs", true},
        {{"run"}, "running", true},
        {{"run"}, "runner", false},
        {{"red car"}, "a red car", true},
        {{"red car"}, "car painted red", true},
        {{"red car"}, "red bus", false},
        {{"horses"}, "horse riding", false},
        {{"horses"}, "wild horses", true},
        {{"city"}, "cities", false},
        {{"child"}, "children", false},
        {{"cup"}, "cupful of tea", true},
        {{"night"}, "redCarAtNight.jpg", true},
        {{"boats", "night"}, "night sky", true},
        {{}, "night sky", false},
        {{"night"}, "", false},
        {{"--"}, "night", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("name: [" + row.name + "]");
        QStringList excluded;
        for (const std::string &item : row.excluded)
            excluded.append(q(item));
        EXPECT_EQ(Meaning::names(excluded, q(row.name)), row.mentioned);
    }
}

TEST(MeaningNames, MatchesArabicAcrossDiacriticsAlefFormsAndTehMarbuta)
{
    struct Row {
        std::string excluded;
        std::string name;
        bool mentioned;
    };
    const std::vector<Row> rows{
        {"قطة", "صورة قطه صغيرة", true},
        {"قطة", "صورة قِطَّة صغيرة", true},
        {"قِطَّة", "قطة", true},
        {"أسد", "اسد في الغابة", true},
        {"اسد", "إسد_الغابة.jpg", true},
        {"مستشفى", "مستشفي المدينة", true},
        {"قطة", "كلب في الحديقة", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("excluded: [" + row.excluded + "] name: [" + row.name + "]");
        EXPECT_EQ(Meaning::names({q(row.excluded)}, q(row.name)), row.mentioned);
    }
}

} // namespace
