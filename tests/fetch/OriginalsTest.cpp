/*
 * Checks the ways to a better copy of a picture: rewriting the address of a scaled copy, listing
 * the pictures of a page, matching those against a thumbnail by difference hash, and following a
 * link. The address and listing tests work on text alone. The matching tests draw block pictures
 * with chosen hashes, serve them from a local HTTP server and then read its recorded requests, so
 * that what was asked, and in which order, is checked along with the result. The last test goes
 * through the engine and a fixture web, because it needs a browser's fetch.
 */
#include "fetch/Originals.h"

#include "fetch/Downloads.h"
#include "fetch/TestPictures.h"
#include "runtime/EngineError.h"
#include "runtime/Net.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"
#include "support/LocalHttpServer.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <bit>
#include <limits>

using test::LocalHttpServer;

TEST(OriginalsBigger, RewritesScaledCopiesOfKnownHostsIntoTheirOriginals)
{
    // An empty list means that no bigger address is known, as for a Pinterest address that already
    // names the original. Not every rule is tied to a host: the size suffixes and size parameters
    // are taken off on blog.example and cdn.example too, but an address without a host is left
    // alone. One suffix goes at a time, so photo-1024x768-scaled.jpg becomes photo-1024x768.jpg. A
    // quality parameter alone doesn't mark a scaled copy, while Width counts in any case.
    const struct {
        const char *given;
        QStringList wanted;
    } cases[] = {
        {"https://upload.wikimedia.org/wikipedia/commons/thumb/a/ab/Name.jpg/640px-Name.jpg?x=1",
         {"https://upload.wikimedia.org/wikipedia/commons/a/ab/Name.jpg"}},
        {"https://i.pinimg.com/236x/ab/cd/x.jpg", {"https://i.pinimg.com/originals/ab/cd/x.jpg"}},
        {"https://i.pinimg.com/originals/ab/cd/x.jpg", {}},
        {"https://pbs.twimg.com/media/abc?format=jpg&name=small", {"https://pbs.twimg.com/media/abc?format=jpg&name=orig"}},
        {"https://pbs.twimg.com/media/abc.jpg:large", {"https://pbs.twimg.com/media/abc.jpg:orig"}},
        {"https://lh3.googleusercontent.com/abc=w400-h300-c", {"https://lh3.googleusercontent.com/abc=s0"}},
        {"https://1.bp.blogspot.com/x/y/s400/pic.jpg", {"https://1.bp.blogspot.com/x/y/s0/pic.jpg"}},
        {"https://1.bp.blogspot.com/x/y/w640-h480-p-k-no-nu/pic.jpg", {"https://1.bp.blogspot.com/x/y/s0/pic.jpg"}},
        {"https://m.media-amazon.com/images/I/81abc._AC_SX300_.jpg", {"https://m.media-amazon.com/images/I/81abc.jpg"}},
        {"https://i.ebayimg.com/images/g/abc/s-l225.jpg", {"https://i.ebayimg.com/images/g/abc/s-l1600.jpg"}},
        {"https://live.staticflickr.com/1/123_abc_m.jpg", {"https://live.staticflickr.com/1/123_abc_b.jpg"}},
        {"https://live.staticflickr.com/1/123_abc.jpg", {}},
        {"https://res.cloudinary.com/demo/image/upload/w_300,h_200,c_fill/sample.jpg",
         {"https://res.cloudinary.com/demo/image/upload/sample.jpg"}},
        {"https://shop.example/cdn/shop/products/shirt_800x.jpg", {"https://shop.example/cdn/shop/products/shirt.jpg"}},
        {"https://cdn.shopify.com/s/files/1/shirt_100x100@2x.png", {"https://cdn.shopify.com/s/files/1/shirt.png"}},
        {"https://scontent.cdninstagram.com/v/t51/s640x640/abc.jpg", {"https://scontent.cdninstagram.com/v/t51/abc.jpg"}},
        {"https://blog.example/uploads/photo-300x200.jpg", {"https://blog.example/uploads/photo.jpg"}},
        {"https://blog.example/uploads/photo-scaled.jpeg", {"https://blog.example/uploads/photo.jpeg"}},
        {"https://blog.example/uploads/photo-1024x768-scaled.jpg", {"https://blog.example/uploads/photo-1024x768.jpg"}},
        {"https://cdn.example/p.jpg?w=300&h=200&fit=crop&id=5", {"https://cdn.example/p.jpg?id=5"}},
        {"https://cdn.example/p.jpg?quality=80&id=5", {}},
        {"https://cdn.example/p.jpg?Width=300&id=5", {"https://cdn.example/p.jpg?id=5"}},
        {"https://preview.redd.it/abc.jpg?width=640&format=pjpg&auto=webp",
         {"https://i.redd.it/abc.jpg", "https://preview.redd.it/abc.jpg?format=pjpg&auto=webp"}},
        {"https://external-preview.redd.it/abc.jpg", {}},
        {"https://I.PINIMG.COM/236x/ab/x.jpg", {"https://i.pinimg.com/originals/ab/x.jpg"}},
        {"data:image/png;base64,AAAA", {}},
        {"/no/host/photo-300x200.jpg", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        // The whole list is compared, so the order of candidates matters: for preview.redd.it the
        // address on i.redd.it comes before the same address without its width.
        EXPECT_EQ(Originals::bigger(QString::fromLatin1(c.given)), c.wanted);
    }
}

TEST(OriginalsPictures, ListsSharingTagsImageLinkThenPictureTagsResolvedAndOnce)
{
    // The first tag gives two pictures, its data-src and the 2x entry of its srcset, but not the
    // inline src or the 1x entry. An inline data-src falls back to src, which gives plain.png,
    // while a javascript: one drops the tag with its fallback. The second /a.jpg is a duplicate,
    // and its data-srcset isn't read. Logos, icons, avatars, sprites and SVGs are left out by
    // their addresses.
    const QString html = QStringLiteral(R"(
        <img data-src="/a.jpg" src="data:image/gif;base64,R0lGOD" srcset="/b.jpg 1x, /c.jpg 2x">
        <link rel="image_src" href="/linked.jpg">
        <meta property="og:image" content="https://cdn.example/share.jpg?a=1&amp;b=2">
        <img data-src="data:image/png;base64,AAAA" src="plain.png">
        <img src="/a.jpg" data-srcset="/only-data-srcset.jpg 2x">
        <img src="/img/logo.png"><img src="/Icons/x.jpg"><img src="/pic.svg?v=1"><img src="/pic.svg">
        <img src="/me/avatar.jpg"><img src="/sprite-sheet.png"><img src='  /blank.jpg	'>
        <img data-src = 'javascript:alert(1)' src="/js-fallback.jpg">
    )");
    // The page's address is the base for relative ones: plain.png lands under /posts/, while
    // /a.jpg starts at the site's root. The sharing picture comes first although its tag stands
    // third, and its &amp; is decoded.
    EXPECT_EQ(Originals::pictures(html, QStringLiteral("https://site.example/posts/one.html")),
              (QStringList{"https://cdn.example/share.jpg?a=1&b=2", "https://site.example/linked.jpg",
                           "https://site.example/a.jpg", "https://site.example/c.jpg", "https://site.example/posts/plain.png",
                           "https://site.example/blank.jpg"}));
}

TEST(OriginalsPictures, ReadsAttributesByTheirWholeName)
{
    const QString tag = QStringLiteral(R"(<img data-src="/d.jpg" SRC = 'x.jpg' srcset="/s.jpg 2x">)");
    // The data-src before it in the tag must not answer for src. The name matches in either case,
    // with spaces round the equals sign and with single quotes.
    EXPECT_EQ(Originals::value(tag, QStringLiteral("src")), QString("x.jpg"));
    EXPECT_EQ(Originals::value(tag, QStringLiteral("data-src")), QString("/d.jpg"));
    EXPECT_EQ(Originals::value(tag, QStringLiteral("srcset")), QString("/s.jpg 2x"));
    // A longer name that merely ends in srcset gives nothing, and the next line shows that a value
    // without quotes isn't read either.
    EXPECT_EQ(Originals::value(QStringLiteral("<img data-srcset=\"/a.jpg\">"), QStringLiteral("srcset")), std::nullopt);
    EXPECT_EQ(Originals::value(QStringLiteral("<img src=x.jpg>"), QStringLiteral("src")), std::nullopt);
}

namespace {

// A picture made of 9 × 8 grey blocks whose difference hash is exactly `bits`: each row
// steps down where a bit is set and up where it is clear.
QImage hashed(quint64 bits, int block = 24)
{
    // Nine blocks in a row have eight neighbouring pairs, and eight rows of them make the 64 bits.
    // The block size changes the picture's size but not its design: 10 gives 90 × 80, 50 gives 450
    // × 400.
    QImage image(9 * block, 8 * block, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int row = 0; row < 8; ++row) {
        // Each row starts again from the middle, so eight steps of 12 in one direction stay
        // between 32 and 224 and never clip at black or white.
        int grey = 128;
        for (int column = 0; column < 9; ++column) {
            painter.fillRect(column * block, row * block, block, block, QColor(grey, grey, grey));
            // The ninth block has no right-hand neighbour and so no bit. For the lowest byte of
            // kThumbBits, 0xa5, the first row runs 128, 116, 128, 116, 128, 140, 128, 140, 128.
            if (column < 8)
                grey += (bits >> (8 * row + column)) & 1 ? -12 : 12;
        }
    }
    return image;
}

// Changes exactly `count` bits, for counts up to 64, so the result lies that many bits from the
// given hash.
quint64 flipped(quint64 bits, int count)
{
    // 5 and 64 share no factor, so the positions don't repeat within 64 steps: 0, 5, 10 and so on
    // to 60, then 1. A repeated position would flip its bit back and shorten the distance.
    for (int i = 0; i < count; ++i)
        bits ^= quint64(1) << (5 * i % 64);
    return bits;
}

// The hash that the thumbnails of the matching tests are drawn from. Half of its bits are set, and
// its complement differs in all 64.
constexpr quint64 kThumbBits = 0x5a5a'3c3c'0f0f'a5a5ULL;

LocalHttpServer::Answer jpeg(const QImage &image)
{
    return {200, test::encoded(image, "jpeg", 95), "image/jpeg", {}};
}

// The tags keep the order of the list, which the tests rely on when they check which pictures are
// asked for and which of two equals wins.
LocalHttpServer::Answer page(const QStringList &pictures)
{
    QString html = QStringLiteral("<html><body>");
    for (const QString &picture : pictures)
        html += QStringLiteral("<img src=\"%1\">").arg(picture);
    return {200, html.toUtf8(), "text/html; charset=utf-8", {}};
}

// The recorded targets in the order of the requests, the page's own included.
QList<QByteArray> targets(const LocalHttpServer &server)
{
    QList<QByteArray> sent;
    for (const auto &request : server.requests())
        sent << request.target;
    return sent;
}

} // namespace

TEST(OriginalsMatch, TheBlockPicturesHashAsDesigned)
{
    // The matching tests below rest on these pictures hashing to their designed bits.
    for (int count : {0, 12, 13, 20}) {
        const quint64 bits = flipped(kThumbBits, count);
        // Goes through the same JPEG encoding as the served pictures, so it also shows that the
        // compression flips none of the bits.
        const auto hash = Picture::dhash(test::encoded(hashed(bits), "jpeg", 95));
        ASSERT_TRUE(hash);
        EXPECT_EQ(*hash, bits) << count;
        EXPECT_EQ(std::popcount(bits ^ kThumbBits), count);
    }
    const auto scaled = Picture::dhash(test::encoded(hashed(kThumbBits, 60), "png"));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(*scaled, kThumbBits);
}

TEST(OriginalsMatch, TwelveBitsApartIsTheSamePictureThirteenIsNot)
{
    EXPECT_TRUE(Originals::same(kThumbBits, flipped(kThumbBits, 12)));
    EXPECT_FALSE(Originals::same(kThumbBits, flipped(kThumbBits, 13)));

    LocalHttpServer server;
    server.answer("/page", page({"/far.jpg", "/near.jpg"}));
    // The picture 13 bits away is the larger one, 360 × 320 against 270 × 240, and comes first on
    // the page. A looser limit would therefore choose it, and the size check below would fail.
    server.answer("/far.jpg", jpeg(hashed(flipped(kThumbBits, 13), 40)));
    server.answer("/near.jpg", jpeg(hashed(flipped(kThumbBits, 12), 30)));
    const QByteArray thumb = test::encoded(hashed(kThumbBits, 10), "png");
    const auto found = test::await(Originals::match(server.base() + "/page", thumb));
    ASSERT_TRUE(found);
    EXPECT_EQ(Picture::size(*found), (Picture::Size{270, 240}));
}

TEST(OriginalsMatch, AnswersTheLargestMatchTheEarlierOfEqualOnesAndSendsThePageAsReferer)
{
    LocalHttpServer server;
    server.answer("/page", page({"/other.jpg", "/small.jpg", "/big.jpg", "/big-too.png", "/broken.jpg", "/gone.jpg"}));
    // The largest picture of all at 720 × 640, but with every bit different, so size alone must
    // not win.
    server.answer("/other.jpg", jpeg(hashed(~kThumbBits, 80)));
    server.answer("/small.jpg", jpeg(hashed(kThumbBits, 20)));
    server.answer("/big.jpg", jpeg(hashed(kThumbBits, 50)));
    // The same size and hash as /big.jpg but in another format, so that the format of the result
    // tells which of the two was taken.
    server.answer("/big-too.png", {200, test::encoded(hashed(kThumbBits, 50), "png"), "image/png", {}});
    server.answer("/broken.jpg", {200, "not a picture", "image/jpeg", {}});
    const QByteArray thumb = test::encoded(hashed(kThumbBits, 10), "png");
    const QString address = server.base() + "/page";
    const auto found = test::await(Originals::match(address, thumb));
    ASSERT_TRUE(found);
    EXPECT_EQ(Picture::format(*found, QString()), QStringLiteral("jpeg"));
    EXPECT_EQ(Picture::size(*found), (Picture::Size{450, 400}));

    // The page and its six pictures: neither the undecodable answer nor the missing one ends the
    // search. The count is asserted before the requests are looked at one by one.
    ASSERT_EQ(server.requests().size(), 7);
    const auto &first = server.requests().first();
    EXPECT_EQ(first.headers.value("accept"), Originals::kPageAccept);
    // The page itself is asked for with its own address as the referer, just as its pictures are.
    EXPECT_EQ(first.headers.value("referer"), address.toUtf8());
    for (const auto &request : server.requests().mid(1)) {
        EXPECT_EQ(request.headers.value("accept"), Downloads::kPictureAccept);
        EXPECT_EQ(request.headers.value("referer"), address.toUtf8());
    }
}

// Sizes come from the pictures a page offers, an SVG's from whatever numbers its tag holds:
// the area saturates, so an absurd size sorts above every real one and never wraps round.
TEST(OriginalsMatch, AnAreaOfAnySizeSaturatesInsteadOfWrapping)
{
    // The bitmap case still fits, at about half of this range. The square of 3,037,000,500 is
    // 9,223,372,037,000,250,000, just above the limit of 9,223,372,036,854,775,807, so it is the
    // first case that has to saturate.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const struct {
        const char *what;
        Picture::Size size;
        qint64 area;
    } cases[] = {
        {"a photo", {450, 400}, 180'000},
        {"the largest a bitmap header holds", {2'147'483'647, 2'147'483'647}, 4'611'686'014'132'420'609},
        {"just past the range", {3'037'000'500, 3'037'000'500}, most},
        {"an SVG's ten-digit sides", {10'000'000'000, 10'000'000'000}, most},
        {"an SVG's viewBox in quintillions", {5'000'000'000'000'000'000, 4'000'000'000'000'000'000}, most},
        {"no height", {10'000'000'000, 0}, 0},
        {"unreadable", {0, 0}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Originals::area(c.size), c.area) << c.what;
    // The area itself, as read from the bytes of an SVG that a page serves.
    const QByteArray tall = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10000000000\" height=\"30000000000\"></svg>";
    // Mixes plain digits with an exponent, so both ways of writing a number have to be read. Each
    // side fits the range alone, and only their product leaves it.
    const QByteArray boxed = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 5000000000000000000 4e18\"></svg>";
    EXPECT_EQ(Picture::size(tall), (Picture::Size{10'000'000'000, 30'000'000'000}));
    EXPECT_EQ(Originals::area(Picture::size(tall)), most);
    EXPECT_EQ(Originals::area(Picture::size(boxed)), most);
    EXPECT_GT(Originals::area(Picture::size(tall)), Originals::area({2'147'483'647, 2'147'483'647}));
}

// A page whose pictures declare absurd sizes is read like any other: the sizes are measured
// (and multiplied) for every picture, and the matching one still wins.
TEST(OriginalsMatch, PicturesOfAbsurdDeclaredSizesLeaveTheMatchAlone)
{
    LocalHttpServer server;
    // The SVG addresses carry no .svg ending, because the listing drops pictures that have one and
    // these would then never be fetched or measured.
    server.answer("/page", page({"/tall", "/boxed", "/near.jpg"}));
    server.answer("/tall", {200, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10000000000\" height=\"30000000000\"/>",
                            "image/svg+xml", {}});
    server.answer("/boxed", {200, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 5e18 4e18\"/>", "image/svg+xml", {}});
    server.answer("/near.jpg", jpeg(hashed(kThumbBits, 30)));
    const QByteArray thumb = test::encoded(hashed(kThumbBits, 10), "png");
    const auto found = test::await(Originals::match(server.base() + "/page", thumb));
    ASSERT_TRUE(found);
    EXPECT_EQ(Picture::size(*found), (Picture::Size{270, 240}));
    // Shows that both SVGs were really fetched before the match, so the result doesn't come from
    // skipping them.
    EXPECT_EQ(targets(server), (QList<QByteArray>{"/page", "/tall", "/boxed", "/near.jpg"}));
}

TEST(OriginalsMatch, LooksAtTheFirstTenPicturesOnly)
{
    LocalHttpServer server;
    QStringList pictures;
    // The first ten addresses have no answer on the server, and only the eleventh would match.
    for (int i = 1; i <= 11; ++i)
        pictures << QStringLiteral("/p%1.jpg").arg(i);
    server.answer("/page", page(pictures));
    server.answer("/p11.jpg", jpeg(hashed(kThumbBits, 30)));
    const QByteArray thumb = test::encoded(hashed(kThumbBits, 10), "png");
    EXPECT_FALSE(test::await(Originals::match(server.base() + "/page", thumb)));
    // One request for the page and ten for pictures; pictures that fail count towards the ten.
    EXPECT_EQ(server.requests().size(), 11);
    EXPECT_FALSE(targets(server).contains("/p11.jpg"));
}

TEST(OriginalsMatch, AThumbnailThatDoesntDecodeAsksNothing)
{
    LocalHttpServer server;
    server.answer("/page", page({"/a.jpg"}));
    // Without a hash of the thumbnail nothing could be compared, so not even the page is asked
    // for.
    EXPECT_FALSE(test::await(Originals::match(server.base() + "/page", "no picture")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(OriginalsLink, APictureAnswerIsTakenUnlessItIsLabelledAPage)
{
    LocalHttpServer server;
    const QByteArray picture = test::encoded(test::textured(300, 200), "jpeg");
    // The generic type doesn't matter when the bytes are a picture, and they come back unchanged.
    server.answer("/octet", {200, picture, "application/octet-stream", {}});
    server.answer("/labelled-page", {200, picture, "text/html", {}});
    EXPECT_EQ(test::await(Originals::picture(server.base() + "/octet")), picture);
    const auto &request = server.requests().last();
    EXPECT_EQ(request.headers.value("accept"), Originals::kLinkAccept);
    // A link has no page it was found on, so the referer is the root of its host, without the
    // port.
    EXPECT_EQ(request.headers.value("referer"), "http://127.0.0.1/");

    try {
        // The same picture bytes labelled as HTML are read as a page, which lists no pictures, so
        // this has to throw.
        test::await(Originals::picture(server.base() + "/labelled-page"));
        FAIL() << "a page without pictures gave a picture";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("There's no picture at that link"));
    }
}

TEST(OriginalsLink, APageGivesItsFirstFairSizedPicture)
{
    LocalHttpServer server;
    server.answer("/page", page({"/narrow.jpg", "/missing.jpg", "/good.jpg", "/later.jpg"}));
    // A width of 119 is too little even with a height of 400, so the search goes on, as it does
    // after the missing picture.
    server.answer("/narrow.jpg", jpeg(test::textured(119, 400)));
    server.answer("/good.jpg", jpeg(test::textured(800, 600)));
    server.answer("/later.jpg", jpeg(test::textured(900, 600)));
    const QString link = server.base() + "/page";
    const QByteArray got = test::await(Originals::picture(link));
    EXPECT_EQ(Picture::size(got), (Picture::Size{800, 600}));
    // The first picture that will do ends the search, so the larger /later.jpg is never asked for.
    // Matching against a thumbnail differs here: it looks on for the largest.
    EXPECT_EQ(targets(server), (QList<QByteArray>{"/page", "/narrow.jpg", "/missing.jpg", "/good.jpg"}));
    EXPECT_EQ(server.requests().at(1).headers.value("referer"), link.toUtf8());
}

TEST(OriginalsLink, FailuresNameTheirCause)
{
    LocalHttpServer server;
    server.answer("/missing", {404, "no", "text/plain", {}});
    try {
        test::await(Originals::picture(server.base() + "/missing"));
        FAIL() << "a 404 gave a picture";
    } catch (const Net::Failure &failure) {
        // The site's status is kept as a number as well as in the words, so a caller needn't take
        // it out of the text.
        EXPECT_EQ(failure.status(), 404);
        EXPECT_EQ(failure.description(), QStringLiteral("the site answered 404"));
    }
    EXPECT_THROW(test::await(Originals::picture(QStringLiteral("ftp://files.example/a.jpg"))), Net::Error);
}

TEST(OriginalsLink, APageWhoseFirstFivePicturesFailGivesTheBrowsersFetchOfItsFirst)
{
    test::useEngineHost();
    test::FixtureWeb &web = test::FixtureWeb::shared();
    // The fixture web is shared by the tests of the process, so it is reset before the test adds
    // its handlers and again at the end.
    web.reset();
    const QString host = QStringLiteral("shots.example");
    QString html = QStringLiteral("<html><body>");
    for (int i = 1; i <= 6; ++i)
        html += QStringLiteral("<img src=\"/%1.jpg\">").arg(i);
    web.handle(host, "/post", [html](const test::FixtureWeb::Request &) {
        return test::FixtureWeb::Answer{200, html.toUtf8(), "text/html; charset=utf-8", {}};
    });
    // The first picture only for the browser, which sends its fetch metadata; the next four
    // too small or missing; the sixth would pass, but only five are tried.
    const QByteArray first = test::encoded(test::textured(400, 300), "jpeg");
    web.handle(host, "/1.jpg", [first](const test::FixtureWeb::Request &request) {
        // Answers a plain fetch with 403, so the bytes of this picture can only come from the
        // browser's request.
        if (!request.headers.contains("sec-fetch-mode"))
            return test::FixtureWeb::Answer{403, "visitors only", "text/plain", {}};
        return test::FixtureWeb::Answer{200, first, "image/jpeg", {}};
    });
    const QByteArray tiny = test::encoded(test::textured(100, 100), "jpeg");
    for (const char *path : {"/2.jpg", "/3.jpg", "/5.jpg"}) {
        web.handle(host, path, [tiny](const test::FixtureWeb::Request &) {
            return test::FixtureWeb::Answer{200, tiny, "image/jpeg", {}};
        });
    }
    web.handle(host, "/6.jpg", [](const test::FixtureWeb::Request &) {
        return test::FixtureWeb::Answer{200, test::encoded(test::textured(800, 600), "jpeg"), "image/jpeg", {}};
    });

    EXPECT_EQ(test::await(Originals::picture(QStringLiteral("https://shots.example/post")), 60000), first);
    QStringList asked;
    for (const auto &request : web.requests()) {
        // Only this host's requests are compared, so others that the web may have recorded don't
        // disturb the order.
        if (request.host == host)
            asked << request.path + (request.headers.contains("sec-fetch-mode") ? QStringLiteral(" (browser)") : QString());
    }
    // The browser is the last resort: it comes after five plain attempts, goes back to the first
    // picture rather than on to the sixth, and is asked once.
    EXPECT_EQ(asked, (QStringList{"/post", "/1.jpg", "/2.jpg", "/3.jpg", "/4.jpg", "/5.jpg", "/1.jpg (browser)"}));
    web.reset();
}
