#pragma once

#include <QString>

// Display texts for sizes, counts, durations and dates. English only, with a decimal point
// and no digit grouping whatever the user's locale.
class Sizes
{
public:
    Sizes() = delete;

    // A byte count in decimal units: "45 KB", "1.2 MB", "123 MB".
    static QString mb(qint64 bytes);

    // A pixel count: "0.05 MP", "2.1 MP", "12 MP".
    static QString mp(qint64 pixels);

    // A view count: "999 views", "2K views", "1.2M views", "2.0B views".
    static QString views(qint64 count);

    // A duration in seconds: "3:25", "1:02:05".
    static QString clock(qint64 seconds);

    // A text starting with a "yyyy-MM-dd" date shown as "5 Mar 2024"; any other text unchanged.
    static QString day(const QString &text);
};
