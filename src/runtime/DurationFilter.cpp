/*
 * Keeps the length choices in one fixed list, which the label lookup scans too.
 */
#include "runtime/DurationFilter.h"

const QList<FilterChoice> &DurationFilter::choices()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<FilterChoice> choices{
        {QString(), QStringLiteral("Any length")},
        {QStringLiteral("views"), QStringLiteral("Most viewed first")},
        {QStringLiteral("longest"), QStringLiteral("Longest first")},
        {QStringLiteral("short"), QStringLiteral("Short (under 4 min)")},
        {QStringLiteral("medium"), QStringLiteral("Medium (4 to 20 min)")},
        {QStringLiteral("long"), QStringLiteral("Long (over 20 min)")},
    };
    return choices;
}

QString DurationFilter::label(const QString &key)
{
    for (const FilterChoice &choice : choices()) {
        if (choice.key == key)
            return choice.label;
    }
    // An unmatched key such as "tiny" ends here, so "Any length" must stay the first entry.
    return choices().first().label;
}
