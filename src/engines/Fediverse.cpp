/*
 * Pages through two JSON APIs and turns the posts that carry pictures into rows for the driver.
 * Each search is one loop: fetch a page, check the cancel token, pick out the posts, build and
 * report their rows, then stop or pause before the next page. The rank lives outside the loop and
 * runs on across pages, so rows keep the order in which the site gave them. One search steps by
 * page number, the other by the id of the last post it read. A page shorter than the size asked
 * for is taken as the last.
 */
#include "engines/Engines.h"

#include "runtime/EngineDriver.h"
#include "runtime/Net.h"
#include "runtime/Web.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// The community sites that answer JSON without a sign-in: one Lemmy instance's search and
// one Mastodon instance's public tag timelines.
namespace {
// Must equal the limit=50 in the address that lemmy builds. Were this larger, a full page would
// look short and the search would end after the first one.
constexpr qsizetype kLemmyPage = 50;
constexpr double kLemmyGap = 3;

const QString kMastodonSite = QStringLiteral("https://mastodon.social");
const QString kMastodonHost = QStringLiteral("mastodon.social");
// Tied in the same way to the limit=40 in the address that mastodon builds.
constexpr qsizetype kMastodonPage = 40;
constexpr double kMastodonGap = 3;
constexpr qsizetype kTitleLength = 200;

// A list of objects as such; any other value, or a list holding anything else, is no list.
QList<QJsonObject> objects(const QJsonArray &list)
{
    QList<QJsonObject> found;
    for (const QJsonValue &value : list) {
        // One bad entry throws away what was gathered so far; the empty list then ends the
        // caller's paging as a short page.
        if (!value.isObject())
            return {};
        found << value.toObject();
    }
    return found;
}

QString lemmyOrigin()
{
    // Reads the host when called, not during static initialisation, whose order between source
    // files is not fixed.
    return QStringLiteral("https://") + Engines::kLemmyHost;
}

std::optional<RawHit> lemmyRow(const QJsonObject &entry, qint64 rank)
{
    static const QRegularExpression picture(QStringLiteral("\\.(jpe?g|png|gif|webp|avif)(\\?|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QJsonObject post = entry.value(u"post").toObject();
    const QString link = RawHit::str(post.value(u"url"));
    const QString thumbnail = RawHit::str(post.value(u"thumbnail_url"));
    RawHit row;
    // The link is the picture if its name or its content type says so: by name "a.PNG?w=9" matches
    // and "a.png/view" does not. Otherwise the thumbnail stands in, and a post with neither gives
    // no row.
    if (picture.match(link).hasMatch() || RawHit::str(post.value(u"url_content_type")).startsWith(QStringLiteral("image/")))
        row.full = link;
    else if (!thumbnail.isEmpty())
        row.full = thumbnail;
    else
        return std::nullopt;
    row.thumb = thumbnail.isEmpty() ? row.full : thumbnail;
    row.page = RawHit::str(post.value(u"ap_id"));
    if (row.page.isEmpty())
        row.page = lemmyOrigin() + QStringLiteral("/post/") + QString::number(RawHit::int_(post.value(u"id")));
    row.title = RawHit::str(post.value(u"name"));
    row.site = QStringLiteral("lemmy: ") + RawHit::str(entry.value(u"community").toObject().value(u"name"));
    row.by = RawHit::str(entry.value(u"creator").toObject().value(u"name"));
    row.date = RawHit::str(post.value(u"published")).left(10);
    row.rank = rank;
    row.kind = HitKind::web;
    return row;
}

// A post's text without its markup, for pictures that carry no description.
QString postText(const QJsonObject &post)
{
    // A tag becomes a blank, not nothing, so "one" and "two" from adjoining paragraphs end as "one
    // two" and not "onetwo". The extra blanks this leaves are folded afterwards.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return RawHit::str(post.value(u"content")).replace(tag, QStringLiteral(" ")).replace(blanks, QStringLiteral(" ")).trimmed();
}

// The picture rows of one post; each picture takes a rank, even one without an address.
QList<RawHit> mastodonRows(const QJsonObject &post, qint64 &rank)
{
    const QString text = postText(post);
    const QJsonObject account = post.value(u"account").toObject();
    QList<RawHit> rows;
    for (const QJsonValue &value : post.value(u"media_attachments").toArray()) {
        const QJsonObject media = value.toObject();
        if (RawHit::str(media.value(u"type")) != u"image")
            continue;
        RawHit row;
        row.full = RawHit::str(media.value(u"url"));
        if (row.full.isEmpty())
            row.full = RawHit::str(media.value(u"remote_url"));
        // Raised before the address is tested. With rank at 5, a video, an image without an
        // address and a good image put the good one at 6 and leave rank at 7.
        row.rank = rank++;
        if (row.full.isEmpty())
            continue;
        row.page = RawHit::str(post.value(u"url"));
        if (row.page.isEmpty())
            row.page = RawHit::str(post.value(u"uri"));
        row.thumb = RawHit::str(media.value(u"preview_url"));
        const QString description = RawHit::str(media.value(u"description"));
        row.title = (description.isEmpty() ? text : description).left(kTitleLength);
        row.site = Web::site(row.page);
        if (row.site.isEmpty())
            row.site = kMastodonHost;
        // In Qt a missing level reads as an empty object, so a picture without these details needs
        // no check of its own here.
        const QJsonObject original = media.value(u"meta").toObject().value(u"original").toObject();
        row.width = RawHit::int_(original.value(u"width"));
        row.height = RawHit::int_(original.value(u"height"));
        row.by = RawHit::str(account.value(u"display_name"));
        if (row.by.isEmpty())
            row.by = RawHit::str(account.value(u"acct"));
        row.date = RawHit::str(post.value(u"created_at")).left(10);
        row.kind = HitKind::web;
        rows << row;
    }
    return rows;
}
} // namespace

QCoro::Task<> Engines::lemmy(EngineDriver &driver, Query query)
{
    const int last = query.more ? 6 : 2;
    qint64 rank = 0;
    for (int page = 1;; ++page) {
        const QJsonObject answer =
            co_await Net::json(lemmyOrigin() + QStringLiteral("/api/v3/search?type_=Posts&sort=TopAll&listing_type=All&limit=50&page=")
                               + QString::number(page) + QStringLiteral("&q=") + enc(logoWords(query)));
        driver.token.check();
        const QList<QJsonObject> posts = objects(answer.value(u"posts").toArray());
        QList<RawHit> rows;
        for (const QJsonObject &post : posts) {
            if (auto row = lemmyRow(post, rank)) {
                rows << *row;
                // Unlike in mastodonRows, a post that gives no row uses up no rank, so the ranks
                // run without gaps across pages.
                ++rank;
            }
        }
        driver.report(rows);
        // Pages count from 1, so a search reads at most 100 posts, or 300 with more results. An
        // answer without posts also stops here, as 0 is below 50.
        if (posts.size() < kLemmyPage || page >= last)
            co_return;
        co_await driver.pause(kLemmyGap);
    }
}

QString Engines::mastodonTag(const QString &words)
{
    // Keeps letters and digits and joins them in lower case: "Rock & Roll 2" gives "rockroll2".
    // Walking whole code points keeps letters that take two UTF-16 units intact. Words made of
    // signs alone give an empty tag, and mastodon then returns without asking the site.
    QString tag;
    for (const char32_t point : words.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(point))
            tag += QString::fromUcs4(&point, 1);
    }
    return tag;
}

QCoro::Task<> Engines::mastodon(EngineDriver &driver, Query query)
{
    const QString tag = mastodonTag(logoWords(query));
    if (tag.isEmpty())
        co_return;
    const int limit = query.more ? 8 : 3;
    QString mark;
    qint64 rank = 0;
    for (int page = 0;; ++page) {
        QString address = kMastodonSite + QStringLiteral("/api/v1/timelines/tag/") + enc(tag)
            + QStringLiteral("?limit=40&only_media=true");
        // The mark comes from the site's answer: encoded, it can only ever be the one value.
        if (!mark.isEmpty())
            address += QStringLiteral("&max_id=") + enc(mark);
        const QJsonDocument answer = Net::document(co_await Net::fetch(address));
        driver.token.check();
        const QList<QJsonObject> posts = objects(answer.array());

        QList<RawHit> rows;
        for (const QJsonObject &post : posts)
            rows << mastodonRows(post, rank);
        driver.report(rows);

        // The next page holds posts older than this id. Without an id the loop has to end, because
        // an address with no mark would fetch the first page again.
        mark = posts.isEmpty() ? QString() : RawHit::str(posts.last().value(u"id"));
        if (posts.size() < kMastodonPage || mark.isEmpty() || page + 1 >= limit)
            co_return;
        co_await driver.pause(kMastodonGap);
    }
}
