/*
 * Pins down how an engine error and an engine state behave as values. An error is known by the
 * text it carries: two factories supply a fixed text, and the others pass on the text they are
 * given. A finished state compares by that same text, so the two tests lean on each other.
 */
#include "runtime/EngineState.h"

#include <gtest/gtest.h>

TEST(EngineError, DescribesItselfByItsOwnText)
{
    EXPECT_EQ(EngineError::robot().errorDescription(), "robot check");
    EXPECT_EQ(EngineError::signIn().errorDescription(), "sign in needed");
    EXPECT_EQ(EngineError::timeout(QStringLiteral("Bing took too long")).errorDescription(), "Bing took too long");
    EXPECT_EQ(EngineError::page(QStringLiteral("couldn't open bing.com: gone")).errorDescription(), "couldn't open bing.com: gone");
    EXPECT_EQ(EngineError::script(QStringLiteral("x is not defined")).errorDescription(), "x is not defined");
    EXPECT_EQ(EngineError::page(QString()).errorDescription(), "");
    // what() has to hand out UTF-8, because the literal is compared byte by byte.
    EXPECT_STREQ(EngineError::script(QStringLiteral("ünïcode")).what(), "ünïcode");
}

TEST(EngineState, FinishedStatesCompareByTheErrorsText)
{
    using S = EngineState;
    using E = EngineError;
    // Only the text counts, not the factory: robot() equals page("robot check"). A finish without
    // an error differs from one with an error.
    const struct {
        S a;
        S b;
        bool equal;
    } cases[] = {
        {S::finished(E::timeout("x")), S::finished(E::page("x")), true},
        {S::finished(E::page("x")), S::finished(), false},
        {S::finished(), S::finished(), true},
        {S::finished(E::page("x")), S::finished(E::page("y")), false},
        {S::finished(E::robot()), S::finished(E::page("robot check")), true},
        {S::finished(), S::waiting(), false},
        {S::waiting(), S::waiting(), true},
        {S::searching(), S::searching(), true},
        {S::robot(), S::robot(), true},
        {S::paused(), S::paused(), true},
        {S::searching(), S::robot(), false},
        {S::paused(), S::waiting(), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
    }
}
