#include "saved/HomeFeed.h"

namespace {

EngineInfo feed(const QString &key, const QString &name, const QStringList &captcha, const QString &note)
{
    EngineInfo row;
    row.key = key;
    row.name = name;
    row.home = true;
    row.captcha = captcha;
    row.note = note;
    return row;
}

} // namespace

const QList<EngineInfo> &HomeFeed::engines()
{
    static const QList<EngineInfo> kRows{
        feed(QStringLiteral("home-commons"), QStringLiteral("Wikimedia Commons (new)"), {},
             QStringLiteral("newest featured pictures and newest videos")),
        feed(QStringLiteral("home-dailymotion"), QStringLiteral("Dailymotion (trending)"), {}, {}),
        feed(QStringLiteral("home-archive"), QStringLiteral("Internet Archive (new)"), {},
             QStringLiteral("films, cartoons, NASA, Prelinger: newest added")),
        feed(QStringLiteral("home-pixabay"), QStringLiteral("Pixabay (new)"), {QStringLiteral("__cf_chl")}, {}),
        feed(QStringLiteral("home-unsplash"), QStringLiteral("Unsplash (editorial)"), {}, {}),
        feed(QStringLiteral("home-pexels"), QStringLiteral("Pexels (new)"), {QStringLiteral("__cf_chl")}, {}),
        feed(QStringLiteral("home-youtube"), QStringLiteral("YouTube (new for your searches)"),
             {QStringLiteral("/sorry/")}, {}),
        feed(QStringLiteral("home-social"), QStringLiteral("TikTok and X (for your searches)"), {},
             QStringLiteral("no sign-in needed: X's public videos through DuckDuckGo")),
    };
    return kRows;
}

std::optional<EngineFlow> HomeFeed::flow(const QString &key)
{
    // The home feed's sources gather their pictures in flows of their own; until one is
    // written its engine takes no part in the home search.
    Q_UNUSED(key)
    return std::nullopt;
}
