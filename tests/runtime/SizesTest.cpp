/*
 * Pins the exact texts the Sizes functions give for byte, pixel and view counts, lengths in
 * seconds and dates. Most tests pass a function and a table of inputs to one helper, with inputs
 * on both sides of the points where the unit, the number of decimals or the rounding changes. The
 * last test repeats some inputs under German locales, which belong to the whole process and so
 * have to be put back.
 */
#include "runtime/Sizes.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

struct NumberCase {
    qint64 value;
    const char *text;
};

// Accepts whatever callable turns a number into a QString. The trace names the input, because the
// comparison prints just the two texts.
template<typename Show>
void expectTexts(Show show, const std::vector<NumberCase> &cases)
{
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        EXPECT_EQ(show(c.value).toStdString(), c.text);
    }
}

} // namespace

// Zero bytes still read 1 KB. Halves go up here: 2500 bytes are 2.5 KB and read 3 KB.
TEST(SizesMb, ShowsKilobytesBelowATwentiethOfAMegabyte)
{
    expectTexts(Sizes::mb, {
        {0, "1 KB"},
        {300, "1 KB"},
        {499, "1 KB"},
        {1500, "2 KB"},
        {2500, "3 KB"},
        {45'000, "45 KB"},
        {49'499, "49 KB"},
        {49'999, "50 KB"},
    });
}

// 50'000 bytes are 0.05 MB, which one decimal shows as 0.1.
TEST(SizesMb, ShowsOneDecimalBelowNineAndAHalfMegabytes)
{
    expectTexts(Sizes::mb, {
        {50'000, "0.1 MB"},
        {1'234'567, "1.2 MB"},
        {1'250'000, "1.2 MB"},
        {9'949'999, "9.9 MB"},
    });
}

// The switch lies at 9'950'000 bytes, where one decimal would give 10.0; one byte less still reads
// 9.9 MB.
TEST(SizesMb, ShowsWholeMegabytesFromNineAndAHalf)
{
    expectTexts(Sizes::mb, {
        {9'950'000, "10 MB"},
        {9'960'000, "10 MB"},
        {10'500'000, "11 MB"},
        {123'400'000, "123 MB"},
        {5'000'000'000, "5000 MB"},
    });
}

TEST(SizesMp, ShowsTwoDecimalsForTinyPictures)
{
    expectTexts(Sizes::mp, {
        {0, "0.00 MP"},
        {50'000, "0.05 MP"},
        {94'999, "0.09 MP"},
    });
}

TEST(SizesMp, ShowsATenthOnlyWhenItDiffersFromTheWholeNumber)
{
    expectTexts(Sizes::mp, {
        {95'000, "0.1 MP"},
        {300'000, "0.3 MP"},
        {1920 * 1080, "2.1 MP"},
        {2'500'000, "2.5 MP"},
        {9'940'000, "9.9 MP"},
    });
}

// 3'980'000 and 4'020'000 both round to 4.0, so the decimal is dropped.
TEST(SizesMp, ShowsWholeMegapixelsOtherwise)
{
    expectTexts(Sizes::mp, {
        {4'000'000, "4 MP"},
        {3'980'000, "4 MP"},
        {4'020'000, "4 MP"},
        {9'950'000, "10 MP"},
        {10'500'000, "11 MP"},
        {12'000'000, "12 MP"},
    });
}

// The unit is chosen before rounding, so 999'999 stays in thousands as 1000K and doesn't become
// 1.0M.
TEST(SizesViews, ShowsTheCountOrItsScaledShortForm)
{
    expectTexts(Sizes::views, {
        {0, "0 views"},
        {1, "1 view"},
        {999, "999 views"},
        {1000, "1K views"},
        {1234, "1K views"},
        // Exact halves go to the even neighbour, as printf does.
        {1500, "2K views"},
        {2500, "2K views"},
        {3500, "4K views"},
        {999'999, "1000K views"},
        {1'000'000, "1.0M views"},
        {1'234'567, "1.2M views"},
        {999'999'999, "1000.0M views"},
        {1'000'000'000, "1.0B views"},
        {2'000'000'000, "2.0B views"},
        {12'345'678'901, "12.3B views"},
    });
}

TEST(SizesClock, ShowsMinutesAndSecondsUpToAnHour)
{
    expectTexts(Sizes::clock, {
        {0, "0:00"},
        {5, "0:05"},
        {59, "0:59"},
        {60, "1:00"},
        {205, "3:25"},
        {3599, "59:59"},
    });
}

// Hours don't roll over into days: 360'061 seconds are 100 hours, 1 minute and 1 second.
TEST(SizesClock, AddsHoursFromAnHour)
{
    expectTexts(Sizes::clock, {
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36'000, "10:00:00"},
        {360'000 + 61, "100:01:01"},
    });
}

// 2023-02-29 comes back unchanged because that year has no such day, while a time after a valid
// date is dropped.
TEST(SizesDay, ShowsAnIsoDayInEnglishAndLeavesOtherTextsAlone)
{
    const std::vector<std::pair<const char *, const char *>> cases{
        {"2024-03-05", "5 Mar 2024"},
        {"2024-03-05T10:20:30Z", "5 Mar 2024"},
        {"2023-12-31 23:59", "31 Dec 2023"},
        {"1999-01-15", "15 Jan 1999"},
        {"2024-02-29", "29 Feb 2024"},
        {"2024-13-45", "2024-13-45"},
        {"2023-02-29", "2023-02-29"},
        {"2024-3-5", "2024-3-5"},
        {"2024-3-5 ab", "2024-3-5 ab"},
        {"", ""},
        {"5 days ago", "5 days ago"},
        {"Mar 5, 2024", "Mar 5, 2024"},
        {"x2024-03-05", "x2024-03-05"},
        {"2024/03/05", "2024/03/05"},
    };
    for (const auto &[text, shown] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Sizes::day(QString::fromUtf8(text)).toStdString(), shown);
    }
}

// The application sets the C locale from the environment and the user may pick any Qt
// locale; none of the texts may follow either. The C locale only switches where a German
// one is installed, the Qt locale always does.
TEST(SizesLocale, KeepsAPointAndEnglishMonthsUnderAnotherLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // EXPECT rather than ASSERT, so that a failure still reaches the restoring calls below.
    EXPECT_EQ(Sizes::mb(1'234'567).toStdString(), "1.2 MB");
    EXPECT_EQ(Sizes::mp(50'000).toStdString(), "0.05 MP");
    EXPECT_EQ(Sizes::views(1'234'567).toStdString(), "1.2M views");
    EXPECT_EQ(Sizes::mb(5'000'000'000).toStdString(), "5000 MB");
    EXPECT_EQ(Sizes::day(QStringLiteral("2024-03-05")).toStdString(), "5 Mar 2024");
    EXPECT_EQ(Sizes::day(QStringLiteral("2024-10-01")).toStdString(), "1 Oct 2024");

    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, before.c_str());
}
