/*
 * Converts stored numbers and scraper words to result kinds. The range check must follow the enum
 * if it grows.
 */
#include "runtime/HitKind.h"

std::optional<HitKind> hitKind(int rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<HitKind>(rawValue);
}

HitKind hitKind(const QString &word)
{
    if (word == u"copy")
        return HitKind::copy;
    if (word == u"web")
        return HitKind::web;
    if (word == u"video")
        return HitKind::video;
    return HitKind::similar;
}
