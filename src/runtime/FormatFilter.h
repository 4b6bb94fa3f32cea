#pragma once

#include "runtime/FilterChoice.h"

#include <QList>
#include <QString>

class Hit;

// The format choice of the filter row.
class FormatFilter final
{
public:
    FormatFilter() = delete;

    // "" Any format, "vector", "svg", "pdf", in menu order.
    static const QList<FilterChoice> &choices();
    // The key's label; "Any format" for an unknown key.
    static QString label(const QString &key);
    // "vector" keeps svg and pdf, "svg" and "pdf" their own format; any other key keeps all.
    static bool passes(const Hit &hit, const QString &key);
};
