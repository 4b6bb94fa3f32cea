#include "engines/Engines.h"
#include "engines/SocialVideos.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"
#include "runtime/SignIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

// Instagram has no video search of its own. Its keyword search lists reels for a signed-in
// person; its topic pages (words joined by hyphens) and hashtag pages list them for anyone
// the site lets in, and a topic page links to related topics.
namespace {
const QString kInstagram = QStringLiteral("https://www.instagram.com");
const QString kKey = QStringLiteral("instagram");
constexpr double kLoadTimeout = 45;
constexpr double kPagePause = 3;
constexpr double kKeywordShown = 15;
constexpr double kTopicShown = 8;
constexpr int kKeywordReads = 5;
constexpr int kMoreKeywordReads = 10;
constexpr int kTopicReads = 6;
constexpr double kReadPause = 1.6;
constexpr int kKeywordIdle = 3;
constexpr int kTopicIdle = 2;
constexpr qsizetype kRelatedPages = 2;
const QString kShown = QStringLiteral("document.querySelector('a[href*=\"/reel/\"], a[href*=\"/p/\"]') ? 'ok' : ''");

// One run's pages: every load but the first comes a pause after the step before it.
class Opener final
{
public:
    explicit Opener(EngineDriver &driver)
        : m_driver(driver)
    {
    }

    QCoro::Task<> open(QString path)
    {
        if (m_opened++ > 0)
            co_await m_driver.pause(kPagePause);
        co_await m_driver.load(kInstagram + path, kLoadTimeout);
    }

private:
    EngineDriver &m_driver;
    int m_opened = 0;
};

bool wall(const EngineDriver &driver)
{
    try {
        Engines::videoWall(driver);
    } catch (const EngineError &) {
        return true;
    }
    return false;
}

// The related-pages snippet with the tags as a JSON array.
QString related(const QStringList &tags)
{
    const QByteArray list = QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact);
    return Scripts::text(QStringLiteral("instagramRelated")).replace(QStringLiteral("__WORDS__"), QString::fromUtf8(list));
}
} // namespace

QStringList Engines::instagramTags(const QString &words)
{
    QStringList tags;
    for (const QString &piece : words.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        QString tag;
        for (const char32_t c : piece.toUcs4()) {
            if (QChar::isLetterOrNumber(c))
                tag += QString::fromUcs4(&c, 1);
        }
        if (!tag.isEmpty())
            tags << tag;
    }
    return tags;
}

QCoro::Task<> Engines::instagramVideos(EngineDriver &driver, Query query)
{
    const QString words = logoWords(query);
    const QStringList tags = instagramTags(words);
    const QString reader = socialReader(QStringLiteral("instagramVideos"));
    QSet<QString> seen;
    Opener pages(driver);

    if (SignIn::shared().isSignedIn(kKey)) {
        co_await pages.open(QStringLiteral("/explore/search/keyword/?q=") + enc(words));
        // Turned away here, the public pages below may still show something.
        if (!wall(driver)) {
            co_await driver.wait(kShown, kKeywordShown);
            co_await videoReads(driver, query, reader, query.more ? kMoreKeywordReads : kKeywordReads, true, kReadPause,
                                kKeywordIdle, seen);
        }
    }
    if (tags.isEmpty())
        co_return;

    // The topic page, or when it shows no videos the hashtag page.
    const QStringList places{QStringLiteral("/popular/") + enc(tags.join(u'-')) + u'/',
                             QStringLiteral("/explore/tags/") + enc(tags.join(QString())) + u'/'};
    bool shown = false;
    for (const QString &place : places) {
        co_await pages.open(place);
        if (wall(driver))
            break;
        if ((co_await driver.wait(kShown, kTopicShown)).isEmpty())
            continue;
        co_await videoReads(driver, query, reader, kTopicReads, true, kReadPause, kTopicIdle, seen);
        shown = true;
        break;
    }

    if (shown && query.more) {
        const QStringList topics = (co_await driver.eval(related(tags))).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &topic : topics.mid(0, kRelatedPages)) {
            co_await pages.open(QStringLiteral("/popular/") + enc(topic) + u'/');
            if ((co_await driver.wait(kShown, kTopicShown)).isEmpty())
                continue;
            co_await videoReads(driver, query, reader, kTopicReads, true, kReadPause, kTopicIdle, seen);
        }
    }

    if (seen.isEmpty())
        driver.checkSignedIn(true);
}
