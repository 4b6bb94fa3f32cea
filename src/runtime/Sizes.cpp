#include "runtime/Sizes.h"

#include "runtime/Text.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Fixed-point text of a value, rounded like printf's "%.Nf" (ties to even on exact binary
// halves) but independent of the C locale the application sets.
QString fixed(double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Halves away from zero, as a whole number.
qint64 rounded(double value)
{
    return static_cast<qint64>(std::llround(value));
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString Sizes::mb(qint64 bytes)
{
    const double megabytes = double(bytes) / 1'000'000.0;
    if (megabytes < 0.05)
        return QString::number(std::max<qint64>(1, rounded(double(bytes) / 1000.0)))
            + QStringLiteral(" KB");
    if (megabytes < 9.95)
        return fixed(megabytes, 1) + QStringLiteral(" MB");
    return QString::number(rounded(megabytes)) + QStringLiteral(" MB");
}

QString Sizes::mp(qint64 pixels)
{
    const double megapixels = double(pixels) / 1'000'000.0;
    if (megapixels < 0.095)
        return fixed(megapixels, 2) + QStringLiteral(" MP");
    // "4.0 MP" reads worse than "4 MP", so a tenth is shown only when it says something.
    const double tenths = std::round(megapixels * 10.0) / 10.0;
    if (megapixels < 9.95 && tenths != std::round(megapixels))
        return fixed(megapixels, 1) + QStringLiteral(" MP");
    return QString::number(rounded(megapixels)) + QStringLiteral(" MP");
}

QString Sizes::views(qint64 count)
{
    if (count < 1000)
        return Text::counted(count, u"view", u"views");
    if (count < 1'000'000)
        return fixed(double(count) / 1000.0, 0) + QStringLiteral("K views");
    if (count < 1'000'000'000)
        return fixed(double(count) / 1'000'000.0, 1) + QStringLiteral("M views");
    return fixed(double(count) / 1'000'000'000.0, 1) + QStringLiteral("B views");
}

QString Sizes::clock(qint64 seconds)
{
    if (seconds < 3600)
        return QString::number(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
    return QString::number(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds % 3600 / 60)
        + QLatin1Char(':') + twoDigits(seconds % 60);
}

QString Sizes::day(const QString &text)
{
    constexpr qsizetype kDayLength = 10;
    if (text.size() < kDayLength)
        return text;
    // ASCII digits only: the date is read as ASCII right after.
    static const QRegularExpression kIsoDay(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    if (!kIsoDay.match(text).hasMatch())
        return text;
    const QDate date = QDate::fromString(text.left(kDayLength), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return text;
    return QLocale::c().toString(date, QStringLiteral("d MMM yyyy"));
}
