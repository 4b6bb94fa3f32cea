/*
 * Checks the Yandex picture search at two levels: the whole word search, and the reader script
 * that takes rows out of a loaded page. The helpers build a results state as JSON, hide it in an
 * HTML attribute and serve it from the shared fixture web, so each test describes only the state
 * it needs. The search tests then compare requests, ranks and rows, including the second pass for
 * transparent pictures that a logo search makes. The YandexReader tests load a page in an
 * EngineDriver and evaluate the script directly.
 */
#include "engines/PictureEnginesTesting.h"
#include "engines/Scripts.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("yandex.com");
const QString kPath = QStringLiteral("/images/search");

// A results page that embeds `state` as Yandex does, after two elements that don't count:
// one without an initialState and one whose attribute isn't JSON.
QString statePage(const QJsonObject &initialState)
{
    // The JSON is full of double quotes, so it must be HTML-escaped or the first quote would end
    // the attribute. One arg() call fills both markers in a single pass, so percent sequences
    // inside the JSON, such as %2F, stay as they are.
    const QJsonObject holder{{"initialState", initialState}};
    const QString json = QString::fromUtf8(QJsonDocument(holder).toJson(QJsonDocument::Compact));
    return QStringLiteral("<div data-state=\"%1\"></div><div data-state=\"{not json\"></div><div data-state=\"%2\"></div>")
        .arg(QStringLiteral("{\"other\":1}").toHtmlEscaped(), json.toHtmlEscaped());
}

// The keys of `entities` decide the order of the results: QJsonObject keeps its keys sorted,
// whatever order a test writes them in. Keys such as a1, b2, c3 therefore make the expected ranks
// predictable.
QJsonObject results(const QJsonObject &entities)
{
    return QJsonObject{{"serpList", QJsonObject{{"items", QJsonObject{{"entities", entities}}}}}};
}

// A result with its own original, named `id`.
QJsonObject entity(const QString &id)
{
    // The image address has no scheme on purpose; the rows are expected to show it with https.
    // Tests remove or replace fields of this complete entity to reach the reader's fallbacks.
    return QJsonObject{{"origUrl", QStringLiteral("https://%1.example/full.jpg").arg(id)},
                       {"origWidth", 800},
                       {"origHeight", 600},
                       {"image", QStringLiteral("//avatars.mds.yandex.net/i?id=%1").arg(id)},
                       {"alt", QStringLiteral("Picture of ") + id},
                       {"snippet", QJsonObject{{"url", QStringLiteral("https://%1.example/").arg(id)},
                                               {"domain", QStringLiteral("%1.example").arg(id)}}}};
}

// Serves the results page: the plain search gets `plain`, the transparent pass `png`.
void serve(const QJsonObject &plain, const QJsonObject &png = {}, int pngStatus = 200)
{
    FixtureWeb::shared().handle(kHost, kPath, [plain, png, pngStatus](const FixtureWeb::Request &request) {
        // `itype` is the only thing that tells the two passes apart, as both ask for the same
        // path.
        if (request.query().queryItemValue(QStringLiteral("itype")) != u"png")
            return page(statePage(plain));
        // A refused second pass gets an empty body, so `png` is never served when pngStatus isn't
        // 200.
        if (pngStatus != 200)
            return FixtureWeb::Answer{pngStatus, "", "text/plain", {}};
        return page(statePage(png));
    });
}
} // namespace

class Yandex : public ::testing::Test
{
protected:
    // FixtureWeb is one shared object, so handlers and logged requests of an earlier test have to
    // go before the next one starts.
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Yandex, WordsReportTheEmbeddedResultsAsWebRows)
{
    // Without origUrl the full picture comes from viewerData's img_href, and without alt the title
    // comes from the snippet. The sizes are removed too, so the row shows 0x0.
    QJsonObject fromViewer = entity("b");
    fromViewer.remove("origUrl");
    fromViewer.remove("origWidth");
    fromViewer.remove("origHeight");
    fromViewer.remove("alt");
    fromViewer.insert("viewerData", QJsonObject{{"img_href", "https://b.example/viewer.png"}});
    QJsonObject snippet = fromViewer.value("snippet").toObject();
    snippet.insert("title", "Title from the snippet");
    fromViewer.insert("snippet", snippet);
    // The original comes from the first of `dups` here. origWidth and origHeight are still 800 and
    // 600, yet the row must show 1920x1080: the size has to belong to the address chosen.
    QJsonObject fromDuplicate = entity("c");
    fromDuplicate.remove("origUrl");
    fromDuplicate.insert("viewerData", QJsonObject{{"dups", QJsonArray{QJsonObject{{"url", "https://dup.example/c.jpg"},
                                                                                   {"w", 1920},
                                                                                   {"h", 1080}}}}});
    // With no original, page or title the result is still reported, with those columns empty.
    const QJsonObject thumbnailOnly{{"image", "https://avatars.mds.yandex.net/i?id=d"}};
    // A word search's state may carry picture-match lists too; this flow reports them as web
    // results like the rest.
    QJsonObject state = results({{"a1", entity("a")}, {"b2", fromViewer}, {"c3", fromDuplicate}, {"d4", thumbnailOnly}});
    state.insert("cbirSites", QJsonObject{{"sites", QJsonArray{QJsonObject{{"url", "https://copy.example/page"},
                                                                          {"originalImage", QJsonObject{{"url", "https://copy.example/c.jpg"}}},
                                                                          {"thumb", QJsonObject{{"url", "//t.example/copy"}}},
                                                                          {"title", "A copy"},
                                                                          {"domain", "copy.example"}}}}});
    serve(state);

    const Outcome outcome = search(&Engines::yandexWords, "yandex", words("red cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The match from cbirSites takes rank 0, ahead of the entities, and its kind is web like
    // theirs.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://copy.example/c.jpg | https://t.example/copy | https://copy.example/page | A copy | "
                  "copy.example | 0x0 | web |  | 0",
                  "1 https://a.example/full.jpg | https://avatars.mds.yandex.net/i?id=a | https://a.example/ | Picture of a | "
                  "a.example | 800x600 | web |  | 0",
                  "2 https://b.example/viewer.png | https://avatars.mds.yandex.net/i?id=b | https://b.example/ | "
                  "Title from the snippet | b.example | 0x0 | web |  | 0",
                  "3 https://dup.example/c.jpg | https://avatars.mds.yandex.net/i?id=c | https://c.example/ | Picture of c | "
                  "c.example | 1920x1080 | web |  | 0",
                  "4  | https://avatars.mds.yandex.net/i?id=d |  |  |  | 0x0 | web |  | 0",
              }));
    // One address, no second pass.
    EXPECT_EQ(targets(kHost, kPath), QStringList{"/images/search?text=red%20cats"});
}

TEST_F(Yandex, LogoSearchAsksAgainForTransparentPicturesRankedAfterTheFirst)
{
    // "logo" is added only when the query lacks it as a word. "Acme LOGOS" goes out unchanged, so
    // case and the plural don't matter, while the letters inside "catalogo" don't count and the
    // word is added.
    const struct {
        const char *text;
        const char *asked;
    } cases[] = {
        {"acme", "acme%20logo"},
        {"Acme LOGOS", "Acme%20LOGOS"},
        {"catalogo", "catalogo%20logo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        web.clearRequests();
        // The handler stays registered after this round of the loop ends, so it shares ownership
        // instead of pointing at a local.
        const auto arrivals = std::make_shared<bingyahoo::Arrivals>();
        const QJsonObject plain = results({{"1", entity("acme")}, {"2", entity("zzz")}});
        const QJsonObject png = results({{"1", entity("acme-png")}});
        web.handle(kHost, kPath, [arrivals, plain, png](const FixtureWeb::Request &request) {
            arrivals->note();
            if (request.query().queryItemValue(QStringLiteral("itype")) == u"png")
                return page(statePage(png));
            return page(statePage(plain));
        });

        const Outcome outcome = search(&Engines::yandexWords, "yandex", words(QString::fromUtf8(c.text), false, true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        const QString address = QStringLiteral("/images/search?text=") + c.asked;
        EXPECT_EQ(targets(kHost, kPath), (QStringList{address, address + "&itype=png"}));
        // The first pass ranks from 0 and the second from 1000, so a transparent picture never
        // comes before a plain one.
        EXPECT_EQ(ranks(outcome), (QList<qint64>{0, 1, 1000}));
        ASSERT_EQ(outcome.rows.size(), 3);
        // The words are the query's own (for catalogo: only "catalogo"); "zzz" names none.
        const bool acme = QString::fromUtf8(c.text).toLower().contains("acme");
        EXPECT_EQ(outcome.rows[0].offTopic, !acme);
        EXPECT_TRUE(outcome.rows[1].offTopic);
        // Two requests give one gap, in milliseconds: the second pass must wait at least 1.9
        // seconds after the first.
        const QList<qint64> gaps = arrivals->gaps();
        ASSERT_EQ(gaps.size(), 1);
        EXPECT_GE(gaps[0], 1900);
    }
}

TEST_F(Yandex, AFailingSecondPassEndsTheSearchKeepingTheFirstPassRows)
{
    // The status 500 is given to the second pass only. The entity "never" would show up as a row
    // if the handler served that page after all.
    serve(results({{"1", entity("acme")}}), results({{"1", entity("never")}}), 500);

    const Outcome outcome = search(&Engines::yandexWords, "yandex", words("acme", false, true));

    // Only the start of the message is compared; the whole text is printed when the check fails.
    EXPECT_TRUE(bingyahoo::endOf(outcome).startsWith("page: Yandex answered 500")) << bingyahoo::endOf(outcome).toStdString();
    ASSERT_EQ(outcome.rows.size(), 1);
    EXPECT_EQ(outcome.rows[0].full, "https://acme.example/full.jpg");
}

// Runs the reader script on a loaded page without the search flow around it, so its raw answer can
// be checked.
class YandexReader : public Yandex
{
protected:
    QString read(const QJsonObject &state, const QString &kind)
    {
        // The state must be served before load(), which fetches the page. `kind` is put into the
        // script's text in place of __KIND__ and becomes the kind of the ordinary results.
        serve(state);
        EngineDriver driver(*Engines::byKey("yandex"));
        test::await(driver.load(QString(Engines::kYandexSite) + "/images/search?text=x", 30));
        return test::await(driver.eval(Scripts::text("yandexReader").replace("__KIND__", kind)));
    }
};

TEST_F(YandexReader, ReadsThePictureMatchListsBeforeTheResults)
{
    QJsonObject state = results({{"1", entity("r")}});
    // Sizes are read out of free text: "320 × 200" and "Large 4000x3000" both work, and "no size"
    // gives 0x0. Sorted keys put large_dups before small_dups in the page, although they are
    // written the other way round here.
    state.insert("cbirOtherSizes",
                 QJsonObject{{"items", QJsonObject{{"small_dups", QJsonArray{QJsonObject{{"url", "https://s.example/s.jpg"},
                                                                                          {"text", "320 × 200"}}}},
                                                   {"large_dups", QJsonArray{QJsonObject{{"url", "https://l.example/l.jpg"},
                                                                                          {"text", "Large 4000x3000"}},
                                                                             QJsonObject{{"url", "https://l.example/n.jpg"},
                                                                                         {"text", "no size"}}}}}}});
    // The full picture's address is the decoded img_url parameter of linkUrl, while linkUrl
    // itself, made absolute, becomes the row's page.
    state.insert("cbirSimilar",
                 QJsonObject{{"similarPageUrl", "/images/search?cbir_id=1&rpt=imagelike"},
                             {"thumbs", QJsonArray{QJsonObject{{"linkUrl", "/images/search?img_url=https%3A%2F%2Fsim.example%2Fa.jpg&rpt=x"},
                                                              {"imageUrl", "//avatars.mds.yandex.net/sim"},
                                                              {"title", "Alike"}}}}});

    const QString answer = read(state, "similar");

    const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object();
    // similarUrl comes back just as the state holds it, still relative to the site.
    EXPECT_EQ(object.value("similarUrl").toString(), "/images/search?cbir_id=1&rpt=imagelike");
    // Other sizes keep the kind copy even though the script was asked for "similar", and they use
    // their one address as both picture and thumbnail.
    EXPECT_EQ(bingyahoo::lines(RawHit::list(answer), picture),
              (QStringList{
                  "0 https://l.example/l.jpg | https://l.example/l.jpg |  |  |  | 4000x3000 | copy",
                  "1 https://l.example/n.jpg | https://l.example/n.jpg |  |  |  | 0x0 | copy",
                  "2 https://s.example/s.jpg | https://s.example/s.jpg |  |  |  | 320x200 | copy",
                  "3 https://sim.example/a.jpg | https://avatars.mds.yandex.net/sim | "
                  "https://yandex.com/images/search?img_url=https%3A%2F%2Fsim.example%2Fa.jpg&rpt=x | Alike |  | 0x0 | similar",
                  "4 https://r.example/full.jpg | https://avatars.mds.yandex.net/i?id=r | https://r.example/ | Picture of r | "
                  "r.example | 800x600 | similar",
              }));
}

TEST_F(YandexReader, AnswersNothingWhileThePageHasNoState)
{
    // read() can't be used here, since statePage always adds an element with an initialState.
    // These two are valid JSON without one, and text that doesn't parse.
    FixtureWeb::shared().handle(kHost, kPath, [](const FixtureWeb::Request &) {
        return page("<div data-state=\"{&quot;other&quot;:1}\"></div><div data-state=\"[\"></div>");
    });
    EngineDriver driver(*Engines::byKey("yandex"));
    test::await(driver.load(QString(Engines::kYandexSite) + "/images/search?text=x", 30));

    // The answer is an empty string, not a JSON object with an empty list.
    EXPECT_EQ(test::await(driver.eval(Scripts::text("yandexReader").replace("__KIND__", "web"))), "");
}
