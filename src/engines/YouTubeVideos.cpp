#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"
#include "runtime/Log.h"
#include "runtime/Net.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <exception>

// YouTube's videos and Shorts. From the results page the engine asks the site's own search
// service, round after round, for the pages of several filtered searches of the words; when
// the service refuses before anything was found, it reads the results page itself while the
// page loads more.
namespace {
const QString kYouTube = QStringLiteral("https://www.youtube.com");
// The results page's Videos filter, escaped once more as the site's own links carry it.
const QString kVideosFilter = QStringLiteral("&sp=EgIQAQ%253D%253D");
const QString kConsent = QStringLiteral("YouTube asks for its cookie choice first: open youtube.com once in the Browser");
constexpr double kLoadTimeout = 45;
constexpr double kRoundTimeout = 45;
// No round starts this long after the first.
constexpr double kRoundsSeconds = 75;
constexpr double kFirstRead = 15;
constexpr double kBetweenReads = 2;
constexpr int kReads = 8;
constexpr int kMoreReads = 20;
constexpr int kPages = 12;
constexpr int kMorePages = 40;

// Videos and Shorts always; with more results also long, short and medium videos and the
// most watched.
QStringList defaultStreams(bool more)
{
    QStringList streams{QStringLiteral("EgIQAQ%3D%3D"), QStringLiteral("EgIQCQ%3D%3D")};
    if (more)
        streams << QStringLiteral("EgQQARgC") << QStringLiteral("EgQQARgE") << QStringLiteral("EgQQARgF")
                << QStringLiteral("CAMSAhAB");
    return streams;
}

// The per-stream page limit; a limit that is no positive number gives the default.
int pageLimit(const std::optional<QString> &pages, bool more)
{
    bool ok = false;
    const int limit = pages ? pages->trimmed().toInt(&ok) : 0;
    if (ok && limit > 0)
        return limit;
    return more ? kMorePages : kPages;
}

// A script with the shared reading of YouTube's data in place.
QString withData(const QString &name)
{
    return Scripts::text(name).replace(QStringLiteral("__YOUTUBE_DATA__"), Scripts::text(QStringLiteral("youtubeData")));
}

QString roundScript(const QStringList &streams, int pages)
{
    const QByteArray list = QJsonDocument(QJsonArray::fromStringList(streams)).toJson(QJsonDocument::Compact);
    return withData(QStringLiteral("youtubeRound"))
        .replace(QStringLiteral("__STREAMS__"), QString::fromUtf8(list))
        .replace(QStringLiteral("__PAGES__"), QString::number(pages));
}

// Another round follows only when the answer says in so many words that not all is done.
bool moreRounds(const QString &answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8());
    return document.isObject() && document.object().value(u"done") == QJsonValue(false);
}

} // namespace

QString Engines::youTubeReader()
{
    return withData(QStringLiteral("youtubePage"));
}

QCoro::Task<> Engines::readYouTube(EngineDriver &driver, double firstRead, int reads)
{
    const QString reader = youTubeReader();
    qint64 total = 0;
    const auto take = [&](const QString &answer) {
        const QList<RawHit> rows = RawHit::list(answer, total, HitKind::video);
        total += rows.size();
        driver.report(rows);
    };
    take(co_await driver.wait(reader, firstRead));
    for (int read = 0; read < reads; ++read) {
        co_await driver.pause(kBetweenReads);
        take(co_await driver.eval(reader));
    }
}

void Engines::youTubeConsent(const EngineDriver &driver)
{
    if (driver.webView().url().host().startsWith(QStringLiteral("consent.")))
        throw EngineError::page(kConsent);
}

QCoro::Task<> Engines::youtubeVideos(EngineDriver &driver, Query query, std::optional<QStringList> streams,
                                     std::optional<QString> pages)
{
    using Clock = std::chrono::steady_clock;
    co_await driver.load(kYouTube + QStringLiteral("/results?search_query=") + enc(query.text) + kVideosFilter,
                         kLoadTimeout);
    youTubeConsent(driver);

    const QString script = roundScript(streams.value_or(defaultStreams(query.more)), pageLimit(pages, query.more));
    const auto start = Clock::now();
    qint64 total = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < kRoundsSeconds) {
        QString answer;
        QString failure;
        try {
            answer = co_await driver.run(script, query, kRoundTimeout);
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &error) {
            failure = Net::describe(error);
        }
        // A failed round's own rows are lost with it.
        if (!failure.isEmpty()) {
            driver.token.check();
            // What earlier rounds reported stands, and the search ends quietly with it.
            if (total > 0)
                co_return;
            // Only a search that found nothing yet reads the page.
            Log::write(QStringLiteral("YouTube: ") + failure + QStringLiteral("; reading its results page instead"));
            co_await readYouTube(driver, kFirstRead, query.more ? kMoreReads : kReads);
            co_return;
        }
        const QList<RawHit> rows = RawHit::list(answer, total, HitKind::video);
        driver.report(rows);
        total += rows.size();
        if (!moreRounds(answer))
            co_return;
    }
}
