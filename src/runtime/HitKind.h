#pragma once

#include <QString>

#include <optional>

// The kind of a result; a merged result keeps the smallest kind of its sightings.
enum class HitKind : int {
    copy = 0,    // the same picture as the query picture
    similar = 1, // looks like the query picture; also every unknown kind word
    web = 2,     // found on the web by words or on a site
    video = 3,
};

// The kind stored under a raw value (bookmarks keep kinds that way); none outside 0 to 3.
std::optional<HitKind> hitKind(int rawValue);
// The kind a scraper's kind word names: "copy", "web" and "video" exactly, else similar.
HitKind hitKind(const QString &word);
