#pragma once

#include "engines/EngineFlow.h"
#include "engines/EngineInfo.h"

#include <QList>

#include <optional>

// The start page's feed of new pictures and videos from a few sources.
class HomeFeed final
{
public:
    HomeFeed() = delete;

    // The eight home-feed engines in the order they are listed, after the built-in engines.
    static const QList<EngineInfo> &engines();
    // The search function of a home-feed engine; none for any other key.
    static std::optional<EngineFlow> flow(const QString &key);
};
