/*
 * Checks the functions that turn numbers into the words shown beside a download: counts, sizes,
 * rates, time left and plurals, along with line breaking, placeholders and the accent colours.
 * Most tests walk a table of inputs and expected texts. The language is shared state: speak()
 * writes the appLanguage setting, later calls follow it, and a table can therefore be run first in
 * English and then in Arabic. TearDown removes the key, so each test starts without a language,
 * which reads as English.
 */
#include "clip/EngineText.h"

#include "runtime/Settings.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

const QChar kNoBreak(0x00A0);

// Drops the first and last character once they are known to be the isolate marks, so a marked "50
// MB" of seven characters comes back as five. The check is an EXPECT because gtest's ASSERT macros
// can't be used in a function that returns a value.
QString bare(QString text)
{
    // The direction marks are checked once, by their own test; the tables compare the words.
    EXPECT_TRUE(text.startsWith(QChar(EngineText::kIsolate)) && text.endsWith(QChar(EngineText::kPopIsolate))) << text.toStdString();
    return text.mid(1, text.size() - 2);
}

class EngineTextTest : public ::testing::Test
{
protected:
    // Removes the key instead of blanking it, because the English half of the tables and the "no
    // key" check rely on its absence. It also runs when a test body stops at a failed ASSERT.
    void TearDown() override { Settings::remove(QStringLiteral("appLanguage")); }
    static void speak(const QVariant &language) { Settings::setValue(QStringLiteral("appLanguage"), language); }
};

TEST_F(EngineTextTest, arabic_only_for_the_exact_word_ar)
{
    // Has to come before the first speak(), which creates the key.
    EXPECT_FALSE(EngineText::arabic()) << "no key";
    // The match is exact: capitals, a region suffix, a leading space or a null string all mean
    // English.
    const struct {
        QVariant value;
        bool arabic;
    } cases[] = {
        {QStringLiteral("ar"), true}, {QStringLiteral("en"), false},    {QStringLiteral("AR"), false},
        {QStringLiteral("ar-SA"), false}, {QStringLiteral(" ar"), false}, {QString(), false},
    };
    for (const auto &c : cases) {
        speak(c.value);
        EXPECT_EQ(EngineText::arabic(), c.arabic) << c.value.toString().toStdString();
        EXPECT_EQ(EngineText::pick(QStringLiteral("en"), QStringLiteral("ar")), c.arabic ? u"ar" : u"en");
    }
}

TEST_F(EngineTextTest, counts_are_grouped_by_threes_with_commas)
{
    // The minus sign takes no part in the grouping, so -1234 gives "-1,234", and six digits get
    // one comma with none in front.
    const struct {
        qint64 n;
        const char *text;
    } cases[] = {{0, "0"},           {5, "5"},       {999, "999"},           {1000, "1,000"},
                 {12345, "12,345"},  {1234567, "1,234,567"}, {-5, "-5"},      {-1234, "-1,234"},
                 {100000, "100,000"}};
    for (const auto &c : cases)
        EXPECT_EQ(EngineText::count(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST_F(EngineTextTest, byte_sizes_in_rounded_megabytes_or_gigabytes_with_two_decimals)
{
    // A megabyte is 1,000,000 bytes, rounded to the nearest: 499,999 gives 0 and 500,000 gives 1.
    // The unit is chosen by the bytes and not by the rounded figure, so 999,500,000 reads "1000
    // MB" and gigabytes start at 1,000,000,000. A negative size shows as zero.
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 MB"},          {499'999, "0 MB"},           {500'000, "1 MB"},
        {999'499'999, "999 MB"}, {999'500'000, "1000 MB"},   {1'000'000'000, "1.00 GB"},
        {2'500'000'000, "2.50 GB"}, {-7'000'000, "0 MB"},    {185'626'482, "186 MB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bare(EngineText::bytes(c.bytes)), QString::fromLatin1(c.text)) << c.bytes;
}

TEST_F(EngineTextTest, rates_in_kilobytes_or_megabytes)
{
    // The smallest rate shown is 1 KB, even for zero. From 1,000,000 the unit is MB, with one
    // decimal below 10,000,000 and none from there on, which is why 9,999,999 reads "10.0 MB" and
    // 10,000,000 reads "10 MB".
    const struct {
        double rate;
        const char *text;
    } cases[] = {
        {0, "1 KB"},        {1'499, "1 KB"},          {1'500, "2 KB"},         {999'999, "1000 KB"},
        {1'000'000, "1.0 MB"}, {2'500'000, "2.5 MB"}, {9'999'999, "10.0 MB"}, {10'000'000, "10 MB"},
        {12'600'000, "13 MB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bare(EngineText::rate(c.rate)), QString::fromLatin1(c.text)) << c.rate;
}

TEST_F(EngineTextTest, sizes_and_rates_keep_their_order_inside_an_arabic_sentence)
{
    speak(QStringLiteral("ar"));
    // One pair of marks encloses number and unit together, so right-to-left layout can't swap
    // them. The code points are spelled out here to pin the constants that bare() takes on trust.
    for (const QString &text : {EngineText::bytes(50'000'000), EngineText::rate(2'500'000)}) {
        EXPECT_EQ(text.front(), QChar(0x2066));
        EXPECT_EQ(text.back(), QChar(0x2069));
        EXPECT_EQ(text.count(QChar(0x2066)), 1);
    }
    // Digits stay Western, and the unit follows the number, in Arabic too.
    EXPECT_EQ(bare(EngineText::bytes(50'000'000)), QStringLiteral("50 MB"));
}

TEST_F(EngineTextTest, plural_forms_in_english_and_arabic)
{
    const QStringList en{QStringLiteral("{0} minute"), QStringLiteral("{0} minutes")};
    // The order matters: one, two, few, many. The first two forms carry no number, as the Arabic
    // word already says it.
    const QStringList ar{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("{0} few"), QStringLiteral("{0} many")};
    // "Few" and "many" go by the last two digits: 103 leaves 3 and 110 leaves 10, both few, while
    // 111 leaves 11, many. The forms for one and two need exactly 1 and 2, so 102 is many. Zero
    // and negative numbers are many as well; English uses its singular for 1 alone.
    const struct {
        qint64 n;
        const char *english;
        const char *arabic;
    } cases[] = {
        {0, "0 minutes", "0 many"},   {1, "1 minute", "one"},        {2, "2 minutes", "two"},
        {3, "3 minutes", "3 few"},    {10, "10 minutes", "10 few"},  {11, "11 minutes", "11 many"},
        {99, "99 minutes", "99 many"}, {100, "100 minutes", "100 many"}, {102, "102 minutes", "102 many"},
        {103, "103 minutes", "103 few"}, {110, "110 minutes", "110 few"}, {111, "111 minutes", "111 many"},
        {199, "199 minutes", "199 many"}, {1003, "1003 minutes", "1003 few"}, {-3, "-3 minutes", "-3 many"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EngineText::plural(c.n, en, ar), QString::fromLatin1(c.english)) << c.n;
    speak(QStringLiteral("ar"));
    for (const auto &c : cases)
        EXPECT_EQ(EngineText::plural(c.n, en, ar), QString::fromLatin1(c.arabic)) << c.n;
}

TEST_F(EngineTextTest, time_left_in_whole_minutes_then_hours_never_zero)
{
    // Seconds are rounded to whole minutes, at least one, and the step to hours looks at the
    // rounded minutes. 5,340 s is 89 minutes and stays; 5,370 s is 89.5, rounds to 90 and becomes
    // 1.5 hours, shown as 2. So this table has no row for a single hour.
    const struct {
        double seconds;
        const char *english;
        QString arabic;
    } cases[] = {
        {0, "1 minute", QStringLiteral("دقيقة واحدة")},
        {29, "1 minute", QStringLiteral("دقيقة واحدة")},
        {30, "1 minute", QStringLiteral("دقيقة واحدة")},
        {90, "2 minutes", QStringLiteral("دقيقتين")},
        {120, "2 minutes", QStringLiteral("دقيقتين")},
        {600, "10 minutes", QStringLiteral("10 دقائق")},
        {660, "11 minutes", QStringLiteral("11 دقيقة")},
        {5'340, "89 minutes", QStringLiteral("89 دقيقة")},
        {5'370, "2 hours", QStringLiteral("ساعتين")},
        {3'600 * 1.5, "2 hours", QStringLiteral("ساعتين")},
        {10'800, "3 hours", QStringLiteral("3 ساعات")},
        {3'600 * 11, "11 hours", QStringLiteral("11 ساعة")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EngineText::left(c.seconds), QString::fromLatin1(c.english)) << c.seconds;
    speak(QStringLiteral("ar"));
    for (const auto &c : cases)
        EXPECT_EQ(EngineText::left(c.seconds), c.arabic) << c.seconds;
}

TEST_F(EngineTextTest, keep_together_breaks_only_at_the_separators)
{
    const QString line = QStringLiteral("50 MB of 186 MB · 2.5 MB/s · about 1 minute left");
    const QString kept = EngineText::keepTogether(line);
    // The line has 12 spaces: two around each of the two separators stay plain, and the other 8
    // become no-break spaces.
    EXPECT_EQ(kept.count(QStringLiteral(" · ")), 2);
    EXPECT_EQ(kept.count(u' '), 4) << "only the separators' own spaces stay breakable";
    EXPECT_EQ(kept.count(kNoBreak), 8);
    // replace() changes the string in place, so it works on a copy. Getting the first line back
    // shows that nothing but spaces was altered.
    QString back = kept;
    EXPECT_EQ(back.replace(kNoBreak, u' '), line);
    EXPECT_EQ(EngineText::keepTogether(QStringLiteral("no separator here")),
              QStringLiteral("no") + kNoBreak + QStringLiteral("separator") + kNoBreak + QStringLiteral("here"));
}

TEST_F(EngineTextTest, placeholders_fill_in_order_literally)
{
    EXPECT_EQ(EngineText::fill(QStringLiteral("{0} of {1}, {0} again"), {QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("a of b, a again"));
    // A value that itself holds a later placeholder is filled too: the rule is one pass per number.
    EXPECT_EQ(EngineText::fill(QStringLiteral("{0}|{1}"), {QStringLiteral("{1}"), QStringLiteral("x")}), QStringLiteral("x|x"));
    // A number with no value in the list keeps its placeholder in the text instead of vanishing.
    EXPECT_EQ(EngineText::fill(QStringLiteral("{2} {0}"), {QStringLiteral("a")}), QStringLiteral("{2} a"));
}

TEST_F(EngineTextTest, the_accent_colours)
{
    EXPECT_EQ(EngineLook::news(), QColor(232, 113, 10));
    EXPECT_EQ(EngineLook::ok(), QColor(79, 209, 197));
    EXPECT_EQ(EngineLook::problem(), QColor(255, 138, 128));
    EXPECT_EQ(EngineLook::button(), QColor(217, 38, 51));
}

} // namespace
