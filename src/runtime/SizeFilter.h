#pragma once

#include "runtime/FilterChoice.h"

#include <QList>
#include <QString>

class Hit;

// The size choice of the filter row: its menus, and which hits each key keeps. Megabytes and
// megapixels are decimal (1,000,000).
class SizeFilter final
{
public:
    SizeFilter() = delete;

    // "" Any size, "largest", "large", "medium", "small", in menu order.
    static const QList<FilterChoice> &basic();
    // "minb:<bytes>" from 0.5 to 20 MB.
    static const QList<FilterChoice> &largerMB();
    // "min:<pixels>" from 2 to 40 MP.
    static const QList<FilterChoice> &largerMP();

    // The label of the first choice with this key in basic, largerMB, largerMP; "Any size"
    // when none has it.
    static QString label(const QString &key);
    // Whether the hit stays shown under the key. Any "min:" or "minb:" number works.
    static bool passes(const Hit &hit, const QString &key);
    // Whether the hit's size is known for the key; unknown ones are ordered last.
    static bool known(const Hit &hit, const QString &key);
};
