#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"
#include "runtime/Log.h"

#include <QJsonDocument>
#include <QJsonObject>

// Flickr's photos: the site's own search page is opened so that its API key and the user's
// cookies apply, then the photo search it makes is asked again from inside it, two pages of
// 500 at a time, by relevance and with more results also by interestingness.
namespace {
const QString kFlickr = QStringLiteral("https://www.flickr.com");
constexpr double kLoadTimeout = 45;
constexpr double kKeyWait = 15;
constexpr double kBeforeCall = 1.5;
constexpr double kRunTimeout = 45;
constexpr int kPerPage = 500;
const QString kKeyProbe = QStringLiteral(
    "(() => { try { return YUI_config.flickr.api.site_key ? 'ok' : ''; } catch (e) { return ''; } })()");

struct Batch {
    QString sort;
    QList<int> pages;
};

QList<Batch> plan(bool more)
{
    const QString relevance = QStringLiteral("relevance");
    if (!more)
        return {{relevance, {1, 2}}};
    const QString interesting = QStringLiteral("interestingness-desc");
    return {{relevance, {1, 2}}, {relevance, {3, 4}}, {relevance, {5, 6}}, {relevance, {7, 8}},
            {interesting, {1, 2}}, {interesting, {3, 4}}};
}

QString batchScript(const QString &reader, const Batch &batch)
{
    QStringList pages;
    for (const int page : batch.pages)
        pages << QString::number(page);
    return QString(reader)
        // The sort is one of our own two words, quoted as a string.
        .replace(QStringLiteral("__SORT__"), QStringLiteral("\"") + batch.sort + QStringLiteral("\""))
        .replace(QStringLiteral("__PER__"), QString::number(kPerPage))
        .replace(QStringLiteral("__PAGES__"), QStringLiteral("[") + pages.join(QStringLiteral(", ")) + QStringLiteral("]"));
}
} // namespace

QCoro::Task<> Engines::flickr(EngineDriver &driver, Query query)
{
    const Query asked = withLogoWords(std::move(query));
    const QString address = kFlickr + QStringLiteral("/search/?text=") + enc(asked.text);
    co_await driver.load(address, kLoadTimeout);
    driver.checkSignedIn(false);
    co_await driver.wait(kKeyProbe, kKeyWait);
    co_await driver.pause(kBeforeCall);

    const QString reader = Scripts::text(QStringLiteral("flickrPhotos"));
    qint64 read = 0;
    bool answered = false;
    for (const Batch &batch : plan(asked.more)) {
        QString answer;
        std::optional<QString> failure;
        try {
            answer = co_await driver.run(batchScript(reader, batch), asked, kRunTimeout);
        } catch (const EngineError &error) {
            failure = error.errorDescription();
        }
        if (failure) {
            if (answered)
                co_return;
            Log::write(QStringLiteral("Flickr search call: ") + *failure);
            co_await site(driver, asked, address, QStringLiteral("/photos/"), true, asked.more ? 6 : 2);
            co_return;
        }
        const QList<RawHit> rows = RawHit::list(answer, read, HitKind::web);
        driver.report(rows);
        read += rows.size();
        const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object();
        const qint64 total = RawHit::int_(object.value(u"total"));
        if (rows.isEmpty() || qint64(batch.pages.last()) * kPerPage >= total || object.value(u"stop").toBool())
            co_return;
        answered = true;
    }
}
