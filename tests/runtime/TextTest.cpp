/*
 * Checks how a count is joined to its noun: a number takes the singular for 1 alone, so -1 and 11
 * are plural, while a ready-made text needs a flag.
 */
#include "runtime/Text.h"

#include <gtest/gtest.h>

TEST(Text, ACountTakesTheSingularOnlyForExactlyOne)
{
    const struct {
        qint64 count;
        const char *expected;
    } cases[] = {{0, "0 folders"}, {1, "1 folder"}, {2, "2 folders"}, {11, "11 folders"}, {-1, "-1 folders"}};
    for (const auto &c : cases)
        EXPECT_EQ(Text::counted(c.count, u"folder", u"folders"), QString::fromLatin1(c.expected)) << c.count;
    // A number already written for a locale keeps its separators.
    EXPECT_EQ(Text::counted(QStringLiteral("1,204"), false, u"picture", u"pictures"), QStringLiteral("1,204 pictures"));
}
