/*
 * Checks the text of a trash record in both directions: writing a place and a deletion time, and
 * reading the place back from records in varying shape.
 */
#include "platform/TrashInfo.h"

#include <QDateTime>
#include <gtest/gtest.h>

// Slashes stay as they are, a space becomes %20, the percent sign %25, and ü its two UTF-8 bytes,
// %C3%BC. A relative place is written as given.
TEST(TrashInfo, WritesTheFormatsRecordWithThePlaceEscaped)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(TrashInfo::text(QStringLiteral("/home/me/a b%c ü.jpg"), when),
              "[Trash Info]\nPath=/home/me/a%20b%25c%20%C3%BC.jpg\nDeletionDate=2026-03-04T05:06:07\n");
    EXPECT_EQ(TrashInfo::text(QStringLiteral("Pictures/x.jpg"), when),
              "[Trash Info]\nPath=Pictures/x.jpg\nDeletionDate=2026-03-04T05:06:07\n");
}

TEST(TrashInfo, ReadsThePlaceEscapedOrRaw)
{
    // A percent sign without two hex digits after it, as in "100%.jpg" or "%zz", leaves the place
    // to be taken as raw text. Key order and a missing final newline don't matter, but another
    // group or an empty place gives no value.
    const struct {
        const char *record;
        std::optional<QString> place;
    } cases[] = {
        {"[Trash Info]\nPath=/home/me/a%20b%25c%20%C3%BC.jpg\nDeletionDate=2026-03-04T05:06:07\n",
         QStringLiteral("/home/me/a b%c ü.jpg")},
        // As Qt's own trash wrote it: raw.
        {"[Trash Info]\nPath=/home/me/a b%c ü.jpg\nDeletionDate=2026-03-04T05:06:07\n", QStringLiteral("/home/me/a b%c ü.jpg")},
        {"[Trash Info]\nPath=/home/me/100%.jpg\n", QStringLiteral("/home/me/100%.jpg")},
        {"[Trash Info]\nPath=/home/me/%zz.jpg\n", QStringLiteral("/home/me/%zz.jpg")},
        {"[Trash Info]\nDeletionDate=2026-03-04T05:06:07\nPath=Pictures/two%0Alines.jpg\n", QStringLiteral("Pictures/two\nlines.jpg")},
        {"[Trash Info]\nPath=/home/me/plain.jpg", QStringLiteral("/home/me/plain.jpg")},
        {"[Other]\nPath=/home/me/plain.jpg\n", std::nullopt},
        {"[Trash Info]\nPath=\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrashInfo::path(QByteArray(c.record)), c.place) << c.record;
}
