#pragma once

#include <QString>
#include <QStringList>

// One row of the engine table: what an engine searches, how it is shown, where the user
// signs in to it and how its robot-check page is recognised. A plain value.
struct EngineInfo {
    QString key;          // unique in the whole table; "home-…" for the home feed, "my.…" for the user's sites
    QString name;         // shown in menus, pickers and the results window
    bool photo = false;   // searches by picture
    bool words = false;   // searches pictures by words
    bool videos = false;  // searches videos by words
    bool logosOnly = false; // asked only in a logo search
    bool home = false;    // serves only the home feed
    QString signIn;       // the site's sign-in page; empty when it has none
    QStringList captcha;  // fragments of a lower-cased page address that mean a robot check
    QString note;         // a short hint shown with the name; empty when none
    QString url;          // the address of a user's own site; empty in every other row

    bool operator==(const EngineInfo &other) const = default;
};
