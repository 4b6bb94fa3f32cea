/*
 * Table tests for the size, format and duration filters, which are all driven by a string key. The
 * menu tests fix the keys, labels and their order, and the label test turns a key back into its
 * menu text. The remaining tests build a hit from a raw row and run it through two lists of keys,
 * one expected to pass and one to fail. An empty key filters nothing out, and the same goes for
 * the unknown keys tried here.
 */
#include "runtime/DurationFilter.h"
#include "runtime/FormatFilter.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/SizeFilter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Keeps the order of the pairs, which matters because QList compares element by element: a swapped
// menu entry fails just like a misspelt one.
QList<FilterChoice> choices(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    QList<FilterChoice> out;
    for (const auto &[key, label] : pairs)
        out.append({QString::fromUtf8(key), QString::fromUtf8(label)});
    return out;
}

// The address has no file extension, so the format under test can only be the one passed in.
std::unique_ptr<Hit> hit(qint64 width, qint64 height, qint64 bytes, const char *format)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/picture");
    raw.width = width;
    raw.height = height;
    raw.bytes = bytes;
    raw.format = QString::fromUtf8(format);
    return std::make_unique<Hit>(1, raw);
}

// Owns its hit through a unique_ptr and so cannot be copied. That is why the tests use plain
// arrays, whose rows are built in place, and not a std::vector filled from a braced list.
struct KeyTable {
    const char *name;
    std::unique_ptr<Hit> hit;
    std::vector<const char *> passing;
    std::vector<const char *> failing;
};

} // namespace

// GoogleTest finds this by argument-dependent lookup on FilterChoice, which would not look inside
// the unnamed namespace above. Keep it outside.
void PrintTo(const FilterChoice &choice, std::ostream *os)
{
    *os << '"' << choice.key.toStdString() << "\" / \"" << choice.label.toStdString() << '"';
}

TEST(SizeFilterChoices, ListKeysAndLabelsInMenuOrder)
{
    EXPECT_EQ(SizeFilter::basic(), choices({
                                       {"", "Any size"},
                                       {"largest", "Largest first"},
                                       {"large", "Large (4 MP and up)"},
                                       {"medium", "Medium (1 to 4 MP)"},
                                       {"small", "Small (under 1 MP)"},
                                   }));
    // The numbers in the keys are plain bytes with decimal units: 0.5 MB is 500000, not 524288.
    EXPECT_EQ(SizeFilter::largerMB(), choices({
                                          {"minb:500000", "Larger than 0.5 MB"},
                                          {"minb:1000000", "Larger than 1 MB"},
                                          {"minb:2000000", "Larger than 2 MB"},
                                          {"minb:5000000", "Larger than 5 MB"},
                                          {"minb:10000000", "Larger than 10 MB"},
                                          {"minb:20000000", "Larger than 20 MB"},
                                      }));
    EXPECT_EQ(SizeFilter::largerMP(), choices({
                                          {"min:2000000", "Larger than 2 MP"},
                                          {"min:4000000", "Larger than 4 MP"},
                                          {"min:8000000", "Larger than 8 MP"},
                                          {"min:12000000", "Larger than 12 MP"},
                                          {"min:20000000", "Larger than 20 MP"},
                                          {"min:40000000", "Larger than 40 MP"},
                                      }));
}

TEST(FormatAndDurationFilterChoices, ListKeysAndLabelsInMenuOrder)
{
    EXPECT_EQ(FormatFilter::choices(), choices({
                                           {"", "Any format"},
                                           {"vector", "SVG or PDF"},
                                           {"svg", "SVG only"},
                                           {"pdf", "PDF only"},
                                       }));
    EXPECT_EQ(DurationFilter::choices(), choices({
                                             {"", "Any length"},
                                             {"views", "Most viewed first"},
                                             {"longest", "Longest first"},
                                             {"short", "Short (under 4 min)"},
                                             {"medium", "Medium (4 to 20 min)"},
                                             {"long", "Long (over 20 min)"},
                                         }));
}

TEST(FilterLabels, NameTheKeyOrFallBackToTheAnyChoice)
{
    // The label functions are static and share one signature, so a single table can hold pointers
    // to those of all three filters. Keys match by exact case: "Large" is not "large" and falls
    // back to "Any size".
    const struct {
        QString (*label)(const QString &);
        const char *key, *expected;
    } cases[] = {
        {&SizeFilter::label, "", "Any size"},
        {&SizeFilter::label, "small", "Small (under 1 MP)"},
        {&SizeFilter::label, "minb:500000", "Larger than 0.5 MB"},
        {&SizeFilter::label, "min:40000000", "Larger than 40 MP"},
        // Works as a filter, but no menu names it.
        {&SizeFilter::label, "min:3000000", "Any size"},
        {&SizeFilter::label, "Large", "Any size"},
        {&FormatFilter::label, "vector", "SVG or PDF"},
        {&FormatFilter::label, "gif", "Any format"},
        {&DurationFilter::label, "long", "Long (over 20 min)"},
        {&DurationFilter::label, "views", "Most viewed first"},
        {&DurationFilter::label, "x", "Any length"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.label(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected)) << c.key;
}

TEST(SizeFilterPasses, KeepsHitsByAreaBytesAndVectorFormat)
{
    // Lower bounds are inclusive and upper ones are not: 1000 x 1000 is medium, and 2000 x 2000 is
    // already large. Vector formats pass "large" and every minimum tried, even an eps of 10 x 10,
    // and fail "small" and "medium". An unknown area counts as 0 and so as small. A threshold that
    // is no valid 64-bit number reads as 0, so "minb:1e6" keeps a hit of 0 bytes. The last row
    // needs a capped area: a product that wrapped round would be 9223372036854775805, two short of
    // its minimum.
    KeyTable tables[] = {
        {"2 MP jpeg", hit(2000, 1000, 0, "jpeg"),
         {"medium", "min:2000000", "", "largest", "minb:0", "unknown-key"},
         {"large", "small", "min:4000000", "minb:1"}},
        {"exactly 1 MP", hit(1000, 1000, 0, "jpeg"), {"medium", "min:1000000"}, {"small", "large", "min:1000001"}},
        {"exactly 4 MP", hit(2000, 2000, 0, "png"), {"large", "min:4000000"}, {"medium", "small"}},
        {"svg of unknown size", hit(0, 0, 0, "svg"),
         {"large", "min:40000000", "minb:20000000", "", "largest"},
         {"small", "medium"}},
        {"eps counts as vector", hit(10, 10, 0, "eps"), {"large", "min:40000000"}, {"small", "medium"}},
        {"unknown size", hit(0, 0, 0, "jpeg"),
         {"small", ""},
         {"large", "medium", "min:2000000", "minb:500000"}},
        {"bytes without pixels", hit(0, 0, 2'400'000, "jpeg"),
         {"minb:2000000", "minb:2400000", "small"},
         {"min:2000000", "minb:2400001", "large"}},
        {"malformed thresholds count as 0", hit(0, 0, 0, "jpeg"),
         {"min:", "min:abc", "minb:", "minb:1e6", "min:99999999999999999999"},
         {}},
        {"area beyond 64 bits", hit(std::numeric_limits<qint64>::max(), 3, 0, "jpeg"),
         {"large", "min:9223372036854775807"},
         {"small", "medium"}},
    };
    for (const KeyTable &t : tables) {
        // The row's name and the key go into the message because all rows share the same two
        // assertions, whose line alone would not tell which case failed.
        for (const char *key : t.passing)
            EXPECT_TRUE(SizeFilter::passes(*t.hit, QString::fromUtf8(key))) << t.name << ": " << key;
        for (const char *key : t.failing)
            EXPECT_FALSE(SizeFilter::passes(*t.hit, QString::fromUtf8(key))) << t.name << ": " << key;
    }
}

TEST(SizeFilterKnown, AsksForBytesUnderByteKeysAndForAWidthOtherwise)
{
    // known() answers another question than passes(): a jpeg of unknown size passes "small", yet
    // is not known under it. Keys starting with "minb:" need a byte count, while the others, the
    // empty one included, need a width. The height is not asked for, so 800 x 0 is known. An svg
    // is known under each key tried, as its size does not matter to the filter.
    KeyTable tables[] = {
        {"svg of unknown size", hit(0, 0, 0, "svg"), {"", "large", "min:2000000", "minb:500000"}, {}},
        {"unknown size", hit(0, 0, 0, "jpeg"), {}, {"", "large", "small", "min:2000000", "minb:500000"}},
        {"bytes without pixels", hit(0, 0, 2'400'000, "jpeg"), {"minb:2000000"}, {"large", "min:2000000", ""}},
        {"pixels without bytes", hit(800, 600, 0, "jpeg"), {"large", "min:2000000", ""}, {"minb:500000"}},
        {"width without height", hit(800, 0, 0, "jpeg"), {"large"}, {}},
    };
    for (const KeyTable &t : tables) {
        for (const char *key : t.passing)
            EXPECT_TRUE(SizeFilter::known(*t.hit, QString::fromUtf8(key))) << t.name << ": " << key;
        for (const char *key : t.failing)
            EXPECT_FALSE(SizeFilter::known(*t.hit, QString::fromUtf8(key))) << t.name << ": " << key;
    }
}

TEST(FormatFilterPasses, KeepsSvgAndPdfExactly)
{
    // Formats are compared by exact case, so "SVG" fails both "svg" and "vector". Here "vector"
    // means svg or pdf alone: eps fails it, although the size filter treats eps as a vector. Keys
    // outside the menu, such as "gif" or "Vector", keep every hit they are tried on.
    KeyTable tables[] = {
        {"pdf", hit(0, 0, 0, "pdf"), {"vector", "pdf", "", "gif"}, {"svg"}},
        {"svg", hit(0, 0, 0, "svg"), {"vector", "svg", ""}, {"pdf"}},
        {"eps", hit(0, 0, 0, "eps"), {"", "gif"}, {"vector", "svg", "pdf"}},
        {"upper-case SVG", hit(0, 0, 0, "SVG"), {""}, {"vector", "svg"}},
        {"jpeg", hit(100, 100, 0, "jpeg"), {"", "Vector"}, {"vector", "svg", "pdf"}},
    };
    for (const KeyTable &t : tables) {
        for (const char *key : t.passing)
            EXPECT_TRUE(FormatFilter::passes(*t.hit, QString::fromUtf8(key))) << t.name << ": " << key;
        for (const char *key : t.failing)
            EXPECT_FALSE(FormatFilter::passes(*t.hit, QString::fromUtf8(key))) << t.name << ": " << key;
    }
}
