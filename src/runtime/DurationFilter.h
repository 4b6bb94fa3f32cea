#pragma once

#include "runtime/FilterChoice.h"

#include <QList>
#include <QString>

// The length choice of a video search. Only keys and labels: the search model orders and
// filters videos by them.
class DurationFilter final
{
public:
    DurationFilter() = delete;

    // "" Any length, "views", "longest", "short", "medium", "long", in menu order.
    static const QList<FilterChoice> &choices();
    // The key's label; "Any length" for an unknown key.
    static QString label(const QString &key);
};
