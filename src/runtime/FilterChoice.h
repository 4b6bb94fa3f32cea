#pragma once

#include <QString>

// One entry of a filter menu: the key the search model stores and compares, and the text the
// menu shows.
struct FilterChoice {
    QString key;
    QString label;

    bool operator==(const FilterChoice &other) const = default;
};
