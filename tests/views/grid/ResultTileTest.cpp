/*
 * Checks the words a result tile shows and the pixels it paints, then the pictures a TileUI
 * prepares for it. A test builds a Hit from a RawHit, often adjusts its fields, and either asks
 * ResultTile for a line or a yes or no, or renders the tile to an image and reads single pixels
 * back. The pixel tests need the tile drawn from the origin at one pixel per point, so that a
 * position worked out from ResultTile::area is also an image coordinate. Where a thumbnail is
 * involved, a TileUI loads it first, and the test must wait for its image before painting or
 * comparing.
 */
#include "views/grid/ResultTile.h"

#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/TileUI.h"
#include "support/FixtureWeb.h"

#include <QPainter>
#include <QMultiHash>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each engine key gets rank 1 and goes in unchecked, which lets a test pass a key that no engine
// has.
std::unique_ptr<Hit> made(const RawHit &raw, QStringList engines = {})
{
    auto hit = std::make_unique<Hit>(1, raw);
    for (const QString &engine : engines)
        hit->ranks.insert(engine, 1);
    return hit;
}

// Sets nothing but the full address. A test that needs some other field empty clears it on the
// finished Hit rather than counting on what the Hit was built with.
RawHit plain()
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/1.jpg");
    return raw;
}

// The tile painted on the dark ground at 1:1.
QImage painted(const Hit &hit, TileUI *ui, const ResultTile::Input &input)
{
    // The width of 220 is repeated in the tests that work out an area by hand; change them
    // together.
    const QSize size(220, ResultTile::height(input.scale, ResultTile::isVideo(hit)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill the lightness checks would read
    // garbage. This ground has a lightness of about 20, well under the 60 that the tests take as
    // dark.
    image.fill(QColor(17, 18, 22));
    QPainter painter(&image);
    ResultTile::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), hit, ui, input, 0);
    return image;
}

} // namespace

TEST(ResultTile, TheTitleFallsBackToTheSiteThenToPicture)
{
    struct Case {
        QString title;
        QString site;
        QString line;
    };
    const Case cases[] = {
        {QStringLiteral("Boats"), QStringLiteral("sea.example"), QStringLiteral("Boats")},
        {QString(), QStringLiteral("sea.example"), QStringLiteral("sea.example")},
        {QString(), QString(), QStringLiteral("Picture")},
    };
    for (const Case &c : cases) {
        const auto hit = made(plain());
        hit->title = c.title;
        hit->site = c.site;
        EXPECT_EQ(ResultTile::titleLine(*hit), c.line);
    }
}

TEST(ResultTile, VideoLinesJoinWhatIsKnown)
{
    struct Case {
        QString by;
        QString site;
        qint64 views;
        QString date;
        QString byLine;
        QString viewsLine;
    };
    // A missing part takes its separator with it: no name leaves the site alone, and 0 views with
    // no date leave an empty line. 1500 views round up to 2K, and a single view is worded in the
    // singular.
    const Case cases[] = {
        {QStringLiteral("Ann"), QStringLiteral("tube.example"), 1500, QStringLiteral("2 days ago"),
         QStringLiteral("Ann · tube.example"), QStringLiteral("2K views · 2 days ago")},
        {QString(), QStringLiteral("tube.example"), 0, QString(), QStringLiteral("tube.example"), QString()},
        {QStringLiteral("Ann"), QString(), 1, QString(), QStringLiteral("Ann"), QStringLiteral("1 view")},
    };
    for (const Case &c : cases) {
        RawHit raw = plain();
        raw.kind = HitKind::video;
        const auto hit = made(raw);
        hit->by = c.by;
        hit->site = c.site;
        hit->views = c.views;
        hit->date = c.date;
        EXPECT_EQ(ResultTile::byLine(*hit), c.byLine);
        EXPECT_EQ(ResultTile::viewsLine(*hit), c.viewsLine);
    }
}

TEST(ResultTile, TheSiteLineNamesTheEnginesAndSkipsUnknownKeys)
{
    const auto both = made(plain(), {QStringLiteral("google"), QStringLiteral("bing")});
    // With the site emptied, the line can hold nothing but engine names.
    both->site.clear();
    EXPECT_EQ(ResultTile::siteLine(*both), QStringLiteral("Google · Bing"));
    const auto unknown = made(plain(), {QStringLiteral("no-such-engine")});
    unknown->site.clear();
    EXPECT_EQ(ResultTile::siteLine(*unknown), QString());
    // An unknown key beside known parts must not leave a dangling separator either.
    const auto named = made(plain(), {QStringLiteral("bing"), QStringLiteral("no-such-engine")});
    named->site = QStringLiteral("sea.example");
    EXPECT_EQ(ResultTile::siteLine(*named), QStringLiteral("sea.example · Bing"));
}

TEST(ResultTile, TheSiteIconNeedsADotInTheSite)
{
    for (const auto &[site, shows] : {std::pair{QStringLiteral("sea.example"), true}, std::pair{QStringLiteral("localhost"), false},
                                      std::pair{QString(), false}}) {
        const auto hit = made(plain());
        hit->site = site;
        EXPECT_EQ(ResultTile::showsSiteIcon(*hit), shows) << site.toStdString();
    }
}

// A tile asks the favicon service for its site's domain at 64 pixels: the site's host less one
// leading www, m, accounts, identity, passport or login label, and only the first label.
TEST(ResultTile, TheSiteIconAsksForTheSitesDomainWithoutItsFirstSignInOrMobileLabel)
{
    // The last five rows mark the limits. A second listed label stays, as in m.www; shop is not a
    // listed label; mobile and wwwx merely begin like one, so labels are compared whole; capitals
    // come back in lower case. Each row has a domain of its own, so a request can be traced to its
    // row.
    const struct {
        const char *site;
        const char *domain;
    } cases[] = {
        {"www.harbour-photos.example", "harbour-photos.example"},
        {"m.tube-clips.example", "tube-clips.example"},
        {"accounts.mail-host.example", "mail-host.example"},
        {"identity.badge-maker.example", "badge-maker.example"},
        {"passport.travel-pics.example", "travel-pics.example"},
        {"login.shop-front.example", "shop-front.example"},
        {"m.www.double-label.example", "www.double-label.example"},
        {"shop.kept-whole.example", "shop.kept-whole.example"},
        {"mobile.not-m.example", "mobile.not-m.example"},
        {"wwwx.not-www.example", "wwwx.not-www.example"},
        {"Upper.Case-Site.example", "upper.case-site.example"},
    };
    // A multi-hash keeps repeats, so a domain asked for twice would hold two values and fail the
    // comparison with the single 64.
    QMultiHash<QString, QString> asked; // domain → sz
    test::FixtureWeb::shared().handle("www.google.com", "/s2/favicons", [&asked](const test::FixtureWeb::Request &request) {
        asked.insert(request.query().queryItemValue("domain"), request.query().queryItemValue("sz"));
        // The test looks at the requests alone, so no icon has to be served.
        return test::FixtureWeb::Answer{404, {}, "text/plain", {}};
    });
    for (const auto &c : cases) {
        const auto hit = made(plain());
        hit->site = QString::fromLatin1(c.site);
        ASSERT_TRUE(ResultTile::showsSiteIcon(*hit)) << c.site;
        // The image is thrown away; painting is done here for the icon request it sets off.
        static_cast<void>(painted(*hit, nullptr, ResultTile::Input{}));
    }
    // Requests arrive some time after the painting. The wait ends at 11 or more, so a surplus
    // request is left for the comparisons below to report instead of running into the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() >= qsizetype(std::size(cases)); }, 20000)) << asked.size();
    QStringList wanted;
    for (const auto &c : cases) {
        wanted << QString::fromLatin1(c.domain);
        EXPECT_EQ(asked.values(QString::fromLatin1(c.domain)), QStringList{"64"}) << c.site;
    }
    // The hash gives its keys in no fixed order, hence the sorting. This comparison also catches a
    // domain that is in no row, which the loop above would not notice.
    QStringList domains = asked.keys();
    domains.sort();
    wanted.sort();
    EXPECT_EQ(domains, wanted);
}

TEST(ResultTile, TheHelpLineIsTitleDetailsAndPageOnLinesOfTheirOwn)
{
    RawHit raw = plain();
    raw.title = QStringLiteral("Boats");
    raw.width = 800;
    raw.height = 600;
    raw.page = QStringLiteral("https://sea.example/boats");
    const auto hit = made(raw);
    // The details come from the hit itself, so this checks where they stand in the text and not
    // how they are worded.
    EXPECT_EQ(ResultTile::helpLine(*hit), QStringLiteral("Boats\n") + hit->details() + QStringLiteral("\nhttps://sea.example/boats"));
    // With no title, no details and no page, the full address is all there is.
    const auto bare = made(plain());
    bare->title.clear();
    bare->page.clear();
    // The plain result has no size, so once the format is emptied too, the details have nothing
    // left to say.
    bare->setFormat(QString());
    EXPECT_EQ(ResultTile::helpLine(*bare), QStringLiteral("https://img.example/1.jpg"));
}

TEST(ResultTile, OnlyAFlaggedResultThatIsNotPlayingIsVeiled)
{
    RawHit raw = plain();
    raw.nsfw = true;
    const auto flagged = made(raw);
    const auto clean = made(plain());
    // The first two checks rest on the defaults: the veil is on and nothing is playing, so the
    // flag alone decides.
    ResultTile::Input input;
    EXPECT_TRUE(ResultTile::veiled(*flagged, input));
    EXPECT_FALSE(ResultTile::veiled(*clean, input));
    input.playing = true;
    EXPECT_FALSE(ResultTile::veiled(*flagged, input));
    // Playing is set back first, so that the switched-off veil is the one thing that can lift the
    // cover in the last check.
    input.playing = false;
    input.veil = false;
    EXPECT_FALSE(ResultTile::veiled(*flagged, input));
}

TEST(ResultTile, APickedTileShowsTheAccentDiscAndAPickingOneTheEmptyCircle)
{
    const auto hit = made(plain());
    ResultTile::Input input;
    const QRectF area = ResultTile::area(QRectF(0, 0, 220, 200), 1.0, false);
    // The middle of the pick circle, 6 points in from the area's top-right corner.
    const QPoint mark(int(area.right() - 6 - 10), int(area.top() + 6 + 10));
    // Same column as the middle but 1 point below the circle's top, where the outline runs; the
    // middle lies 10 points below that top.
    const QPoint ring(int(area.right() - 6 - 10), int(area.top() + 6 + 1));

    input.picked = true;
    QImage image = painted(*hit, nullptr, input);
    // 6 left and 3 down is about 6.7 points from the middle: inside the radius of 10, yet clear of
    // both the outline and the exact centre.
    const QColor disc = image.pixelColor(mark + QPoint(-6, 3));
    EXPECT_NEAR(disc.red(), ResultTile::accent().red(), 12);
    EXPECT_NEAR(disc.green(), ResultTile::accent().green(), 12);

    input.picked = false;
    input.picking = true;
    image = painted(*hit, nullptr, input);
    EXPECT_GT(image.pixelColor(ring).lightness(), 150);
    // The dark middle tells an empty circle from a filled disc; the bright outline alone would
    // not.
    EXPECT_LT(image.pixelColor(mark).lightness(), 60);

    input.picking = false;
    image = painted(*hit, nullptr, input);
    EXPECT_LT(image.pixelColor(ring).lightness(), 60);
}

TEST(ResultTile, AVectorPictureGetsTheStrongerBackdrop)
{
    RawHit raw = plain();
    const auto photo = made(raw);
    raw.format = QStringLiteral("svg");
    const auto logo = made(raw);
    ResultTile::Input input;
    const QRectF area = ResultTile::area(QRectF(0, 0, 220, 200), 1.0, false);
    // No TileUI is passed to the painting, so no loaded picture covers the backdrop at this point,
    // 14 points in from the corner.
    const QPoint corner(int(area.left() + 14), int(area.top() + 14));
    EXPECT_GT(painted(*logo, nullptr, input).pixelColor(corner).lightness(),
              painted(*photo, nullptr, input).pixelColor(corner).lightness() + 20);
}

TEST(ResultTile, AVeiledTileShowsTheBlurredCopy)
{
    RawHit raw = test::picture(3);
    raw.nsfw = true;
    // A sharp checkerboard: blurred, its squares melt into one grey.
    QImage board(160, 120, QImage::Format_RGB32);
    // Squares of 10 pixels: (0, 0) is black, (10, 0) white and (10, 10) black again.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            board.setPixel(x, y, ((x / 10 + y / 10) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    raw.thumb = test::dataAddress(board);
    const auto hit = made(raw);
    TileUI ui;
    QSignalSpy changed(&ui, &TileUI::changed);
    ui.load(hit.get(), true);
    ASSERT_TRUE(test::eventually([&] { return !ui.image().isNull(); }));
    // There is no separate wait for the blurred copy: it has to be there as soon as the image is.
    ASSERT_FALSE(ui.blurred().isNull());

    // Away from the "Hidden" label in the middle, the veiled picture is all mid grey; the
    // same tile unveiled shows the board's black and white.
    const auto extremes = [&](const ResultTile::Input &input) {
        const QImage image = painted(*hit, &ui, input);
        const QRectF area = ResultTile::area(QRectF(QPointF(0, 0), QSizeF(image.size())), 1.0, false);
        int count = 0;
        // Reads 40 neighbouring pixels of one row, enough to cross from square to square when the
        // board is sharp.
        for (int x = int(area.left()) + 20; x < int(area.left()) + 60; ++x) {
            const int level = image.pixelColor(x, int(area.top()) + 40).lightness();
            // The comparison adds 0 or 1: a lightness of 20 or 230 counts as black or white, one
            // of 128 does not.
            count += level < 40 || level > 215;
        }
        return count;
    };
    ResultTile::Input veiled;
    EXPECT_EQ(extremes(veiled), 0);
    ResultTile::Input unveiled;
    unveiled.veil = false;
    EXPECT_GT(extremes(unveiled), 10);
}

TEST(TileUI, APictureMadeAheadForTheExpectedBoxIsTheOneMadeWhenAsked)
{
    // A picture with a hard edge and colour everywhere, so any difference in fitting, cutting
    // or rounding shows in the pixels.
    QImage source(300, 200, QImage::Format_RGB32);
    // Both coordinates stay below 256 where they serve as a colour, so no channel wraps round:
    // (10, 20) gives 10, 20, 200 and (200, 20) gives 250, 120, 20.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            source.setPixel(x, y, x < 150 ? qRgb(x, y, 200) : qRgb(250, 120, y));
    RawHit raw = plain();
    raw.thumb = test::dataAddress(source);
    const auto hit = made(raw);

    const QSize box(200, 150);
    TileUI ahead;
    // The expectation comes before the load and matches the box, scale, fill and last number of
    // the request below. The second TileUI is told nothing, so its picture is made on request.
    ahead.expect(box, 1.0, true, 10);
    ahead.load(hit.get(), false);
    TileUI asked;
    asked.load(hit.get(), false);
    ASSERT_TRUE(test::eventually([&] { return !ahead.image().isNull() && !asked.image().isNull(); }));

    // From here on this name hides the helper function made(). The source is 3:2 and the box 4:3:
    // fitted whole, the picture would be about 200 by 133, so a full 200 by 150 shows that it
    // fills the box.
    const QImage made = ahead.picture(box, 1.0, true, false, 10).toImage();
    EXPECT_EQ(made.size(), box);
    EXPECT_EQ(made, asked.picture(box, 1.0, true, false, 10).toImage());
    // Asked again, the same picture; another box is made when asked, whole and fitted.
    EXPECT_EQ(ahead.picture(box, 1.0, true, false, 10).toImage(), made);
    const QImage fitted = ahead.picture(QSize(120, 120), 2.0, false, false, 8).toImage();
    EXPECT_EQ(fitted, asked.picture(QSize(120, 120), 2.0, false, false, 8).toImage());
    // 120 points at scale 2 allow 240 pixels each way; the 300 by 200 source fitted whole into
    // that is 240 wide and 240 × 200 / 300 = 160 high.
    EXPECT_EQ(fitted.size(), QSize(240, 160));
}
