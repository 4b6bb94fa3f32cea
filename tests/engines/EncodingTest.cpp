/*
 * Pins Engines::enc to percent-encoding with upper-case hex digits. Letters, digits and the marks
 * - . _ ~ pass through, and a space becomes %20, not a plus sign.
 */
#include "engines/Engines.h"

#include <gtest/gtest.h>

TEST(Encoding, EscapesEverythingButLettersDigitsAndFourMarks)
{
    // Bytes are escaped, not characters: U+00E9 is C3 A9 in UTF-8, so it gives two escapes.
    const struct {
        const char *text;
        const char *encoded;
    } cases[] = {
        {"red cat", "red%20cat"},
        {"a+b&c=d", "a%2Bb%26c%3Dd"},
        {"-._~", "-._~"},
        {"\u00e9", "%C3%A9"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"cats site:x.com", "cats%20site%3Ax.com"},
        {"50% off!", "50%25%20off%21"},
        {"a/b?c#d", "a%2Fb%3Fc%23d"},
        {"(it's) *new*", "%28it%27s%29%20%2Anew%2A"},
        {"\"quoted\" -not", "%22quoted%22%20-not"},
        {"\u732b \U0001F431", "%E7%8C%AB%20%F0%9F%90%B1"},
        {"line\nbreak\t", "line%0Abreak%09"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Engines::enc(QString::fromUtf8(c.text)), QString::fromUtf8(c.encoded));
    }
}
