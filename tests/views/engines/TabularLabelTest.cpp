/*
 * Checks that the label lays out digits at one common width, so a changing number doesn't shift
 * the text around it, and that it still behaves as a plain label that wraps.
 */
#include "views/engines/TabularLabel.h"

#include "views/look/Brand.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

TEST(TabularLabel, EveryDigitTakesTheWidthOfTheWidestOne)
{
    const QFont font = Brand::font(13, QFont::DemiBold);
    // Both strings of a pair have the same number of digits and the same other characters, so only
    // digit widths could make them differ.
    const struct {
        const char *what;
        QString a;
        QString b;
    } cases[] = {
        {"ones and eights", QStringLiteral("111"), QStringLiteral("888")},
        {"a percentage", QStringLiteral("\u2066") + QStringLiteral("11%\u2069"), QStringLiteral("\u2066") + QStringLiteral("90%\u2069")},
        {"sizes in a line", QStringLiteral("11.1 MB of 184 MB"), QStringLiteral("90.8 MB of 184 MB")},
        {"Arabic-Indic digits", QStringLiteral("\u0661\u0661\u0661"), QStringLiteral("\u0668\u0668\u0668")},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(TabularLabel::advance(c.a, font), TabularLabel::advance(c.b, font), 0.01) << c.what;
    // Letters keep their own widths.
    EXPECT_NEAR(TabularLabel::advance(QStringLiteral("of"), font), QFontMetricsF(font).horizontalAdvance(QStringLiteral("of")), 0.5);
}

TEST(TabularLabel, KeepsItsPlainTextAndWrapsToTheWidthItIsGiven)
{
    const QString line = QStringLiteral("Getting your photos ready for word search: 1,250 of 12,400");
    TabularLabel label(line);
    label.setFont(Brand::font(12));
    EXPECT_EQ(label.text(), line);
    // At 2000 the line fits in one row, which gives the height that the narrow width is compared
    // with, first wrapped and then with wrapping off.
    const int oneLine = label.heightForWidth(2000);
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(label.heightForWidth(120), oneLine);
    label.setWordWrap(false);
    EXPECT_EQ(label.heightForWidth(120), oneLine);
}
