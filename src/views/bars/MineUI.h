#pragma once

#include <QString>

class QWidget;
class SearchModel;

// Adding and removing the user's own engines: a channel of YouTube, whose own videos are then
// searched, or any other site, whose pictures and videos are. Keeps the stored list, the
// engine table and the model's switched-off engines in step. Main thread only.
class MineUI final
{
public:
    MineUI() = delete;

    static constexpr const char *kMessage = "Add your own engine";
    static constexpr const char *kNoAddress = "Type the channel's or the site's address";

    // Asks for a name and an address in a modal dialog and adds the engine; Cancel, or an
    // address without a host with a dot (after a second alert that says so), changes nothing.
    static void add(SearchModel &model, QWidget *parent = nullptr);
    // Adds the engine of an address already normalised: an engine under the same key is
    // replaced and the new one goes last, the table is rebuilt and the engine switched on.
    static void put(SearchModel &model, const QString &name, const QString &address);
    // Drops the engine with that key, rebuilds the table and lets the model follow. Its key
    // stays among the switched-off engines if it was there.
    static void remove(SearchModel &model, const QString &key);
    // The name of an engine added without one: the address's host and path.
    [[nodiscard]] static QString nameFor(const QString &address);
};
