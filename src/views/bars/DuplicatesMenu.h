#pragma once

#include "views/bars/MenuChip.h"

class SearchModel;

// The "Duplicates" chip of the filter row: finds the same picture kept more than once among
// the indexed pictures of this machine (in a search of this machine) or among the results on
// screen, picks the extra copies of every group, or leaves the grouped view. Its items follow
// the model's query, shown count and grouping; the comparing is the model's.
class DuplicatesMenu final : public MenuChip
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DuplicatesMenu)
public:
    static const QString kHelp;
    static const QString kOnThisMac;
    static const QString kOnThisMacHelp;
    static const QString kInTheseResults;
    static const QString kPickExtraCopies;
    static const QString kShowAll;

    explicit DuplicatesMenu(SearchModel &model, QWidget *parent = nullptr);

private:
    void follow();

    SearchModel &m_model;
};
