/*
 * Supplies the format menu and tests hits against the chosen key. The keys in choices() are the
 * ones passes() compares, so the two must change together.
 */
#include "runtime/FormatFilter.h"

#include "runtime/Hit.h"

const QList<FilterChoice> &FormatFilter::choices()
{
    static const QList<FilterChoice> choices{
        {QString(), QStringLiteral("Any format")},
        {QStringLiteral("vector"), QStringLiteral("SVG or PDF")},
        {QStringLiteral("svg"), QStringLiteral("SVG only")},
        {QStringLiteral("pdf"), QStringLiteral("PDF only")},
    };
    return choices;
}

QString FormatFilter::label(const QString &key)
{
    for (const FilterChoice &choice : choices()) {
        if (choice.key == key)
            return choice.label;
    }
    // The fallback is the first entry, so "Any format" has to stay first.
    return choices().first().label;
}

bool FormatFilter::passes(const Hit &hit, const QString &key)
{
    // Only the two formats people search for: eps and ai stay out of "vector" here.
    if (key == u"vector")
        return hit.format() == u"svg" || hit.format() == u"pdf";
    // These two keys are spelled like the formats themselves.
    if (key == u"svg" || key == u"pdf")
        return hit.format() == key;
    return true;
}
