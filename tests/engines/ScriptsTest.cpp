/*
 * Checks that built-in scripts are found by name and unknown names give nothing.
 */
#include "engines/Scripts.h"

#include <gtest/gtest.h>

TEST(Scripts, AreBuiltIn)
{
    EXPECT_TRUE(Scripts::text(QStringLiteral("duckduckgoVideos")).contains(QStringLiteral("const PASSES = [__PASSES__];")));
    EXPECT_EQ(Scripts::text(QStringLiteral("no-such-script")), QString());
}
