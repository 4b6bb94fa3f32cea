/*
 * Builds the size menus and judges hits by the keys those menus carry. A threshold key holds its
 * own limit as a number after a prefix, so passes() reads the limit back from the key instead of
 * looking it up in a menu. known() tells apart hits whose size is missing from those that are
 * merely small.
 */
#include "runtime/SizeFilter.h"

#include "runtime/Hit.h"
#include "runtime/Numbers.h"

namespace {

// Neither prefix begins the other, since the fourth character differs, so the order in which they
// are tested doesn't matter.
const QString kPixelsPrefix = QStringLiteral("min:");
const QString kBytesPrefix = QStringLiteral("minb:");
constexpr qint64 kMega = 1'000'000;

// With the bytes prefix and unit MB, the step 0.5 becomes the key "minb:500000" and the label
// "Larger than 0.5 MB".
QList<FilterChoice> thresholds(const QString &prefix, std::initializer_list<double> steps, const QString &unit)
{
    QList<FilterChoice> choices;
    for (const double step : steps) {
        // QString::number writes 0.5 as "0.5" and whole steps without decimals.
        choices.append({prefix + QString::number(qint64(step * kMega)),
                        QStringLiteral("Larger than ") + QString::number(step) + u' ' + unit});
    }
    return choices;
}

// The number after the prefix; 0, which every hit meets, when it doesn't read.
qint64 threshold(const QString &key, const QString &prefix)
{
    return Numbers::readInteger(QStringView(key).mid(prefix.size())).value_or(0);
}

} // namespace

const QList<FilterChoice> &SizeFilter::basic()
{
    static const QList<FilterChoice> choices{
        {QString(), QStringLiteral("Any size")},
        {QStringLiteral("largest"), QStringLiteral("Largest first")},
        {QStringLiteral("large"), QStringLiteral("Large (4 MP and up)")},
        {QStringLiteral("medium"), QStringLiteral("Medium (1 to 4 MP)")},
        {QStringLiteral("small"), QStringLiteral("Small (under 1 MP)")},
    };
    return choices;
}

const QList<FilterChoice> &SizeFilter::largerMB()
{
    static const QList<FilterChoice> choices = thresholds(kBytesPrefix, {0.5, 1, 2, 5, 10, 20}, QStringLiteral("MB"));
    return choices;
}

const QList<FilterChoice> &SizeFilter::largerMP()
{
    static const QList<FilterChoice> choices = thresholds(kPixelsPrefix, {2, 4, 8, 12, 20, 40}, QStringLiteral("MP"));
    return choices;
}

QString SizeFilter::label(const QString &key)
{
    // Pointers avoid copying the three lists; their order decides which label wins.
    for (const QList<FilterChoice> *list : {&basic(), &largerMB(), &largerMP()}) {
        for (const FilterChoice &choice : *list) {
            if (choice.key == key)
                return choice.label;
        }
    }
    return basic().first().label;
}

bool SizeFilter::passes(const Hit &hit, const QString &key)
{
    // A vector picture scales to any size, but it is never small or medium.
    if (hit.vector())
        return key != u"small" && key != u"medium";
    // Compared in whole pixels, which is the same as comparing megapixels.
    const qint64 area = hit.area();
    // The named ranges meet without overlap: exactly 4,000,000 pixels is large, exactly 1,000,000
    // is medium, and 999,999 is small.
    if (key == u"large")
        return area >= 4 * kMega;
    if (key == u"medium")
        return area >= kMega && area < 4 * kMega;
    if (key == u"small")
        return area < kMega;
    // The limit itself passes, despite the label's "Larger than": "min:2000000" keeps a hit of
    // exactly 2,000,000 pixels.
    if (key.startsWith(kPixelsPrefix))
        return area >= threshold(key, kPixelsPrefix);
    if (key.startsWith(kBytesPrefix))
        return hit.bytes() >= threshold(key, kBytesPrefix);
    // The empty key, "largest" and any unrecognised key hide nothing.
    return true;
}

bool SizeFilter::known(const Hit &hit, const QString &key)
{
    // Matches passes(), which decides on a vector hit without reading its area or bytes.
    if (hit.vector())
        return true;
    if (key.startsWith(kBytesPrefix))
        return hit.bytes() > 0;
    // Keys other than the byte ones depend on pixels, so a width above zero stands for a known
    // size.
    return hit.width() > 0;
}
