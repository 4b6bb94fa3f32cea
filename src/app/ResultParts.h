#pragma once

class MainWindow;
class SearchModel;

// Puts the results window's menus and bars into the places the main window keeps for them:
// the result context menu on the grid's right click, the action bar under the results, the
// sites waiting on the user and the duplicates menu in the filter row.
class ResultParts final
{
public:
    ResultParts() = delete;

    static void install(MainWindow &window, SearchModel &model);
};
