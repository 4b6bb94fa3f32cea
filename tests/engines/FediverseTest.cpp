/*
 * Runs the Lemmy and Mastodon searches against a fixture web that answers in place of the real
 * sites. The helpers build the JSON of posts and pictures. A test registers a handler for a host
 * and path, runs the search to its end, then compares the rows, the way it ended and the requests
 * the fixture web recorded. The fixture web is shared, so it is reset before each test, and again
 * inside the loops, to keep handlers and requests of one case out of the next.
 */
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pictures;

namespace {
const QString kLemmyHost = QStringLiteral("lemmy.world");
const QString kLemmyApi = QStringLiteral("/api/v3/search");
const QString kMastodonHost = QStringLiteral("mastodon.social");

// Entries of `post` are inserted last and replace the defaults of the same name, so a test can
// blank a field as well as add one: {"ap_id", ""} leaves the post without its own address. The
// community and the creator stand beside the post, not inside it.
QJsonObject lemmyPost(int id, const QJsonObject &post)
{
    QJsonObject own{{"id", id}, {"name", QStringLiteral("Post %1").arg(id)}, {"published", "2024-05-06T07:08:09Z"},
                    {"ap_id", QStringLiteral("https://lemmy.ml/post/%1").arg(id)}};
    for (auto it = post.begin(); it != post.end(); ++it)
        own.insert(it.key(), it.value());
    return {{"post", own}, {"community", QJsonObject{{"name", "pics"}}}, {"creator", QJsonObject{{"name", "ann"}}}};
}

// The ids run upwards from `from`, and each picture's address holds its id, so pages built with
// different starts share no picture. A count of 50 from 50 gives posts 50 to 99; a count of 0
// gives an empty page.
QJsonArray lemmyPictures(int count, int from)
{
    QJsonArray posts;
    for (int k = 0; k < count; ++k)
        posts.append(lemmyPost(from + k, {{"url", QStringLiteral("https://i.example/%1.png").arg(from + k)}}));
    return posts;
}

// A public post with its media, as the tag timeline lists it.
QJsonObject toot(const QString &id, const QJsonArray &media, const QJsonObject &own = {})
{
    // The two addresses differ in form, "/@ann/30" against "/users/ann/statuses/30", so a row
    // shows which of them it was built from. The content holds tags, a line break and an entity to
    // show what becomes of each in a title.
    QJsonObject post{{"id", id},
                     {"url", "https://fosstodon.org/@ann/" + id},
                     {"uri", "https://fosstodon.org/users/ann/statuses/" + id},
                     {"content", "<p>A <b>red</b>\n fox &amp; more</p>"},
                     {"created_at", "2024-03-04T05:06:07.000Z"},
                     {"account", QJsonObject{{"display_name", "Ann"}, {"acct", "ann@fosstodon.org"}}},
                     {"media_attachments", media}};
    for (auto it = own.begin(); it != own.end(); ++it)
        post.insert(it.key(), it.value());
    return post;
}

// By default the picture has an address, a preview, a description and a size of 1200x800. Entries
// of `own` replace these by name, so a test can blank an address or set the description to null.
QJsonObject image(const QString &name, const QJsonObject &own = {})
{
    QJsonObject media{{"type", "image"},
                      {"url", "https://files.example/" + name + ".jpg"},
                      {"preview_url", "https://files.example/" + name + "_small.jpg"},
                      {"description", "About " + name},
                      {"meta", QJsonObject{{"original", QJsonObject{{"width", 1200}, {"height", 800}}}}}};
    for (auto it = own.begin(); it != own.end(); ++it)
        media.insert(it.key(), it.value());
    return media;
}

// The timeline is a bare array, where Lemmy wraps its posts in an object, so the answer is built
// here from the array itself. The status lets a test refuse the request.
FixtureWeb::Answer list(const QJsonArray &posts, int status = 200)
{
    return {status, QJsonDocument(posts).toJson(QJsonDocument::Compact), "application/json", {}};
}

// The ids fall from `from`, newest post first: a count of 3 from 1000 gives 1000, 999 and 998. The
// last post then has the lowest id, which is the mark the next page is asked with.
QJsonArray plainToots(int count, int from)
{
    QJsonArray posts;
    for (int k = 0; k < count; ++k)
        posts.append(toot(QString::number(from - k), {image(QStringLiteral("p%1").arg(from - k))}));
    return posts;
}
} // namespace

class Fediverse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Fediverse, LemmyRowsArePicturesLinkedOrThumbnailed)
{
    // Post 1 is a picture by its ending, in capitals and followed by a query. Post 2 links a web
    // page without a thumbnail, and post 3 one with a thumbnail. Post 4 has no ending to go by,
    // but its content type says image, and its own address is blank.
    web.handle(kLemmyHost, kLemmyApi, [](const FixtureWeb::Request &) {
        return json({{"posts", QJsonArray{
                                   lemmyPost(1, {{"url", "https://i.example/Photo.JPEG?width=2"}, {"thumbnail_url", "https://t.example/1.webp"}}),
                                   lemmyPost(2, {{"url", "https://news.example/story"}}),
                                   lemmyPost(3, {{"url", "https://news.example/story"}, {"thumbnail_url", "https://t.example/3.jpg"}}),
                                   lemmyPost(4, {{"url", "https://cdn.example/blob"}, {"url_content_type", "image/avif"}, {"ap_id", ""}}),
                               }}});
    });

    const Outcome outcome = search(&Engines::lemmy, "lemmy", words("fox"));

    // An empty end means that the search finished without an error; a failure shows here as its
    // kind and message.
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kLemmyHost, kLemmyApi),
              QStringList{"/api/v3/search?type_=Posts&sort=TopAll&listing_type=All&limit=50&page=1&q=fox"});
    // Post 4 has no thumbnail, so the picture stands in for it, and its blank address is replaced
    // by one made from the searched host and the id, lemmy.world/post/4.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://i.example/Photo.JPEG?width=2 | https://t.example/1.webp | https://lemmy.ml/post/1 | Post 1 | "
                  "lemmy: pics | 0x0 | web |  | 0",
                  // A web page's link gives its thumbnail as the picture; post 2 has neither and takes no rank.
                  "1 https://t.example/3.jpg | https://t.example/3.jpg | https://lemmy.ml/post/3 | Post 3 | lemmy: pics | 0x0 | web |  | 0",
                  "2 https://cdn.example/blob | https://cdn.example/blob | https://lemmy.world/post/4 | Post 4 | lemmy: pics | 0x0 | web |  | 0",
              }));
    ASSERT_FALSE(outcome.rows.isEmpty());
    EXPECT_EQ(outcome.rows[0].by, "ann");
    EXPECT_EQ(outcome.rows[0].date, "2024-05-06");
}

TEST_F(Fediverse, LemmyGoesOnAfterFullPagesUpToTheLimit)
{
    // `sizes` is the number of posts on each page and `pages` the page numbers that may be asked.
    // In the first case page 3 is full as well, so it is the limit and not a short page that stops
    // the search after two. In the second, 49 posts are one short of the 50 asked for, which ends
    // it although more was wanted.
    const struct {
        const char *name;
        bool more;
        QList<int> sizes;
        QStringList pages;
    } cases[] = {
        {"two pages without more", false, {50, 50, 50}, {"1", "2"}},
        {"a short page ends", true, {49, 50}, {"1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        auto arrivals = std::make_shared<bingyahoo::Arrivals>();
        const QList<int> sizes = c.sizes;
        web.handle(kLemmyHost, kLemmyApi, [sizes, arrivals](const FixtureWeb::Request &request) {
            arrivals->note();
            const int page = request.query().queryItemValue("page").toInt();
            // Page 2 starts at id 50, after the 0 to 49 of page 1. A page beyond the list gets a
            // size of 0 from value(), hence an empty answer instead of an index out of range.
            return json({{"posts", lemmyPictures(sizes.value(page - 1), (page - 1) * 50)}});
        });

        const Outcome outcome = search(&Engines::lemmy, "lemmy", words("fox", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList pages;
        for (const auto &request : requests(kLemmyHost, kLemmyApi))
            pages << request.query().queryItemValue("page");
        EXPECT_EQ(pages, c.pages);
        // Ranks run on across pages without a gap: two pages of 50 end at rank 99, and the single
        // page of 49 ends at 48.
        EXPECT_EQ(outcome.rows.last().rank, outcome.rows.size() - 1);
        // The engine has to pause between two pages, so this test takes real time whenever a
        // second page is asked.
        for (const qint64 gap : arrivals->gaps())
            EXPECT_GE(gap, 2900);
    }
}

TEST_F(Fediverse, LemmyFailsOnALaterPageAfterReportingTheFirst)
{
    // The first page must be full, or the engine would stop there and never meet the refusal of
    // page 2.
    web.handle(kLemmyHost, kLemmyApi, [](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("page") == u"2")
            return json({}, 500);
        return json({{"posts", lemmyPictures(50, 0)}});
    });

    const Outcome outcome = search(&Engines::lemmy, "lemmy", words("fox", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "other: the site answered 500");
    // The rows of page 1 were reported before the failure and stay in the outcome beside the
    // error.
    EXPECT_EQ(outcome.rows.size(), 50);
    EXPECT_TRUE(targets(kLemmyHost, kLemmyApi).value(0).endsWith("&page=1&q=fox%20logo"));
}

TEST(MastodonTag, KeepsLettersAndDigitsOfAnyScript)
{
    // Letters become lower case, digits stay, and blanks and punctuation go. The script letter of
    // the last case lies outside the basic plane and takes two UTF-16 units, so testing one QChar
    // at a time would find two surrogates, no letter, and lose it.
    const struct {
        const char *words;
        const char *tag;
    } cases[] = {
        {"Red Fox!", "redfox"},
        {"New York", "newyork"},
        {"東京 タワー", "東京タワー"},
        {"Ünïcode 2024", "ünïcode2024"},
        {"#!?", ""},
        {"𝒳 math", "𝒳math"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Engines::mastodonTag(QString::fromUtf8(c.words)), QString::fromUtf8(c.tag));
    }
}

TEST_F(Fediverse, MastodonRowsAreThePostsPictures)
{
    // Post 30 mixes two pictures with a video, and its picture b has no address but a remote one.
    // Post 29 has a blank address and a blank display name, so its fallbacks show. Post 28 has no
    // media and gives no row.
    web.handle(kMastodonHost, "/api/v1/timelines/tag/redfox", [](const FixtureWeb::Request &) {
        return list({
            toot("30",
                 {image("a"), QJsonObject{{"type", "video"}, {"url", "https://files.example/v.mp4"}},
                  image("b", {{"description", ""}, {"url", ""}, {"remote_url", "https://remote.example/b.jpg"}})}),
            toot("29", {image("c", {{"url", ""}}), image("d", {{"description", QJsonValue()}})},
                 {{"url", ""}, {"account", QJsonObject{{"display_name", ""}, {"acct", "bob@example.social"}}}}),
            toot("28", {}),
        });
    });

    const Outcome outcome = search(&Engines::mastodon, "mastodon", words("Red Fox!"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(bingyahoo::asked(kMastodonHost), QStringList{"/api/v1/timelines/tag/redfox?limit=40&only_media=true"});
    // The video takes no rank, so a and b are 0 and 1. A blank or null description gives way to
    // the post's text, with its tags removed, its white space folded and its entity left as
    // written. Post 29 falls back from its blank "url" to its "uri", and its site is not taken
    // from the account, which is at example.social.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://files.example/a.jpg | https://files.example/a_small.jpg | https://fosstodon.org/@ann/30 | About a | "
                  "fosstodon.org | 1200x800 | web |  | 0",
                  "1 https://remote.example/b.jpg | https://files.example/b_small.jpg | https://fosstodon.org/@ann/30 | "
                  "A red fox &amp; more | fosstodon.org | 1200x800 | web |  | 0",
                  // Picture c has no address: no row, but it took rank 2.
                  "3 https://files.example/d.jpg | https://files.example/d_small.jpg | "
                  "https://fosstodon.org/users/ann/statuses/29 | A red fox &amp; more | fosstodon.org | 1200x800 | web |  | 0",
              }));
    ASSERT_EQ(outcome.rows.size(), 3);
    EXPECT_EQ(outcome.rows[0].by, "Ann");
    // With a blank display name the account's address names the maker.
    EXPECT_EQ(outcome.rows[2].by, "bob@example.social");
    EXPECT_EQ(outcome.rows[0].date, "2024-03-04");
}

TEST_F(Fediverse, MastodonPagesBackFromTheLastPostWhileFull)
{
    const struct {
        const char *name;
        bool more;
        int full; // pages of 40 posts before a short one
        int asked;
    } cases[] = {
        {"three without more", false, 5, 3},
        {"a short page ends", true, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        const int full = c.full;
        web.handle(kMastodonHost, "/api/v1/timelines/tag/fox", [full](const FixtureWeb::Request &request) {
            const QString mark = request.query().queryItemValue("max_id");
            // The mark is exclusive, so a page starts one below it. Without a mark the ids are
            // 1000 to 961; the mark 961 then gives a top of 960 and page (1000 - 960) / 40 = 1.
            const int top = mark.isEmpty() ? 1000 : mark.toInt() - 1;
            const int page = (1000 - top) / 40;
            return list(plainToots(page < full ? 40 : 39, top));
        });

        const Outcome outcome = search(&Engines::mastodon, "mastodon", words("fox", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList marks;
        for (const QString &target : bingyahoo::asked(kMastodonHost))
            marks << QUrlQuery(QUrl(target).query()).queryItemValue("max_id");
        QStringList expected{""};
        // The mark is the last id of the page before: 1000 - 40 + 1 = 961 for the second request
        // and 921 for the third. The first request carries none, which reads as an empty string.
        for (int k = 1; k < c.asked; ++k)
            expected << QString::number(1000 - 40 * k + 1);
        EXPECT_EQ(marks, expected);
        EXPECT_EQ(outcome.rows.last().rank, outcome.rows.size() - 1);
    }
}

TEST_F(Fediverse, MastodonEndsQuietlyWithoutAListAndFailsOnARefusalOrNoWords)
{
    // An answer of 200 that is an object instead of an array counts as the end of the results, not
    // as a failure.
    web.handle(kMastodonHost, "/api/v1/timelines/tag/fox", [](const FixtureWeb::Request &) {
        return json({{"error", "not a list"}});
    });
    Outcome outcome = search(&Engines::mastodon, "mastodon", words("fox"));
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());

    web.reset();
    web.handle(kMastodonHost, "/api/v1/timelines/tag/fox", [](const FixtureWeb::Request &) { return list({}, 429); });
    outcome = search(&Engines::mastodon, "mastodon", words("fox"));
    EXPECT_EQ(bingyahoo::endOf(outcome), "other: the site answered 429");

    web.reset();
    // These words leave an empty tag, so the search ends without an error and without a request.
    outcome = search(&Engines::mastodon, "mastodon", words("!!!"));
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(bingyahoo::asked(kMastodonHost).isEmpty());
}

TEST_F(Fediverse, MastodonSendsTheSitesPagingMarkOnlyAsOneValue)
{
    web.handle(kMastodonHost, "/api/v1/timelines/tag/fox", [](const FixtureWeb::Request &request) {
        if (request.query().hasQueryItem("max_id"))
            return list({});
        QJsonArray posts = plainToots(40, 500);
        // The last post's id becomes the next mark, so the odd id has to stand at index 39, and
        // the page needs its full 40 posts for a second request to follow.
        posts[39] = toot("7&limit=1000#x", {image("z")});
        return list(posts);
    });

    search(&Engines::mastodon, "mastodon", words("fox"));

    const QStringList asked = bingyahoo::asked(kMastodonHost);
    ASSERT_EQ(asked.size(), 2);
    // The id's "&", "=" and "#" must arrive encoded. Sent raw, "limit=1000" would become a
    // parameter of its own and "#x" would be cut off as a fragment.
    EXPECT_EQ(asked[1], "/api/v1/timelines/tag/fox?limit=40&only_media=true&max_id=7%26limit%3D1000%23x");
}
