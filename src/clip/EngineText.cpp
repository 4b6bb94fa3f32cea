/*
 * Turns counts, sizes, rates and waiting times into short interface text in English or Arabic.
 * Sizes and rates are rounded and wrapped in isolating marks; times are rounded to minutes or
 * hours and go through the plural forms. The language setting is read anew for each choice, so a
 * change shows in the next text built.
 */
#include "clip/EngineText.h"

#include "runtime/Settings.h"

#include <cmath>

namespace {

QString isolated(const QString &text)
{
    return QChar(EngineText::kIsolate) + text + QChar(EngineText::kPopIsolate);
}

// Halves go away from zero, as std::llround does.
qint64 rounded(double value)
{
    return std::llround(value);
}

const QStringList kMinutes{QStringLiteral("{0} minute"), QStringLiteral("{0} minutes")};
// The order must match the indexes that plural() picks: one, two, 3 to 10, other. The first two
// spell the number out and hold no placeholder.
const QStringList kMinutesArabic{QStringLiteral("دقيقة واحدة"), QStringLiteral("دقيقتين"), QStringLiteral("{0} دقائق"),
                                 QStringLiteral("{0} دقيقة")};
const QStringList kHours{QStringLiteral("{0} hour"), QStringLiteral("{0} hours")};
const QStringList kHoursArabic{QStringLiteral("ساعة واحدة"), QStringLiteral("ساعتين"), QStringLiteral("{0} ساعات"),
                               QStringLiteral("{0} ساعة")};

} // namespace

bool EngineText::arabic()
{
    const QVariant language = Settings::value(QStringLiteral("appLanguage"));
    // A value stored as another type counts as not Arabic, even if it would convert to the same
    // text.
    return language.typeId() == QMetaType::QString && language.toString() == u"ar";
}

QString EngineText::pick(const QString &english, const QString &arabicText)
{
    return arabic() ? arabicText : english;
}

QString EngineText::count(qint64 n)
{
    const QString digits = QString::number(n);
    // The sign is kept out of the grouping, so -123 does not become "-,123".
    const qsizetype start = n < 0 ? 1 : 0;
    QString grouped = digits.left(start);
    const qsizetype length = digits.size() - start;
    for (qsizetype i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0)
            grouped += u',';
        grouped += digits.at(start + i);
    }
    return grouped;
}

QString EngineText::bytes(qint64 count)
{
    if (count >= 1'000'000'000)
        return isolated(QString::asprintf("%.2f GB", double(count) / 1e9));
    // 999,999,999 still lands here and shows as 1000 MB; a negative count shows as 0 MB.
    const qint64 megabytes = std::max<qint64>(0, rounded(double(count) / 1e6));
    return isolated(QString::number(megabytes) + QStringLiteral(" MB"));
}

QString EngineText::rate(double bytesPerSecond)
{
    if (bytesPerSecond >= 10'000'000)
        return isolated(QString::number(rounded(bytesPerSecond / 1e6)) + QStringLiteral(" MB"));
    if (bytesPerSecond >= 1'000'000)
        return isolated(QString::asprintf("%.1f MB", bytesPerSecond / 1e6));
    const qint64 kilobytes = std::max<qint64>(1, rounded(bytesPerSecond / 1000));
    return isolated(QString::number(kilobytes) + QStringLiteral(" KB"));
}

QString EngineText::plural(qint64 n, const QStringList &english, const QStringList &arabicForms)
{
    QString form;
    if (arabic()) {
        // The remainder keeps the sign of n, so a negative count never takes the "3 to 10" form.
        const qint64 tail = n % 100;
        // 103 has the tail 3 and takes the third form, while 0, 100 and 111 take the last.
        form = arabicForms.value(n == 1 ? 0 : n == 2 ? 1 : (tail >= 3 && tail <= 10) ? 2 : 3);
    } else {
        form = english.value(n == 1 ? 0 : 1);
    }
    return form.replace(QStringLiteral("{0}"), QString::number(n));
}

QString EngineText::left(double seconds)
{
    const qint64 minutes = rounded(seconds / 60);
    // A wait shorter than half a minute still shows one minute, never zero.
    if (minutes <= 0)
        return plural(1, kMinutes, kMinutesArabic);
    if (minutes < 90)
        return plural(minutes, kMinutes, kMinutesArabic);
    // The minutes are already rounded: 5399 seconds become 90 minutes, then 1.5 hours, shown as 2
    // hours.
    return plural(rounded(double(minutes) / 60), kHours, kHoursArabic);
}

QString EngineText::keepTogether(const QString &text)
{
    static const QString separator = QStringLiteral(" · ");
    QStringList pieces = text.split(separator);
    for (QString &piece : pieces)
        piece.replace(u' ', QChar(0x00A0));
    // The separators return with their ordinary spaces, the only ones left where a line may break.
    return pieces.join(separator);
}

QString EngineText::fill(QString text, const QStringList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        text.replace(u'{' + QString::number(i) + u'}', values.at(i));
    return text;
}
