/*
 * Checks the search for a brand's official logos against a made-up Wikidata and a made-up company
 * website. A search asks the knowledge base for item ids, then for those items' logo files and
 * websites, reports the Commons logos and goes on to the pictures of one website. serveItems()
 * answers both knowledge base requests and serveSite() the website, and a test sets them up before
 * it runs search(). It then reads the rows, the error and the requests the web noted, which pile
 * up until they are cleared.
 */
#include "engines/PictureEnginesTesting.h"
#include "runtime/Net.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kWikidata = QStringLiteral("www.wikidata.org");
const QString kApi = QStringLiteral("/w/api.php");
const QString kSite = QStringLiteral("www.acme.example");

// Nests the values as Wikidata does in a statement: mainsnak, then datavalue, then value. No
// values give an empty list.
QJsonArray claims(const QStringList &values)
{
    QJsonArray list;
    for (const QString &value : values)
        list.append(QJsonObject{{"mainsnak", QJsonObject{{"datavalue", QJsonObject{{"value", value}}}}}});
    return list;
}

// One item: its English label (none when empty), its logo files and its websites.
QJsonObject entity(const QString &label, const QStringList &logos, const QStringList &websites)
{
    QJsonObject own{{"claims", QJsonObject{{"P154", claims(logos)}, {"P856", claims(websites)}}}};
    // An empty label leaves out the whole labels object, and the engine then falls back on the
    // item's id, as in "Official logo of Q2 (Wikidata)".
    if (!label.isEmpty())
        own.insert("labels", QJsonObject{{"en", QJsonObject{{"value", label}}}});
    return own;
}

// The knowledge base: the search answers `ids`, the items request `entities`.
void serveItems(const QJsonArray &ids, const QJsonObject &entities, int searchStatus = 200)
{
    // The handler runs after this function has returned, so it holds copies of its data. One path
    // serves both requests, and the action parameter tells them apart.
    FixtureWeb::shared().handle(kWikidata, kApi, [ids, entities, searchStatus](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("action") == u"wbsearchentities") {
            QJsonArray search;
            // This label differs from the item's own, so a title built from the search answer
            // would show up as "whatever".
            for (const QJsonValue &id : ids)
                search.append(QJsonObject{{"id", id}, {"label", "whatever"}});
            return json({{"search", search}}, searchStatus);
        }
        // All the entities go out whatever ids were asked, so the ids themselves have to be
        // checked through apiAsked().
        return json({{"entities", entities}});
    });
}

QStringList apiAsked()
{
    return targets(kWikidata, kApi);
}

// Mixes pictures to report with some to leave out. mark.svg is both an icon and a logo picture and
// may count once; home.svg has no logo wording but sits in a header link to the front page;
// photo.svg and the 16 by 16 drawing must not be reported. The mixed case of "Apple-Touch-Icon"
// must still match.
const QString kLogoPage = QStringLiteral(
    "<head><link rel=\"icon\" href=\"/i/mark.svg\"><link rel=\"Apple-Touch-Icon\" href=\"/i/touch.svg\">"
    "<meta property=\"og:image\" content=\"https://cdn.acme.example/share.png\"></head>"
    "<header><a href=\"/\"><img src=\"/i/home.svg\"></a></header>"
    "<img src=\"/i/mark.svg\" class=\"site-logo\" alt=\"Acme\">"
    "<img src=\"/i/photo.svg\" alt=\"A landscape\">"
    "<div id=\"brandbar\"><img src=\"/i/bar.svg\" alt=\"brand bar\"></div>"
    "<svg class=\"logo\" width=\"120\" height=\"40\" viewBox=\"0 0 120 40\"><rect width=\"120\" height=\"40\" fill=\"#123456\"/>"
    "<text x=\"10\" y=\"28\">ACME</text><rect x=\"2\" y=\"2\" width=\"20\" height=\"20\" fill=\"#654321\"/>"
    "<circle cx=\"100\" cy=\"20\" r=\"10\" fill=\"#abcdef\"/></svg>"
    "<svg class=\"logo-tiny\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\"/></svg>");

// Pictures of the website, each an SVG of 64 by 48.
void serveSite(const QString &body, int status = 200)
{
    FixtureWeb::shared().handle(kSite, "/", [body, status](const FixtureWeb::Request &) {
        return status == 200 ? page(body) : FixtureWeb::Answer{status, body.toUtf8(), "text/plain", {}};
    });
    // The img tags give no size, so a row with 64x48 shows that the size came from the picture
    // file.
    for (const char *name : {"/i/mark.svg", "/i/touch.svg", "/i/home.svg", "/i/photo.svg", "/i/bar.svg"}) {
        FixtureWeb::shared().handle(kSite, QString::fromLatin1(name), [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{200, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\"></svg>",
                                      "image/svg+xml", {}};
        });
    }
}
} // namespace

class BrandLogos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(BrandLogos, WordsThatNameNoItemAskOnceAndFindNothing)
{
    serveItems({}, {});

    const Outcome outcome = search(&Engines::brand, "brand", words("no such brand", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());
    // An empty search answer must stop the engine before the items request, so just this one
    // address is noted.
    EXPECT_EQ(apiAsked(), QStringList{"/w/api.php?action=wbsearchentities&format=json&language=en&limit=4&search=no%20such%20brand"});
    EXPECT_TRUE(bingyahoo::asked(kSite).isEmpty());
}

TEST_F(BrandLogos, ReportsEachItemsCommonsLogosThenTheFirstWebsitesOwn)
{
    serveItems({"Q1", "Q2", "Q3", "Q4"},
               {
                   // The first item's first website is empty: the next item's counts.
                   {"Q1", entity("Acme Corp", {"Acme logo.svg", "Acme wordmark 2020.png"}, {"", "https://ignored.example/"})},
                   {"Q2", entity("", {"Q2 mark.svg"}, {"https://www.acme.example/"})},
                   // Q3 is missing from the answer; Q4's website is never opened.
                   {"Q4", entity("Later", {}, {"https://later.example/"})},
               });
    serveSite(QStringLiteral("<img src=\"/i/mark.svg\" class=\"logo\" alt=\"Acme\">"));

    const Outcome outcome = search(&Engines::brand, "brand", words("acme corp", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Two requests cover all four items: the ids are joined by an encoded "|" in the order found,
    // Q3 included.
    EXPECT_EQ(apiAsked(),
              (QStringList{"/w/api.php?action=wbsearchentities&format=json&language=en&limit=4&search=acme%20corp",
                           "/w/api.php?action=wbgetentities&format=json&props=claims%7Clabels&languages=en&ids=Q1%7CQ2%7CQ3%7CQ4"}));
    // Commons rows are ranked by the item's place, so both logos of Q1 have 0 and that of Q2 has
    // 1, while website pictures start at 100. A file name is written in two ways: "Acme logo.svg"
    // is "Acme%20logo.svg" in the file's address and "Acme_logo.svg" in that of its page.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://commons.wikimedia.org/wiki/Special:FilePath/Acme%20logo.svg | "
                  "https://commons.wikimedia.org/wiki/Special:FilePath/Acme%20logo.svg?width=480 | "
                  "https://commons.wikimedia.org/wiki/File:Acme_logo.svg | Official logo of Acme Corp (Wikidata) | "
                  "commons.wikimedia.org | 0x0 | web | svg | 0",
                  "0 https://commons.wikimedia.org/wiki/Special:FilePath/Acme%20wordmark%202020.png | "
                  "https://commons.wikimedia.org/wiki/Special:FilePath/Acme%20wordmark%202020.png?width=480 | "
                  "https://commons.wikimedia.org/wiki/File:Acme_wordmark_2020.png | Official logo of Acme Corp (Wikidata) | "
                  "commons.wikimedia.org | 0x0 | web | png | 0",
                  "1 https://commons.wikimedia.org/wiki/Special:FilePath/Q2%20mark.svg | "
                  "https://commons.wikimedia.org/wiki/Special:FilePath/Q2%20mark.svg?width=480 | "
                  "https://commons.wikimedia.org/wiki/File:Q2_mark.svg | Official logo of Q2 (Wikidata) | "
                  "commons.wikimedia.org | 0x0 | web | svg | 0",
                  "100 https://www.acme.example/i/mark.svg | https://www.acme.example/i/mark.svg | https://www.acme.example/ | "
                  "The logo on acme.example |  | 64x48 | web |  | 0",
              }));
    EXPECT_TRUE(bingyahoo::asked("later.example").isEmpty());
    // This is the second website of Q1; an item's first website alone is looked at, even when it
    // is empty.
    EXPECT_TRUE(bingyahoo::asked("ignored.example").isEmpty());
}

TEST_F(BrandLogos, IdsArePercentEncodedInTheItemsRequest)
{
    // Sent as it stands, the "&" would end the ids parameter and start a second props; encoded, it
    // stays part of one id.
    serveItems({"Q1", "Q2&props=sitelinks"}, {});

    search(&Engines::brand, "brand", words("acme", false, true));

    ASSERT_EQ(apiAsked().size(), 2);
    EXPECT_EQ(apiAsked()[1],
              "/w/api.php?action=wbgetentities&format=json&props=claims%7Clabels&languages=en&ids=Q1%7CQ2%26props%3Dsitelinks");
}

TEST_F(BrandLogos, OnlyAWebAddressIsOpenedAsTheWebsite)
{
    const struct {
        const char *name;
        QStringList first;
        bool opened;
    } cases[] = {
        {"a script address", {"javascript:alert(1)"}, true},
        {"a file", {"file:///etc/passwd"}, true},
        {"an address over http", {"http://www.acme.example/"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        // Q2 holds a proper address throughout, so an unusable first website still leads to the
        // site. Neither item has a Commons logo, which leaves the website's picture as the one
        // row.
        serveItems({"Q1", "Q2"}, {{"Q1", entity("One", {}, c.first)}, {"Q2", entity("Two", {}, {"https://www.acme.example/"})}});
        serveSite(QStringLiteral("<img src=\"/i/mark.svg\" class=\"logo\">"));

        const Outcome outcome = search(&Engines::brand, "brand", words("acme", false, true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        const QStringList asked = bingyahoo::asked(kSite);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked[0], "/");
        ASSERT_EQ(outcome.rows.size(), 1);
        EXPECT_EQ(outcome.rows[0].rank, 100);
    }
    // With nothing but a script address, no page is opened.
    web.clearRequests();
    serveItems({"Q1"}, {{"Q1", entity("One", {"One.svg"}, {"javascript:alert(1)"})}});
    const Outcome outcome = search(&Engines::brand, "brand", words("acme", false, true));
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The row is the Commons logo One.svg, which does not depend on the website.
    EXPECT_EQ(outcome.rows.size(), 1);
    EXPECT_TRUE(bingyahoo::asked(kSite).isEmpty());
}

TEST_F(BrandLogos, CollectsTheSitesPicturesDrawingsIconsAndSharePictureEachOnce)
{
    serveItems({"Q1"}, {{"Q1", entity("Acme", {}, {"https://www.acme.example/"})}});
    serveSite(kLogoPage);

    const Outcome outcome = search(&Engines::brand, "brand", words("acme", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    QStringList found;
    for (const RawHit &hit : outcome.rows) {
        // The prefix "data:image/svg+xml;base64," is 26 characters long, so the cut keeps it and
        // drops the encoded drawing, which is decoded further down.
        const QString address = hit.full.startsWith("data:") ? hit.full.left(26) : hit.full;
        found << QStringLiteral("%1 %2 %3 %4x%5 [%6]").arg(hit.rank).arg(address, hit.title).arg(hit.width).arg(hit.height).arg(hit.format);
    }
    // Ranks count up from 100 over the logo pictures in page order, then the drawing, the icon and
    // the share picture, though the last two stand first in the page. mark.svg is not repeated as
    // an icon because 101 already has it. The drawing's 120x40 matches its own attributes, while
    // the icon and the share picture carry no size.
    EXPECT_EQ(found, (QStringList{
                         "100 https://www.acme.example/i/home.svg The logo on acme.example 64x48 []",
                         "101 https://www.acme.example/i/mark.svg The logo on acme.example 64x48 []",
                         "102 https://www.acme.example/i/bar.svg The logo on acme.example 64x48 []",
                         "103 data:image/svg+xml;base64, The drawing on acme.example 120x40 [svg]",
                         "104 https://www.acme.example/i/touch.svg The icon on acme.example 0x0 []",
                         "105 https://cdn.acme.example/share.png The share picture on acme.example 0x0 []",
                     }));
    ASSERT_EQ(outcome.rows.size(), 6);
    const QByteArray drawing = QByteArray::fromBase64(outcome.rows[3].full.mid(26).toLatin1());
    EXPECT_TRUE(drawing.startsWith("<svg")) << drawing.constData();
    EXPECT_TRUE(drawing.contains("ACME"));
}

TEST_F(BrandLogos, AnswersAtMostFortyPictures)
{
    QString body;
    for (int i = 0; i < 45; ++i)
        body += QStringLiteral("<img class=\"logo\" src=\"/i/logo%1.png\">").arg(i);
    serveItems({"Q1"}, {{"Q1", entity("Acme", {}, {"https://www.acme.example/"})}});
    serveSite(body);

    const Outcome outcome = search(&Engines::brand, "brand", words("acme", false, true));

    ASSERT_EQ(outcome.rows.size(), 40);
    // Of the pictures 0 to 44 the first 40 are kept in page order, so the last is number 39.
    EXPECT_EQ(outcome.rows.last().full, "https://www.acme.example/i/logo39.png");
}

TEST_F(BrandLogos, AFailingKnowledgeBaseOrWebsiteEndsTheSearch)
{
    serveItems({"Q1"}, {}, 503);
    Outcome outcome = search(&Engines::brand, "brand", words("acme", false, true));
    // A failing knowledge base raises neither an EngineError nor Cancelled, which endOf() reports
    // as "other"; the items request is then not sent.
    EXPECT_TRUE(bingyahoo::endOf(outcome).startsWith("other: ")) << bingyahoo::endOf(outcome).toStdString();
    EXPECT_EQ(apiAsked().size(), 1);
    EXPECT_TRUE(outcome.rows.isEmpty());

    // The website fails after the Commons logos were reported.
    web.clearRequests();
    serveItems({"Q1"}, {{"Q1", entity("Acme", {"Acme.svg"}, {"https://www.acme.example/"})}});
    serveSite({}, 500);
    outcome = search(&Engines::brand, "brand", words("acme", false, true));
    // The website's status 500 ends the search with an EngineError of the kind "page". The Commons
    // row survives because search() collects rows as they are reported, before the error is
    // thrown.
    EXPECT_TRUE(bingyahoo::endOf(outcome).startsWith("page: ")) << bingyahoo::endOf(outcome).toStdString();
    ASSERT_EQ(outcome.rows.size(), 1);
    EXPECT_EQ(outcome.rows[0].title, "Official logo of Acme (Wikidata)");
}
