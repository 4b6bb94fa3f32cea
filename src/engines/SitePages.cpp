#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"

#include <QJsonArray>
#include <QJsonDocument>

// Sites that offer no search data of their own are read from their results pages: every big
// enough picture shown there, with the post or photo page it links to, scrolling for more.
namespace {
const QString kScroll = QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 'ok'");
constexpr double kLoadTimeout = 45;
constexpr double kSettle = 2;
// The first read waits until at least one picture qualifies.
constexpr double kFirstRead = 15;
constexpr double kAfterScroll = 1.6;

QString jsonLiteral(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// One site's results page: where its search lives and which links lead to a post or photo.
struct SitePage {
    QString front;    // the address up to the words
    QString back;     // what follows the words
    QString link;     // a pattern of the site's post or photo pages
    int moreScrolls;  // with Query::more
    int scrolls;
};

QCoro::Task<> searchPage(SitePage page, EngineDriver &driver, Query query)
{
    const QString words = Engines::logoWords(query);
    const QString address = page.front + Engines::enc(words) + page.back;
    const int scrolls = query.more ? page.moreScrolls : page.scrolls;
    co_await Engines::site(driver, std::move(query), address, page.link, true, scrolls);
}
} // namespace

QString Engines::pictureCollector(const QString &link, bool strict)
{
    // The pattern goes in last, so no placeholder-like text inside it is ever replaced.
    return Scripts::text(QStringLiteral("pageImages"))
        .replace(QStringLiteral("__STRICT__"),
                 strict && !link.isEmpty() ? QStringLiteral("true") : QStringLiteral("false"))
        .replace(QStringLiteral("__LINK__"), jsonLiteral(link));
}

QCoro::Task<> Engines::site(EngineDriver &driver, Query query, QString address, QString link, bool strict,
                            int scrolls)
{
    Q_UNUSED(query);
    co_await driver.load(address, kLoadTimeout);
    driver.checkSignedIn(false);
    co_await driver.pause(kSettle);
    const QString collector = pictureCollector(link, strict);

    if (co_await readShown(driver, collector, kFirstRead, scrolls) == 0)
        driver.checkSignedIn(true);
}

QCoro::Task<qint64> Engines::readShown(EngineDriver &driver, QString reader, double firstRead, int scrolls)
{
    // Every read answers all the pictures on the page again; the ranks go on growing and
    // the merge folds the repeats together.
    qint64 total = 0;
    const auto take = [&](const QString &answer) {
        const QList<RawHit> rows = RawHit::list(answer, total, HitKind::web);
        total += rows.size();
        driver.report(rows);
    };
    take(co_await driver.wait(reader, firstRead));
    for (int read = 0; read < scrolls; ++read) {
        co_await driver.eval(kScroll);
        co_await driver.pause(kAfterScroll);
        take(co_await driver.eval(reader));
    }
    co_return total;
}

QCoro::Task<> Engines::xPage(EngineDriver &driver, Query query)
{
    const SitePage page{QStringLiteral("https://x.com/search?q="), QStringLiteral("&f=media&src=typed_query"),
                        QStringLiteral("/status/"), 8, 4};
    co_await searchPage(page, driver, std::move(query));
}

QCoro::Task<> Engines::pinterestPage(EngineDriver &driver, Query query)
{
    const SitePage page{QStringLiteral("https://www.pinterest.com/search/pins/?q="), QStringLiteral("&rs=typed"),
                        QStringLiteral("/pin/"), 8, 4};
    co_await searchPage(page, driver, std::move(query));
}

QCoro::Task<> Engines::instagramPage(EngineDriver &driver, Query query)
{
    const SitePage page{QStringLiteral("https://www.instagram.com/explore/search/keyword/?q="), QString(),
                        QStringLiteral("/p/|/reel/"), 6, 3};
    co_await searchPage(page, driver, std::move(query));
}

QCoro::Task<> Engines::facebookPage(EngineDriver &driver, Query query)
{
    const SitePage page{QStringLiteral("https://www.facebook.com/search/photos/?q="), QString(),
                        QStringLiteral("/photo|fbid="), 8, 4};
    co_await searchPage(page, driver, std::move(query));
}

QCoro::Task<> Engines::fiveHundredPxPage(EngineDriver &driver, Query query)
{
    const SitePage page{QStringLiteral("https://500px.com/search?q="), QStringLiteral("&type=photos&sort=relevance"),
                        QStringLiteral("/photo/"), 20, 6};
    co_await searchPage(page, driver, std::move(query));
}

QCoro::Task<> Engines::kaboompicsPage(EngineDriver &driver, Query query)
{
    const SitePage page{QStringLiteral("https://kaboompics.com/gallery?search="), QString(),
                        QStringLiteral("/photo/\\d+/"), 3, 1};
    co_await searchPage(page, driver, std::move(query));
}
