/*
 * Plays Brave's site with FixtureWeb handlers and checks which rows and requests the Brave search
 * makes of it. Result entries pass through resultsPage() into a page with inline data, servePage()
 * puts that page under /images, and search() then runs the engine, after which the tests read
 * outcome.rows and the recorded requests. The handlers and the record of requests live in the one
 * shared FixtureWeb, so a page has to be served before the search starts and SetUp() resets what
 * an earlier test left.
 */
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("search.brave.com");
const QString kSimilarPath = QStringLiteral("/api/images/similar");

// A thumbnail address of Brave's picture service naming `address`, in Base64 pieces.
QString thumbOf(const QString &address)
{
    // The URL-safe alphabet has no slash, so the slashes after g:ce/ are only those that join the
    // pieces. UTF-8 comes first because an address may hold letters such as é.
    const QString b64 = QString::fromLatin1(
        address.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QStringList pieces;
    for (qsizetype i = 0; i < b64.size(); i += 10)
        pieces << b64.mid(i, 10);
    return QStringLiteral("https://imgs.search.brave.com/sig/rs:fit:500:0:0:0/g:ce/") + pieces.join(u'/');
}

// The texts are pasted into script source as they stand, so a quotation mark inside a title has to
// arrive already escaped.
struct Result {
    QString title;
    QString page;
    QString properties; // what follows "properties:{url:"
    QString similar;    // the similar-pictures address, or none
    // An entry that keeps this default has none of thumbOf()'s pieces, so its thumbnail names no
    // picture address.
    QString thumb = QStringLiteral("https://imgs.search.brave.com/sig/plain");
};

// The results page: the results in the inline data, as Brave's page carries them.
QString resultsPage(const QList<Result> &results)
{
    QStringList items;
    for (const Result &r : results) {
        QString item = QStringLiteral("{title:\"%1\",url:\"%2\",source:\"cats.example\",thumbnail:{src:\"%3\"},properties:{url:%4}")
                           .arg(r.title, r.page, r.thumb, r.properties);
        // An empty address leaves the key out altogether instead of giving it an empty value.
        if (!r.similar.isEmpty())
            item += QStringLiteral(",similar_images_api_url:\"%1\"").arg(r.similar);
        items << item + u'}';
    }
    // The first script carries data without results, so the engine has to find the second. The
    // entries go in by a single arg() call, since another one after it would take the %3A and %2F
    // of an encoded address for place markers.
    return QStringLiteral("<script>window.__site = {header:{title:\"Brave\"}};</script>"
                          "<script>window.__data = {body:{results:[%1]}};</script>")
        .arg(items.join(u','));
}

// `url` is script text, either a quoted address or a bare name such as a. The height comes before
// the width: "600", "800" is a picture 800 wide and 600 high.
QString sized(const QString &url, const QString &height, const QString &width)
{
    return QStringLiteral("%1,resized:null,placeholder:\"p\",height:%2,width:%3,format:\"jpeg\"}").arg(url, height, width);
}

// Similar pictures answer two results per call, named after the `n` of the address; a
// status other than 200, a body that isn't JSON or an answer that never reaches the page for
// the n listed.
void serveSimilar(const QHash<QString, int> &statuses = {}, const QSet<QString> &broken = {}, const QSet<QString> &gone = {})
{
    // The sets are captured by value because the handler runs during a later search, when the
    // arguments of this call are gone.
    FixtureWeb::shared().handle(kHost, kSimilarPath, [statuses, broken, gone](const FixtureWeb::Request &request) {
        const QString n = request.query().queryItemValue(QStringLiteral("n"));
        if (statuses.contains(n))
            return json({}, statuses.value(n));
        // Status and content type both look right here, so only reading the body shows that it is
        // no JSON.
        if (broken.contains(n))
            return FixtureWeb::Answer{200, "<html>not json", "application/json", {}};
        if (gone.contains(n))
            return lost();
        QJsonArray results;
        for (const QString &side : {QStringLiteral("x"), QStringLiteral("y")}) {
            // Address n=1 gives the ids 1x and 1y, so a row tells which answer it came from and
            // which side of it.
            const QString id = n + side;
            // The first of the two names its own address; the second only its original.
            const QJsonObject properties = side == u"x" ? QJsonObject{{"url", QStringLiteral("https://similar.example/%1.jpg").arg(id)},
                                                                      {"width", 640},
                                                                      {"height", 480}}
                                                        : QJsonObject{};
            results.append(QJsonObject{
                {"url", QStringLiteral("https://similar.example/") + id},
                {"title", QStringLiteral("Similar ") + id},
                {"source", "similar.example"},
                {"thumbnail", QJsonObject{{"src", QStringLiteral("https://imgs.search.brave.com/s/") + id},
                                          {"original", QStringLiteral("https://similar.example/original-%1.jpg").arg(id)}}},
                {"properties", properties}});
        }
        return json(QJsonObject{{"results", results}});
    });
}

void servePage(const QString &body)
{
    // The handler ignores the query and gives the same page to any search; what was asked is
    // checked through targets().
    FixtureWeb::shared().handle(kHost, QStringLiteral("/images"), [body](const FixtureWeb::Request &) { return page(body); });
}

// `count` plain results, each with a similar-pictures address numbered from 1.
QList<Result> numbered(int count)
{
    // Each entry has its own picture address, so none is dropped as a repetition, and entry i asks
    // for similar pictures with n=i.
    QList<Result> list;
    for (int i = 1; i <= count; ++i) {
        list << Result{QStringLiteral("Cat %1").arg(i), QStringLiteral("https://cats.example/%1").arg(i),
                       sized(QStringLiteral("\"https://cats.example/%1.jpg\"").arg(i), "600", "800"),
                       QStringLiteral("/api/images/similar?n=%1").arg(i)};
    }
    return list;
}
} // namespace

class Brave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        // The similar-pictures handler goes in after the reset, so each test starts with it and
        // only has to add its page.
        web.reset();
        serveSimilar();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Brave, ReadsTheResultsThePageCarries)
{
    const QString decodedThumb = thumbOf("https://cats.example/decoded é.jpg");
    // Five entries give three rows. The data: address is no web address, and the last entry names
    // the first one's picture again, though under another page; neither takes a rank.
    servePage(resultsPage({
        {"A \\\"quoted\\\" cat", "https://cats.example/a", sized("\"https://cats.example/a.jpg\"", "600", "800"),
         "/api/images/similar?n=1"},
        // A reference instead of the address: the similar-pictures address names it.
        {"Referenced", "https://cats.example/b", sized("a", "null", "null"),
         "/api/images/similar?url=https%3A%2F%2Fcats.example%2Fb.png&n=2"},
        // Neither: the thumbnail names it.
        {"Decoded", "https://cats.example/c", sized("b", "300", "400"), "", decodedThumb},
        {"Not a web address", "https://cats.example/d", sized("\"data:image/png;base64,AAAA\"", "1", "1"), ""},
        {"The first again", "https://cats.example/e", sized("\"https://cats.example/a.jpg\"", "1", "1"), ""},
    }));

    const Outcome outcome = search(&Engines::brave, "brave", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The title has lost its backslashes, and the null sizes of the second entry read as 0x0.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://cats.example/a.jpg | https://imgs.search.brave.com/sig/plain | https://cats.example/a | "
                  "A \"quoted\" cat | cats.example | 800x600 | web |  | 0",
                  "1 https://cats.example/b.png | https://imgs.search.brave.com/sig/plain | https://cats.example/b | Referenced | "
                  "cats.example | 0x0 | web |  | 0",
                  "2 https://cats.example/decoded é.jpg | " + decodedThumb + " | https://cats.example/c | Decoded | cats.example | "
                  "400x300 | web |  | 0",
              }));
    // Similar pictures only with more results.
    EXPECT_TRUE(requests(kHost, kSimilarPath).isEmpty());
    EXPECT_EQ(targets(kHost, "/images"), QStringList{"/images?q=cats"});
}

TEST_F(Brave, WithMoreAsksTheSimilarPicturesOfTheFirstTenResults)
{
    // Twelve entries, two above the bound, so that a search asking for every entry would be
    // noticed.
    servePage(resultsPage(numbered(12)));

    const Outcome outcome = search(&Engines::brave, "brave", words("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    QStringList asked;
    for (const auto &request : requests(kHost, kSimilarPath))
        asked << request.query().queryItemValue("n");
    EXPECT_EQ(asked, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    // The page's twelve, then two per similar answer: its own address, else the original.
    ASSERT_EQ(outcome.rows.size(), 12 + 20);
    // Ranks go on from the page's own rows 0 to 11, so the first similar picture has rank 12.
    EXPECT_EQ(row(outcome.rows[12]), "12 https://similar.example/1x.jpg | https://imgs.search.brave.com/s/1x | "
                                     "https://similar.example/1x | Similar 1x | similar.example | 640x480 | web |  | 0");
    EXPECT_EQ(outcome.rows[13].full, "https://similar.example/original-1y.jpg");
}

// An error status ends the asking with the rows read so far; a failed request or an answer
// that isn't JSON ends the search, and nothing the script had read is reported.
TEST_F(Brave, ASimilarAnswerRefusedEndsTheAskingAndOneFailedOrUnreadableEndsTheSearch)
{
    // With four entries on the page, the refused second answer leaves 4 page rows and the 2 rows
    // of the first answer.
    const struct {
        const char *name;
        QHash<QString, int> statuses;
        QSet<QString> broken;
        QSet<QString> gone;
        const char *end;
        qsizetype rows;
    } cases[] = {
        {"an error status", {{"2", 500}}, {}, {}, "", 4 + 2},
        {"an answer that isn't JSON", {}, {"2"}, {}, "script: ", 0},
        {"a request that fails", {}, {}, {"2"}, "script: Brave couldn't be reached", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the recorded requests are cleared, which keeps the count below to this case; the
        // handlers are registered anew for each case.
        web.clearRequests();
        serveSimilar(c.statuses, c.broken, c.gone);
        servePage(resultsPage(numbered(4)));

        const Outcome outcome = search(&Engines::brave, "brave", words("cats", true));

        EXPECT_TRUE(endsAs(outcome, c.end)) << bingyahoo::endOf(outcome).toStdString();
        // In each case n=1 is answered and n=2 goes wrong, so 3 and 4 must not be asked.
        EXPECT_EQ(requests(kHost, kSimilarPath).size(), 2);
        EXPECT_EQ(outcome.rows.size(), c.rows);
    }
}

TEST_F(Brave, WithoutDataReadsTheThumbnailsThePageShows)
{
    // The thumbnails load, as Brave's do: a picture that fails to load has no size to measure.
    for (int i = 1; i <= 4; ++i) {
        // Thumbnails are on a host other than kHost, so host and path are both taken from the
        // address itself.
        const QUrl thumb(thumbOf(QStringLiteral("https://cats.example/%1.jpg").arg(i)));
        web.handle(thumb.host(), thumb.path(), [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{200, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160\" height=\"120\"></svg>",
                                      "image/svg+xml", {}};
        });
    }
    // The page has no inline data, only pictures. The second picture's page is the first link
    // beside it that leaves Brave, the third has only a Brave link and so gets no page, and the
    // last two are dropped for their width of 50 and their foreign host.
    servePage(QStringLiteral(
                  "<a href=\"https://cats.example/linked\"><img src=\"%1\" alt=\"Linked\" width=\"120\" height=\"90\"></a>"
                  "<div><img src=\"%2\" alt=\"Nearby\" width=\"120\" height=\"90\">"
                  "<a href=\"/images?q=more\">more</a><a href=\"https://cats.example/nearby\">source</a></div>"
                  "<a href=\"/search?q=cats\"><img src=\"%3\" alt=\"Brave's own link\" width=\"120\" height=\"90\"></a>"
                  "<img src=\"%4\" alt=\"Too small\" width=\"50\" height=\"90\">"
                  "<img src=\"https://elsewhere.example/x.jpg\" alt=\"Not a Brave thumbnail\" width=\"120\" height=\"90\">")
                  .arg(thumbOf("https://cats.example/1.jpg"), thumbOf("https://cats.example/2.jpg"),
                       thumbOf("https://cats.example/3.jpg"), thumbOf("https://cats.example/4.jpg")));

    const Outcome outcome = search(&Engines::brave, "brave", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    QStringList found;
    // An empty page shows as two spaces in a row, as in the third expected text.
    for (const RawHit &hit : outcome.rows)
        found << hit.full + u' ' + hit.page + u' ' + hit.title;
    EXPECT_EQ(found, (QStringList{"https://cats.example/1.jpg https://cats.example/linked Linked",
                                  "https://cats.example/2.jpg https://cats.example/nearby Nearby",
                                  "https://cats.example/3.jpg  Brave's own link"}));
}
