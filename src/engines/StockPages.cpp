/*
 * Every engine here is one call: picture() or video() fills a Member record with a site's address
 * parts, round limits and script names, and readRounds() does the loading, reading, reporting and
 * scrolling from that record. Rows are reported as each round brings them, numbered by an offset
 * that runs on from round to round. A search ends when the reader says it is done, when the round
 * limit is reached, or after several rounds in a row without rows. The slug and script-joining
 * helpers are methods of Engines, so they can be used without opening a page.
 */
#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"

#include <QTextBoundaryFinder>

// The stock and free-photo sites searched the way a person would: the site's own search page
// is opened, and round after round a reader of that site answers what the page offers that it
// hasn't answered before, while the page is scrolled between rounds so that pages that load
// by scrolling keep loading.
namespace {
constexpr double kLoadTimeout = 45;
constexpr double kFirstPause = 2;
constexpr double kReaderTimeout = 45;
constexpr int kEmptyRounds = 3;
// The whole answer must equal this word. It is tested before the answer is parsed as rows.
const QString kDone = QStringLiteral("done");
// scrollTo returns nothing, so the trailing 'ok' gives the script a string as its value.
const QString kScroll = QStringLiteral("window.scrollTo(0, document.body.scrollHeight); 'ok'");

// One site of the template: where its search page lies, how much to read and with what.
struct Member {
    QString site; // scheme and host
    QString path; // what comes before the words
    QString tail; // what comes after them
    // When true, the words are lowered and joined with hyphens before encoding. When false, they
    // are encoded as typed, with spaces and punctuation.
    bool slug = false;
    // When true, Engines::logoWords replaces the query's text before the address is built.
    bool logo = true;
    // Rounds for an ordinary search; roundsMore takes its place when the query asks for more. Both
    // must be at least 1.
    int rounds = 1;
    int roundsMore = 1;
    double pause = 3;
    HitKind kind = HitKind::web;
    // The scripts run as the reader, in this order: shared helpers first, the reader last.
    QStringList scripts;
};

// On a slug site, "Red car" puts red-car between path and tail. Words without a letter or digit
// give an empty slug, and then the tail follows the path directly.
QString address(const Member &member, const QString &words)
{
    const QString piece = member.slug ? Engines::slug(words) : words;
    return member.site + member.path + Engines::enc(piece) + member.tail;
}

// The query and the member are taken by value, so the coroutine keeps its own copies across every
// suspension. The driver is a reference and must outlive the whole run.
QCoro::Task<> readRounds(EngineDriver &driver, Query query, Member member)
{
    // The query itself is changed, not just the address, so the reader script is run with the same
    // words the page was opened with.
    if (member.logo)
        query.text = Engines::logoWords(query);
    co_await driver.load(address(member, query.text), kLoadTimeout);
    co_await driver.pause(kFirstPause);
    const QString script = Engines::stockReader(member.scripts);
    const int limit = query.more ? member.roundsMore : member.rounds;
    int rounds = 0;
    int empty = 0;
    qint64 offset = 0;
    for (;;) {
        const QString answer = co_await driver.run(script, query, kReaderTimeout);
        if (answer == kDone)
            co_return;
        // The offset is the number of rows taken so far: after a first round of 20 rows, the
        // second round is numbered from 20.
        const QList<RawHit> rows = RawHit::list(answer, offset, member.kind);
        offset += rows.size();
        driver.report(rows);
        if (rows.isEmpty()) {
            // Only empty rounds in a row count. Rows, empty, empty, rows leaves the counter at 0
            // again, so a batch that loads late does not end the search.
            if (++empty == kEmptyRounds)
                co_return;
        } else {
            empty = 0;
        }
        // The test is for equality after counting, so a limit of 0 would not stop the loop. With a
        // limit of 2 the page is read, scrolled once and read again; no scroll or pause follows
        // the last round.
        if (++rounds == limit)
            co_return;
        co_await driver.eval(kScroll);
        co_await driver.pause(member.pause);
    }
}

// Mind the order of the counts: callers give the larger one first (more, fewer), while Member
// holds the ordinary count first, so the two change places in the return below.
Member picture(const char *site, const char *path, const char *tail, bool slug, int more, int fewer, double pause,
               const char *reader, QStringList helpers = {})
{
    // The prelude goes in front of the site's helpers and the reader behind them. For kVecteezy
    // this gives stockPrelude, stockNextLinks, vecteezyItems and then the reader.
    helpers.prepend(QStringLiteral("stockPrelude"));
    helpers.append(QLatin1String(reader));
    return {QLatin1String(site), QLatin1String(path), QLatin1String(tail), slug, true, fewer, more, pause, HitKind::web, helpers};
}

// Builds on picture() with a fixed pause of 3 seconds, then changes the two things that differ for
// videos: the words stay as the user gave them, and rows are read as videos.
Member video(const char *site, const char *path, const char *tail, bool slug, int more, int fewer, const char *reader,
             QStringList helpers = {})
{
    Member member = picture(site, path, tail, slug, more, fewer, 3, reader, std::move(helpers));
    member.logo = false;
    member.kind = HitKind::video;
    return member;
}

// These lists are shared by engines of the same site, and two of them by stockSiteReader() as
// well, so a change here reaches all of those.
const QStringList kPixabayPaging{QStringLiteral("pixabayPaging")};
const QStringList kNextLinks{QStringLiteral("stockNextLinks")};
const QStringList kVecteezy{QStringLiteral("stockNextLinks"), QStringLiteral("vecteezyItems")};
const QStringList kPexelsFeed{QStringLiteral("pexelsFeed")};
} // namespace

// The last piece in the list is the open one. Letters and digits extend it, and anything else
// closes it if it has text, so a run of separators makes a single break: "Red,  car 2x" gives red,
// car, 2x.
QStringList Engines::slugPieces(const QString &text)
{
    const QString lower = text.toLower();
    QStringList pieces{QString()};
    // Walking by grapheme keeps a combining mark with its letter. Taken alone, the mark is neither
    // letter nor number and would split the word.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    // The finder answers -1 past the end, which also covers empty text.
    for (qsizetype end = graphemes.toNextBoundary(); end != -1 && end > start; end = graphemes.toNextBoundary()) {
        const QStringView cluster = QStringView(lower).mid(start, end - start);
        start = end;
        // The first code point decides for the whole cluster, read as UTF-32 so that a surrogate
        // pair counts as one character.
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetter(first) || QChar::isNumber(first))
            pieces.last() += cluster;
        else if (!pieces.last().isEmpty())
            pieces.append(QString());
    }
    // A trailing separator leaves an open piece with nothing in it: "hi!" gives hi and an empty
    // piece, which is dropped here. Text without letters or digits ends as an empty list.
    if (pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

QString Engines::slug(const QString &text)
{
    return slugPieces(text).join(u'-');
}

QString Engines::stockReader(const QStringList &scripts)
{
    QStringList texts;
    for (const QString &name : scripts)
        texts << Scripts::text(name);
    // The line break keeps a script that ends in a line comment from swallowing the start of the
    // next one.
    return texts.join(u'\n');
}

// Builds the script from a reader's name alone. The prefix test catches both Pixabay readers:
// pixabayVideos gives stockPrelude, pixabayPaging, pixabayVideos, the same order video() makes.
QString Engines::stockSiteReader(const QString &reader)
{
    QStringList scripts{QStringLiteral("stockPrelude")};
    if (reader.startsWith(u"pixabay"))
        scripts << kPixabayPaging;
    else if (reader == u"pexelsPhotos")
        scripts << kPexelsFeed;
    scripts << reader;
    return stockReader(scripts);
}

QCoro::Task<> Engines::unsplash(EngineDriver &driver, Query query)
{
    // The pause of 2 seconds is shorter than elsewhere, but the rounds are many: with more
    // results, 25 rounds mean 24 pauses between them, 48 seconds besides loading and reading.
    co_await readRounds(driver, std::move(query), picture("https://unsplash.com", "/s/photos/", "", true, 25, 8, 2, "unsplash"));
}

QCoro::Task<> Engines::pexelsPhotos(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        picture("https://www.pexels.com", "/search/", "/", false, 20, 6, 3, "pexelsPhotos", kPexelsFeed));
}

QCoro::Task<> Engines::pixabayPhotos(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        picture("https://pixabay.com", "/images/search/", "/", false, 8, 3, 3, "pixabayPhotos", kPixabayPaging));
}

QCoro::Task<> Engines::vecteezyPhotos(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        picture("https://www.vecteezy.com", "/free-photos/", "", true, 6, 2, 3, "vecteezyPhotos", kVecteezy));
}

QCoro::Task<> Engines::burst(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query), picture("https://www.shopify.com", "/stock-photos/photos/search?q=", "", false,
                                                          10, 4, 3, "burst", kNextLinks));
}

QCoro::Task<> Engines::getty(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        picture("https://www.gettyimages.com", "/search/2/image?phrase=", "", false, 6, 2, 3, "getty"));
}

QCoro::Task<> Engines::shutterstock(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        picture("https://www.shutterstock.com", "/search/", "", true, 5, 2, 3, "shutterstock"));
}

QCoro::Task<> Engines::adobestock(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query), picture("https://stock.adobe.com", "/search?k=", "", false, 5, 2, 3, "adobeStock"));
}

QCoro::Task<> Engines::pexelsVideos(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        video("https://www.pexels.com", "/search/videos/", "/", false, 13, 5, "pexelsVideos", kPexelsFeed));
}

QCoro::Task<> Engines::pixabayVideos(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        video("https://pixabay.com", "/videos/search/", "/", false, 9, 3, "pixabayVideos", kPixabayPaging));
}

QCoro::Task<> Engines::magnificVideos(EngineDriver &driver, Query query)
{
    // The tail narrows the search to videos, so it has to follow the encoded words as a further
    // parameter.
    co_await readRounds(driver, std::move(query), video("https://www.freepik.com", "/search?format=search&query=", "&type=video",
                                                        false, 8, 3, "magnificVideos"));
}

QCoro::Task<> Engines::vecteezyVideos(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        video("https://www.vecteezy.com", "/free-videos/", "", true, 5, 2, "vecteezyVideos", kVecteezy));
}

QCoro::Task<> Engines::mixkitVideos(EngineDriver &driver, Query query)
{
    co_await readRounds(driver, std::move(query),
                        video("https://mixkit.co", "/free-stock-video/discover/", "/", true, 7, 2, "mixkitVideos"));
}

QCoro::Task<> Engines::coverrVideos(EngineDriver &driver, Query query)
{
    // An ordinary search has only 2 rounds here, fewer than kEmptyRounds, so it stops at the round
    // limit or at the reader's done.
    co_await readRounds(driver, std::move(query), video("https://coverr.co", "/s?q=", "", false, 4, 2, "coverrVideos"));
}
