/*
 * Asks the MediaWiki search of Commons for files and turns each JSON answer into result rows. The
 * picture flow sets up a few searches, then takes turns among them by a fixed plan; each search
 * carries its own request budget and offset from turn to turn, while one set of seen addresses
 * serves them all for duplicates and ranks. The video flow is a plain loop over pages of fixed
 * size that builds JSON rows and hands them to RawHit::list. Both flows sort an answer by its
 * search index before they filter it, and report page by page, so earlier rows stand when a later
 * request ends the search.
 */
#include "engines/Engines.h"

#include "runtime/EngineDriver.h"
#include "runtime/Net.h"
#include "runtime/Web.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

// Wikimedia Commons through its MediaWiki action interface: pictures by up to three
// differently aimed searches of the file namespace, and videos with their derivatives.
namespace {
const QString kCommonsSite = QStringLiteral("https://commons.wikimedia.org");
const QString kCommonsHost = QStringLiteral("commons.wikimedia.org");
// With formatversion=2 the answer's "pages" is an array, and the picture flow reads it as one; the
// video address leaves the parameter out and gets an object keyed by page id. Changing the
// parameter means changing the loop that reads the answer.
const QString kPictureApi =
    QStringLiteral("/w/api.php?action=query&format=json&formatversion=2&generator=search&gsrnamespace=6&gsrlimit=max"
                   "&prop=imageinfo&iiprop=url|size|mime&gsrsearch=");
const QString kVideoApi =
    QStringLiteral("/w/api.php?action=query&format=json&generator=search&gsrnamespace=6&gsrlimit=50&prop=videoinfo"
                   "&viprop=url|size|mime|derivatives|timestamp|user|extmetadata&viurlwidth=1280&gsrsearch=");
// Starts with a space because it is appended straight to the search words.
const QString kBitmaps = QStringLiteral(" filetype:bitmap|drawing");

// Checked only before a request, so a request already under way may run past it.
constexpr auto kPictureBudget = std::chrono::seconds(75);
constexpr double kPictureGap = 3;
// Deep in a word search the interface drifts to files that merely mention the words.
constexpr qint64 kDriftOffset = 1000;
// Must equal gsrlimit in kVideoApi: it is the step of the offsets and ranks, and an answer with
// fewer entries counts as the last page.
constexpr qint64 kVideoPage = 50;

// The lower-cased words of at least three letters or digits.
QStringList queryWords(const QString &base)
{
    // Cuts at every run of characters that are neither letters nor digits in any script, so
    // "Red-Car 4x4" gives "red", "car" and "4x4".
    static const QRegularExpression cut(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QStringList words;
    for (const QString &piece : base.toLower().split(cut, Qt::SkipEmptyParts)) {
        // Shorter words would turn up inside many unrelated titles, since drifted() looks for them
        // as plain substrings.
        if (piece.size() >= 3)
            words << piece;
    }
    return words;
}

QString fileTitle(const QString &title)
{
    // Both ends go in one call, as remove() takes out every match: "File:Red car.jpg" becomes "Red
    // car". Only the last extension is cut, so "a.tar.gz" keeps "a.tar".
    static const QRegularExpression decoration(QStringLiteral("^File:|\\.\\w+$"));
    return QString(title).remove(decoration);
}

// Entries in the interface's own search rank; equal ranks keep the answer's order.
QList<QJsonObject> byIndex(QList<QJsonObject> entries)
{
    // MediaWiki doesn't list a generator's pages in search order; the place in the search is in
    // each page's "index" field.
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return RawHit::int_(a.value(u"index")) < RawHit::int_(b.value(u"index"));
    });
    return entries;
}

// One search and its progress: the requests it may still make, and the offset its next request
// starts from. A budget of 0 means the search is over.
struct Search {
    QString text;
    int budget = 0;
    qint64 offset = 0;
};

// The position of each search in the list matters, because the plan in commons() names searches by
// index.
QList<Search> pictureSearches(const QString &base, const QStringList &words, const Query &query)
{
    if (!query.logos) {
        // The budgets match the plan for word searches, which has six turns for the words and four
        // for the phrase. Without more results the list has one search with one request, and the
        // other turns are skipped.
        QList<Search> searches{{base + kBitmaps, query.more ? 6 : 1}};
        // A phrase search differs from the word search only when there are several words, and
        // words that already hold a quote can't be wrapped in another pair.
        if (query.more && base.contains(u' ') && !base.contains(u'"'))
            searches.append({u'"' + base + u'"' + kBitmaps, 4});
        return searches;
    }
    QStringList titled;
    for (const QString &word : words) {
        // "logo" is added back once as "intitle:logo" below: "acme logo" gives "intitle:acme
        // intitle:logo filemime:application/pdf".
        if (word != u"logo")
            titled << QStringLiteral("intitle:") + word;
    }
    // The PDF search stays in the list even when no word is left for it, since it would then match
    // any PDF with "logo" in its title; its budget of 0 skips it and the other positions hold.
    return {
        {base + QStringLiteral(" filemime:image/svg+xml"), 1},
        {base + kBitmaps, query.more ? 2 : 1},
        {titled.join(u' ') + QStringLiteral(" intitle:logo filemime:application/pdf"), titled.isEmpty() ? 0 : 1},
    };
}

QString mimeOf(const QJsonObject &entry)
{
    // An entry without imageinfo needs no check here: at(0) on an empty array gives an undefined
    // value, which reads on as an empty object.
    return RawHit::str(entry.value(u"imageinfo").toArray().at(0).toObject().value(u"mime"));
}

bool pictureType(const QString &mime, bool logos)
{
    // PDFs count only in a logo search, where the third search asks for them.
    if (logos && mime == u"application/pdf")
        return true;
    // DjVu is a format for scanned documents in spite of its image type.
    return mime.startsWith(QStringLiteral("image/")) && mime != u"image/vnd.djvu";
}

// Deep pages where fewer than one title in ten names a query word have left the subject.
bool drifted(const QList<QJsonObject> &kept, const QStringList &words)
{
    qsizetype naming = 0;
    for (const QJsonObject &entry : kept) {
        const QString title = RawHit::str(entry.value(u"title")).toLower().replace(u'_', u' ');
        if (std::any_of(words.begin(), words.end(), [&](const QString &word) { return title.contains(word); }))
            ++naming;
    }
    // With 50 entries kept, 4 naming titles mean drift (40 < 50) and 5 don't. An empty list never
    // counts as drift, because 0 is not less than 0.
    return naming * 10 < kept.size();
}

// `file` comes without its query part, which the thumbnail address built from its name relies on.
RawHit pictureRow(const QJsonObject &entry, const QJsonObject &info, const QString &file, qint64 rank)
{
    const QString mime = RawHit::str(info.value(u"mime"));
    RawHit row;
    row.page = RawHit::str(info.value(u"descriptionurl"));
    row.full = file;
    row.thumb = Engines::commonsThumb(file, mime, RawHit::int_(info.value(u"width")));
    row.title = fileTitle(RawHit::str(entry.value(u"title")));
    row.site = kCommonsHost;
    row.format = Web::format(file, mime);
    row.width = RawHit::int_(info.value(u"width"));
    row.height = RawHit::int_(info.value(u"height"));
    row.bytes = RawHit::int_(info.value(u"size"));
    row.rank = rank;
    row.kind = HitKind::web;
    return row;
}

// --- videos ---

QString withoutCampaign(const QString &address)
{
    // Matches only when a utm_ parameter comes first, and then takes the whole query:
    // "a.webm?utm_source=x&b=1" becomes "a.webm", while "a.webm?b=1" stays as it is.
    static const QRegularExpression campaign(QStringLiteral("\\?utm_[^#]*$"));
    return QString(address).remove(campaign);
}

// The file page's metadata as plain text: tags gone, the common entities read, blanks folded.
QString cleaned(const QString &value)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Tags go before entities are read, so an escaped "&lt;b&gt;" survives as the text "<b>"
    // instead of being removed as a tag.
    QString text = QString(value).remove(tag);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#039;"), QStringLiteral("'"))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Folding comes last so that blanks made from "&nbsp;" are folded too.
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

// The uploaded file when a player takes it as it is, else its tallest WebM derivative.
QString playable(const QJsonObject &info, const QString &mime)
{
    // Compared by prefix, since a type may carry codec details after it. An upload with an empty
    // address falls through to the derivatives.
    if (mime.startsWith(QStringLiteral("video/webm")) || mime.startsWith(QStringLiteral("video/mp4"))) {
        const QString own = withoutCampaign(RawHit::str(info.value(u"url")));
        if (!own.isEmpty())
            return own;
    }
    std::optional<QJsonObject> tallest;
    for (const QJsonValue &value : info.value(u"derivatives").toArray()) {
        const QJsonObject derivative = value.toObject();
        if (!value.isObject() || !RawHit::str(derivative.value(u"type")).startsWith(QStringLiteral("video/webm")))
            continue;
        // The strict comparison keeps the first of several derivatives with the same height.
        if (!tallest || RawHit::int_(derivative.value(u"height")) > RawHit::int_(tallest->value(u"height")))
            tallest = derivative;
    }
    return tallest ? withoutCampaign(RawHit::str(tallest->value(u"src"))) : QString();
}

QJsonObject videoRow(const QJsonObject &entry, const QJsonObject &info)
{
    const QJsonObject meta = info.value(u"extmetadata").toObject();
    // Each extmetadata field is an object with its text under "value"; a missing field goes
    // through the same steps without a special case.
    const auto metadata = [&meta](const char *name) {
        return cleaned(RawHit::str(meta.value(QLatin1String(name)).toObject().value(u"value")));
    };
    const QString mime = RawHit::str(info.value(u"mime"));
    // Rounded to whole seconds below, so 12.6 becomes 13; anything but a number gives 0.
    const QJsonValue duration = info.value(u"duration");
    const QString name = metadata("ObjectName");
    const QString artist = metadata("Artist");
    const QString taken = metadata("DateTimeOriginal");
    // Title, author and date prefer the file page's metadata and fall back to the file name, the
    // uploader and the upload time when the cleaned text is empty.
    return {
        {"kind", "video"},
        {"page", RawHit::str(info.value(u"descriptionurl"))},
        {"thumb", withoutCampaign(RawHit::str(info.value(u"thumburl")))},
        {"title", name.isEmpty() ? fileTitle(RawHit::str(entry.value(u"title"))) : name},
        {"site", kCommonsHost},
        {"by", artist.isEmpty() ? RawHit::str(info.value(u"user")) : artist},
        {"dur", duration.isDouble() ? static_cast<qint64>(std::llround(duration.toDouble())) : 0},
        {"views", 0},
        {"date", taken.isEmpty() ? RawHit::str(info.value(u"timestamp")) : taken},
        {"full", playable(info, mime)},
        {"w", RawHit::int_(info.value(u"width"))},
        {"h", RawHit::int_(info.value(u"height"))},
    };
}
} // namespace

QString Engines::commonsThumb(const QString &file, const QString &mime, qint64 width)
{
    static const QSet<QString> common{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                      QStringLiteral("image/gif"), QStringLiteral("image/webp")};
    const bool plain = common.contains(mime);
    // A width of 0 or less tells nothing about the size, so such a file takes the rendering path
    // below.
    if (plain && width >= 1 && width <= 500)
        return file;
    const QString tree = QStringLiteral("/wikipedia/commons/");
    const qsizetype slash = file.lastIndexOf(u'/');
    // Only addresses in the Commons upload tree can be rewritten into thumbnail addresses; others
    // are returned unchanged.
    if (slash < 0 || !file.contains(tree))
        return file;
    const QString name = file.mid(slash + 1);
    const QString folder = file.left(slash).replace(tree, QStringLiteral("/wikipedia/commons/thumb/"));
    // ".../commons/a/ab/Car.jpg" becomes ".../commons/thumb/a/ab/Car.jpg/500px-Car.jpg".
    if (plain)
        return folder + u'/' + name + QStringLiteral("/500px-") + name;
    // Drawings are rendered as PNG, so the thumbnail's name gains a second extension:
    // "500px-Logo.svg.png".
    if (mime == u"image/svg+xml")
        return folder + u'/' + name + QStringLiteral("/500px-") + name + QStringLiteral(".png");
    if (mime == u"application/pdf")
        return folder + u'/' + name + QStringLiteral("/page1-500px-") + name + QStringLiteral(".jpg");
    // Types with other thumbnail names, such as TIFF, go through the file path service, which
    // finds the rendering from the name and width.
    return kCommonsSite + QStringLiteral("/wiki/Special:FilePath/") + name + QStringLiteral("?width=500");
}

QCoro::Task<> Engines::commons(EngineDriver &driver, Query query)
{
    const auto start = std::chrono::steady_clock::now();
    const QString base = logoWords(query).trimmed();
    const QStringList words = queryWords(base);
    QList<Search> searches = pictureSearches(base, words, query);
    // The words first, then alternating with the quoted phrase; in a logo search the
    // drawings, the PDF logo sheets, then more bitmaps.
    const QList<int> plan = query.logos ? QList<int>{0, 2, 1, 1} : QList<int>{0, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    // Shared by all the searches: a file found by two of them is reported once, and the set's size
    // gives the next rank.
    QSet<QString> seen;
    int answered = 0;
    for (const int index : plan) {
        // Skipped turns come before the pause, so a finished or absent search costs no waiting.
        if (index >= searches.size() || searches[index].budget <= 0)
            continue;
        if (std::chrono::steady_clock::now() - start > kPictureBudget)
            co_return;
        if (answered > 0)
            co_await driver.pause(kPictureGap);
        // A reference, because the budget and offset changed below must last until this search's
        // next turn.
        Search &search = searches[index];
        QString address = kCommonsSite + kPictureApi + enc(search.text);
        if (search.offset >= 1)
            address += QStringLiteral("&gsroffset=") + QString::number(search.offset);
        QJsonObject answer;
        try {
            answer = co_await Net::json(address);
        } catch (...) {
            // A later request failing costs only what it would have added.
            if (answered == 0)
                throw;
            // The catch takes every exception, a cancellation included, so the token is asked
            // before the search ends as if it were complete.
            driver.token.check();
            co_return;
        }
        driver.token.check();
        // Counts every answer received, even one without rows; from here on a failed request no
        // longer fails the whole search.
        ++answered;
        --search.budget;

        QList<QJsonObject> entries;
        for (const QJsonValue &value : answer.value(u"query").toObject().value(u"pages").toArray())
            entries << value.toObject();
        QList<QJsonObject> kept;
        for (const QJsonObject &entry : byIndex(entries)) {
            if (pictureType(mimeOf(entry), query.logos))
                kept << entry;
        }
        // Only the plain word search is judged. A drifted page is dropped whole and ends that
        // search, while the phrase search keeps its remaining turns.
        if (index == 0 && !query.logos && search.offset >= kDriftOffset && !words.isEmpty() && drifted(kept, words)) {
            search.budget = 0;
            continue;
        }

        QList<RawHit> rows;
        for (const QJsonObject &entry : kept) {
            const QJsonArray infos = entry.value(u"imageinfo").toArray();
            if (infos.isEmpty())
                continue;
            const QJsonObject info = infos.first().toObject();
            // Without the query part, the same file under differing parameters counts once.
            const QString file = RawHit::str(info.value(u"url")).section(u'?', 0, 0);
            if (file.isEmpty() || seen.contains(file))
                continue;
            seen.insert(file);
            // The file was just added to the set, so the first one gets rank 0 and ranks run on
            // without gaps across answers and searches.
            rows << pictureRow(entry, info, file, seen.size() - 1);
        }
        driver.report(about(rows, query));

        // The next offset is taken from the answer because "gsrlimit=max" leaves the page size to
        // the server. No offset means the search has reached its end, and only this search stops.
        const QJsonValue next = answer.value(u"continue").toObject().value(u"gsroffset");
        if (answer.contains(u"error") || next.isUndefined())
            search.budget = 0;
        else
            search.offset = RawHit::int_(next);
    }
}

// Unlike in commons(), a failed request at any page is passed on to the caller; pages reported
// before it stand.
QCoro::Task<> Engines::commonsVideos(EngineDriver &driver, Query query)
{
    const QString words = enc(query.text + QStringLiteral(" filetype:video"));
    const int pages = query.more ? 4 : 2;
    for (int page = 0; page < pages; ++page) {
        QString address = kCommonsSite + kVideoApi + words;
        if (page > 0)
            address += QStringLiteral("&gsroffset=") + QString::number(page * kVideoPage);
        const QJsonObject answer = co_await Net::json(address);
        driver.token.check();

        QList<QJsonObject> entries;
        // Iterating the object goes by page id, which says nothing of relevance, so byIndex() has
        // to restore the order.
        for (const QJsonValue &value : answer.value(u"query").toObject().value(u"pages").toObject()) {
            if (value.isObject())
                entries << value.toObject();
        }
        QJsonArray rows;
        for (const QJsonObject &entry : byIndex(entries)) {
            const QJsonArray infos = entry.value(u"videoinfo").toArray();
            if (infos.isEmpty() || !infos.first().isObject())
                continue;
            const QJsonObject info = infos.first().toObject();
            const QString mime = RawHit::str(info.value(u"mime"));
            // Ogg videos can carry the container's general type instead of a video one.
            if (mime.startsWith(QStringLiteral("video/")) || mime == u"application/ogg")
                rows.append(videoRow(entry, info));
        }
        const QString text = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        // The first rank is fixed by page, 0, 50, 100 and so on, so dropped entries leave gaps but
        // pages never share a rank.
        driver.report(RawHit::list(text, page * kVideoPage));

        // Counts the entries before the type filter, so files dropped above can't end the paging
        // early.
        if (entries.size() < kVideoPage || !answer.contains(u"continue"))
            co_return;
    }
}
