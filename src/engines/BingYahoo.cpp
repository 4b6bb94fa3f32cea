#include "engines/Engines.h"

#include <exception>

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "runtime/EngineDriver.h"

#include <QRegularExpression>

// Bing and Yahoo by words: each flow loads the engine's own results page, reads what it shows,
// then has its reader fetch further result pages from inside the page, with its cookies.
namespace {
const QString kYahooImages = QStringLiteral("https://images.search.yahoo.com");
const QString kYahooVideos = QStringLiteral("https://video.search.yahoo.com");
const QString kBingTail = QStringLiteral("&setlang=en&adlt=strict");
const QString kYahooTail = QStringLiteral("&vm=r");

constexpr double kLoadTimeout = 45;
constexpr double kShownTimeout = 45;
constexpr double kFurtherTimeout = 90;
// Rows of further pages rank after every row of the page shown.
constexpr qint64 kFurtherOffset = 1000;

// One site's search: where its results page is and how its reader goes on from there.
// The flows name one before handing it to a coroutine: GCC 12 destroys a braced temporary
// inside a co_await expression twice.
struct Search {
    QString address;
    QString reader; // script name, placeholders not yet filled
    int pages;      // further pages for the second read
    std::optional<HitKind> kind;
};

QString filled(const QString &reader, int from, int pages)
{
    return Scripts::text(reader)
        .replace(QStringLiteral("__FROM__"), QString::number(from))
        .replace(QStringLiteral("__PAGES__"), QString::number(pages));
}

// Loads the results page and reports what it shows; a failure here ends the search.
QCoro::Task<> readShown(EngineDriver &driver, Query query, Search search)
{
    co_await driver.load(search.address, kLoadTimeout);
    const QString script = filled(search.reader, 0, 0);
    const QString answer = co_await driver.run(script, query, kShownTimeout);
    driver.report(RawHit::list(answer, 0, search.kind));
}

// Reads the further pages from the loaded page. They only add to what was found, so their
// failure is dropped; a cancellation still ends the search.
QCoro::Task<> readFurther(EngineDriver &driver, Query query, Search search)
{
    const QString script = filled(search.reader, 1, search.pages);
    QString answer;
    try {
        answer = co_await driver.run(script, query, kFurtherTimeout);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        driver.token.check();
        co_return;
    }
    driver.report(RawHit::list(answer, kFurtherOffset, search.kind));
}

QCoro::Task<> searchOnce(EngineDriver &driver, Query query, Search search)
{
    co_await readShown(driver, query, search);
    co_await readFurther(driver, query, search);
}
} // namespace

QString Engines::bingQft(const QString &size)
{
    if (size.isEmpty())
        return {};
    return QStringLiteral("&qft=") + enc(QStringLiteral("+filterui:imagesize-") + size);
}

QString Engines::bingReader(bool videos, int from, int pages)
{
    return filled(videos ? QStringLiteral("bingVideos") : QStringLiteral("bingImages"), from, pages);
}

QCoro::Task<> Engines::bingWords(EngineDriver &driver, Query query)
{
    const Query asked = Engines::withLogoWords(query);
    // Big pictures: wallpapers first, then large pictures of any kind.
    const QStringList sizes = query.big ? QStringList{QStringLiteral("wallpaper"), QStringLiteral("large")}
                                        : QStringList{QString()};
    // With two size passes one failing pass leaves the other to find pictures; when both
    // fail the engine found nothing and says why instead of ending as if it had searched.
    std::exception_ptr firstFailure;
    qsizetype failed = 0;
    for (const QString &size : sizes) {
        Search search{QString(kBingSite) + QStringLiteral("/images/search?q=") + enc(asked.text) + kBingTail + bingQft(size),
                      QStringLiteral("bingImages"), query.more ? 8 : 2, std::nullopt};
        bool shown = true;
        try {
            co_await readShown(driver, asked, search);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            driver.token.check();
            if (sizes.size() == 1)
                throw;
            if (!firstFailure)
                firstFailure = std::current_exception();
            ++failed;
            shown = false;
        }
        if (shown)
            co_await readFurther(driver, asked, search);
    }
    if (failed == sizes.size())
        std::rethrow_exception(firstFailure);
}

QCoro::Task<> Engines::bingVideos(EngineDriver &driver, Query query)
{
    const Search search{QString(kBingSite) + QStringLiteral("/videos/search?q=") + enc(query.text) + kBingTail,
                        QStringLiteral("bingVideos"), query.more ? 8 : 2, HitKind::video};
    co_await searchOnce(driver, query, search);
}

QCoro::Task<> Engines::yahooWords(EngineDriver &driver, Query query)
{
    const Query asked = Engines::withLogoWords(query);
    const Search search{kYahooImages + QStringLiteral("/search/images?p=") + enc(asked.text) + kYahooTail,
                        QStringLiteral("yahooImages"), query.more ? 5 : 1, std::nullopt};
    co_await searchOnce(driver, asked, search);
}

QCoro::Task<> Engines::yahooVideos(EngineDriver &driver, Query query)
{
    const Search search{kYahooVideos + QStringLiteral("/search/video?p=") + enc(query.text) + kYahooTail,
                        QStringLiteral("yahooVideos"), query.more ? 5 : 1, HitKind::video};
    co_await searchOnce(driver, query, search);
}
