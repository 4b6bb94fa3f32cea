/*
 * Runs the so360 engine against a fixture web and checks which result indexes it asks for, when it
 * stops and what rows it reports. A test maps indexes to answers and hands them to serve(), which
 * registers the landing page and the list service; search() then runs the engine, and asked()
 * reads the indexes back from the requests made. The fixture is shared, so serve() has to come
 * before search(), and a test that searches more than once has to clear the requests in between.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("image.so.com");
const QString kServicePath = QStringLiteral("/j");

// A complete list entry whose addresses and title derive from the id, so entries with different
// ids can't pass for duplicates. Tests replace or remove single fields to get their special cases.
QJsonObject entry(const QString &id)
{
    return QJsonObject{{"img", QStringLiteral("https://source.example/%1.jpg").arg(id)},
                       {"thumb", QStringLiteral("https://thumb.example/%1.jpg").arg(id)},
                       {"link", QStringLiteral("https://source.example/%1").arg(id)},
                       {"width", 900},
                       {"height", 600},
                       {"title", QStringLiteral("Picture %1").arg(id)},
                       {"site", "source.example"}};
}

// The service's answers by the result index asked from; an index it doesn't know answers
// an empty list. A status other than 200 answers that status.
struct Answer {
    QJsonArray list;
    // Left at 0 it is no step forward from the index asked, so the engine goes 60 further, as from
    // 70 to 130.
    int lastindex = 0;
    bool end = false;
    int status = 200;
};

void serve(const QMap<int, Answer> &answers)
{
    FixtureWeb::shared().handle(kHost, QStringLiteral("/i"), [](const FixtureWeb::Request &) { return page("<p>360</p>"); });
    // The map is captured by copy because the handler runs during the search, after serve() has
    // returned.
    FixtureWeb::shared().handle(kHost, kServicePath, [answers](const FixtureWeb::Request &request) {
        // toInt() gives 0 for a missing or unreadable number, so such a request would get the
        // answer for index 0.
        const int sn = request.query().queryItemValue(QStringLiteral("sn")).toInt();
        const Answer a = answers.value(sn);
        // The body goes out with an error status too, so a failing answer can still carry entries.
        return json({{"list", a.list}, {"lastindex", a.lastindex}, {"end", a.end}}, a.status);
    });
}

QList<int> asked()
{
    QList<int> list;
    for (const auto &request : requests(kHost, kServicePath))
        list << request.query().queryItemValue(QStringLiteral("sn")).toInt();
    return list;
}
} // namespace

class So360 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(So360, PagesOnFromItsLastIndexOrSixtyFurtherUntilItsEnd)
{
    serve({
        {0, Answer{{entry("a"), entry("b")}, 70}},
        // 70 answers an empty list: 60 further.
        {130, Answer{{entry("c")}, 100}},
        // A last index below where it was asked: 60 further.
        {190, Answer{{entry("d")}, 250, true}},
        {250, Answer{{entry("never")}, 300}},
    });

    // Asks for more on purpose: four requests are also the limit of a plain search, so only with
    // the higher limit does stopping at 190 prove that the end flag was obeyed.
    const Outcome outcome = search(&Engines::so360, "so360", words("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(asked(), (QList<int>{0, 70, 130, 190}));
    // value(0) yields an empty string when nothing was asked, so the check then fails instead of
    // reading past the list.
    EXPECT_EQ(targets(kHost, kServicePath).value(0), "/j?q=cats&src=srp&sn=0&pn=60");
    EXPECT_EQ(outcome.rows.size(), 4);
    EXPECT_EQ(targets(kHost, "/i"), QStringList{"/i?q=cats"});
}

TEST_F(So360, AsksFourTimesOrWithMoreTwelveAndStopsAfterTwoEmptyListsInARow)
{
    QMap<int, Answer> full;
    // Twenty pages, from 0 to 1140, are more than the twelve allowed, so the stop after 660 comes
    // from the limit and not from running out of answers.
    for (int sn = 0; sn < 60 * 20; sn += 60)
        full.insert(sn, Answer{{entry(QString::number(sn))}, sn + 60});
    QMap<int, Answer> gap = full;
    gap.remove(120);
    QMap<int, Answer> twoEmpty = full;
    twoEmpty.remove(60);
    twoEmpty.remove(120);
    QMap<int, Answer> failing = full;
    // Only the status changes. The entry stays in the body, so the case shows that a failed
    // answer's entries don't keep the search going. Writing here detaches the copy and leaves the
    // full map as it was.
    failing[60].status = 500;
    failing.remove(120);
    const struct {
        const char *name;
        bool more;
        QMap<int, Answer> answers;
        QList<int> asked;
    } cases[] = {
        {"four", false, full, {0, 60, 120, 180}},
        {"twelve", true, full, {0, 60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 660}},
        {"one empty list", false, gap, {0, 60, 120, 180}},
        {"two empty lists", true, twoEmpty, {0, 60, 120}},
        // A later failure counts as an empty list.
        {"a failure and an empty list", true, failing, {0, 60, 120}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() runs once for the whole test, so without this the indexes of earlier cases would
        // be counted again.
        web.clearRequests();
        serve(c.answers);

        const Outcome outcome = search(&Engines::so360, "so360", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(asked(), c.asked);
        EXPECT_FALSE(outcome.rows.isEmpty());
    }
}

TEST_F(So360, PrefersItsOwnSecureCopyOfThePicture)
{
    QJsonObject ownCopy = entry("own");
    ownCopy.insert("thumb", "https://p3.ssl.qhimgs1.com/t01ab23cd.jpg");
    QJsonObject resized = entry("resized");
    // The sized path keeps this thumb from being taken as the full picture, so the row falls back
    // to img, while _thumb is preferred for the preview.
    resized.insert("thumb", "https://p3.ssl.qhimgs1.com/sdr/400__/t01ab23cd.jpg");
    resized.insert("_thumb", "https://p3.ssl.qhimgs1.com/sdr/200__/t01ab23cd.jpg");
    QJsonObject plainServer = entry("plain");
    plainServer.insert("img", "http://p5.qhimgs1.com/t0fe98.png");
    plainServer.insert("title", "<em>Red</em> cat");
    QJsonObject nothing = entry("nothing");
    // Without img, and with a thumb on a foreign host, there is no picture to report, so this
    // entry yields no row.
    nothing.remove("img");
    serve({{0, Answer{{ownCopy, resized, plainServer, entry("own"), nothing}, 0, true}}});

    const Outcome outcome = search(&Engines::so360, "so360", words("cats"));

    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://p3.ssl.qhimgs1.com/t01ab23cd.jpg | https://p3.ssl.qhimgs1.com/t01ab23cd.jpg | "
                  "https://source.example/own | Picture own | source.example | 900x600 | web |  | 0",
                  "1 https://source.example/resized.jpg | https://p3.ssl.qhimgs1.com/sdr/200__/t01ab23cd.jpg | "
                  "https://source.example/resized | Picture resized | source.example | 900x600 | web |  | 0",
                  "2 https://p5.ssl.qhimgs1.com/t0fe98.png | https://thumb.example/plain.jpg | https://source.example/plain | "
                  "Red cat | source.example | 900x600 | web |  | 0",
                  // The fourth is the source picture of the first, a different address: kept.
                  "3 https://source.example/own.jpg | https://thumb.example/own.jpg | https://source.example/own | Picture own | "
                  "source.example | 900x600 | web |  | 0",
              }));
}

TEST_F(So360, AFirstRequestThatFailsEndsTheSearch)
{
    // The failing answer has an entry, a next index and no end flag, so nothing but its status can
    // explain the missing rows and the single request.
    serve({{0, Answer{{entry("a")}, 60, false, 502}}, {60, Answer{{entry("b")}, 120}}});

    const Outcome outcome = search(&Engines::so360, "so360", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "script: 360 Search answered 502");
    EXPECT_TRUE(outcome.rows.isEmpty());
    EXPECT_EQ(asked(), QList<int>{0});
}
