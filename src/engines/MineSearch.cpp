#include "engines/Engines.h"

#include "runtime/EngineDriver.h"
#include "runtime/Mine.h"

#include <QRegularExpression>
#include <QUrl>

// The user's own sites: a YouTube channel is searched on its own search page, any other site
// through DuckDuckGo with a "site:" restriction.
namespace {
const QString kDuckDuckGoStart = QStringLiteral("https://duckduckgo.com/");
constexpr double kLoadTimeout = 45;
constexpr double kFirstRead = 20;
constexpr int kReads = 5;
constexpr int kMoreReads = 12;

// The channel's own address. The query goes first, so that a tab followed by a query (as in
// ".../videos?view=0") is still recognised as the tab.
QString channelOf(const QString &address)
{
    static const QRegularExpression query(QStringLiteral("[?#].*$"));
    static const QRegularExpression tab(QStringLiteral("/(videos|shorts|streams|featured|playlists|search|about)(/.*)?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString channel = address;
    channel.remove(query);
    channel.remove(tab);
    return channel;
}

QCoro::Task<> youTubeChannel(QString address, EngineDriver &driver, Query query)
{
    const QString page = channelOf(address) + QStringLiteral("/search?query=") + Engines::enc(query.text);
    co_await driver.load(page, kLoadTimeout);
    Engines::youTubeConsent(driver);

    co_await Engines::readYouTube(driver, kFirstRead, query.more ? kMoreReads : kReads);
}

// The words for DuckDuckGo: the section the address names (a channel handle, a shop) helps
// find the site's own part of a large host.
Query restricted(const QString &address, Query query)
{
    const QUrl url(address);
    QString host = url.host();
    if (host.startsWith(QStringLiteral("www.")))
        host = host.mid(4);
    QString section = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts).value(0);
    section.remove(u'@');
    QString words = query.text;
    if (!section.isEmpty())
        words += u' ' + section;
    query.text = words + QStringLiteral(" site:") + host;
    return query;
}

QCoro::Task<> otherSite(QString address, EngineDriver &driver, Query query)
{
    const Query asked = restricted(address, std::move(query));
    if (!asked.videos) {
        co_await Engines::duckduckgo(driver, asked);
        co_return;
    }
    co_await driver.load(kDuckDuckGoStart, kLoadTimeout);
    const QString answer = co_await Engines::duckduckgoVideos(driver, asked);
    driver.report(RawHit::list(answer, 0));
}

QCoro::Task<> mineRun(EngineInfo row, EngineDriver &driver, Query query)
{
    if (Mine::isYouTube(row.url))
        co_await youTubeChannel(row.url, driver, std::move(query));
    else
        co_await otherSite(row.url, driver, std::move(query));
}
} // namespace

EngineFlow Engines::mineFlow(const EngineInfo &row)
{
    return [row](EngineDriver &driver, Query query) { return mineRun(row, driver, std::move(query)); };
}
