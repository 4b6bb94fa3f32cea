#include "views/look/SiteIcons.h"

#include "fetch/Thumbs.h"
#include "views/look/Brand.h"
#include "views/look/SiteIcon.h"
#include "local/GeneratedPictures.h"
#include "support/FixtureWeb.h"
#include "support/Grabs.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using test::FixtureWeb;

namespace {

QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return test::encoded(image, "png");
}

} // namespace

// Icons are kept for the whole run, one per host: a large one is kept no larger than the squares
// it is drawn in need, a small one as it came.
TEST(SiteIcons, AHostsIconIsKeptAtNoMoreThanWhatItsSquareNeeds)
{
    struct Case {
        const char *host;
        QSize served;
        QSize kept;
    };
    const Case cases[] = {
        {"large-icon.example", QSize(256, 256), QSize(64, 64)},
        {"wide-icon.example", QSize(200, 100), QSize(64, 32)},
        {"small-icon.example", QSize(32, 32), QSize(32, 32)},
    };
    QHash<QString, QSize> served;
    for (const Case &c : cases)
        served.insert(QString::fromLatin1(c.host), c.served);
    FixtureWeb::shared().handle("www.google.com", "/s2/favicons", [served](const FixtureWeb::Request &request) {
        return FixtureWeb::Answer{200, png(served.value(request.query().queryItemValue("domain"), QSize(16, 16)), Qt::darkCyan),
                                  "image/png", {}};
    });
    SiteIcons &icons = SiteIcons::shared();
    QSignalSpy arrived(&icons, &SiteIcons::arrived);
    for (const Case &c : cases)
        EXPECT_TRUE(icons.icon(QString::fromLatin1(c.host)).isNull()) << c.host;
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() == int(std::size(cases)); }, 20000));
    for (const Case &c : cases) {
        const QImage icon = icons.icon(QString::fromLatin1(c.host));
        EXPECT_EQ(icon.size(), c.kept) << c.host;
        EXPECT_EQ(icon.pixelColor(icon.rect().center()), QColor(Qt::darkCyan)) << c.host;
    }
}

// The results' tiles draw a site's icon square empty until the icon comes, and when it never
// does: no letter or other mark stands in for it.
TEST(SiteIcons, ASquareIsEmptyUntilItsIconArrivesAndStaysSoWhenNoneDoes)
{
    FixtureWeb::shared().handle("www.google.com", "/s2/favicons", [](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("domain") == "lanterns.example")
            return FixtureWeb::Answer{200, png(QSize(32, 32), Qt::darkCyan), "image/png", {}};
        return FixtureWeb::Answer{404, {}, "text/plain", {}};
    });
    const auto drawn = [](const QString &address) {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        SiteIcons::shared().paint(painter, QRectF(0, 0, 40, 40), address);
        painter.end();
        return canvas;
    };
    const auto marks = [](const QImage &square) {
        int marked = 0;
        for (int y = 6; y < 34; ++y) {
            for (int x = 6; x < 34; ++x)
                marked += square.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        }
        return marked;
    };
    SiteIcons &icons = SiteIcons::shared();
    EXPECT_EQ(marks(drawn("https://www.lanterns.example/page")), 0);
    EXPECT_EQ(marks(drawn("https://nothing.example/page")), 0);

    // The loader asks for an address once at a time: a second ask, made while the square's
    // own is under way, ends after the failure has been taken.
    const QString failed = Brand::faviconAddress("nothing.example").toString();
    ASSERT_TRUE(Thumbs::shared().isLoading(failed));
    EXPECT_TRUE(QCoro::waitFor(Thumbs::shared().image(failed, QString())).isNull());
    EXPECT_EQ(marks(drawn("https://nothing.example/page")), 0);
    EXPECT_EQ(drawn("https://nothing.example/page").pixelColor(20, 20), QColor(Qt::white));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons.icon("lanterns.example").isNull(); }, 20000));
    EXPECT_EQ(drawn("https://www.lanterns.example/page").pixelColor(20, 20), QColor(Qt::darkCyan));
}

// One drawing for every site icon: the white square with corners of 0.28 of its side, and the
// picture inside an inset of 0.2 of the side, scaled to fit, centred, never stretched.
TEST(SiteIcons, ThePictureIsInsetAFifthAndScaledToFitInsideCornersOfTwentyEightHundredths)
{
    QImage wide(64, 16, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SiteIcon::draw(painter, QRectF(0, 0, 100, 100), wide);
    painter.end();
    EXPECT_TRUE(test::saveGrab(canvas, QStringLiteral("site-icon-wide.png")));

    const QColor white(Qt::white);
    const QColor red(Qt::red);
    const struct {
        QPoint at;
        QColor colour;
        const char *why;
    } cases[] = {
        {{50, 50}, red, "the picture's middle"},
        {{22, 50}, red, "fitted to the inset's width: 60 of 64"},
        {{77, 50}, red, "fitted to the inset's width, right"},
        {{15, 50}, white, "inset by a fifth, not a tenth"},
        {{85, 50}, white, "inset by a fifth on the right"},
        {{50, 30}, white, "not stretched to the inset's height"},
        {{50, 70}, white, "not stretched below"},
        {{50, 44}, red, "15 high, centred"},
        {{50, 56}, red, "15 high, centred, below"},
        {{10, 10}, white, "inside the rounded corner"},
        {{50, 1}, white, "the square to its edge"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canvas.pixelColor(c.at), c.colour) << c.why << " at " << c.at.x() << "," << c.at.y();
    // Outside a corner of 0.28 of the side, inside one of 0.22.
    for (const QPoint corner : {QPoint(7, 7), QPoint(92, 7), QPoint(7, 92), QPoint(92, 92)})
        EXPECT_EQ(canvas.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
}

// The results' tiles and the engines' list draw a site's icon alike: the painted square and the
// widget show the same pixels for the same non-square picture.
TEST(SiteIcons, TheTilesSquareAndTheSiteIconWidgetDrawTheSame)
{
    FixtureWeb::shared().handle("www.google.com", "/s2/favicons", [](const FixtureWeb::Request &) {
        QImage tall(20, 48, QImage::Format_ARGB32);
        tall.fill(QColor(30, 90, 200));
        return FixtureWeb::Answer{200, test::encoded(tall, "png"), "image/png", {}};
    });
    SiteIcons &icons = SiteIcons::shared();
    std::unique_ptr<QWidget> widget(Brand::siteIcon(QStringLiteral("https://www.tall-icon.example/page"), 40));
    auto *icon = qobject_cast<SiteIcon *>(widget.get());
    ASSERT_NE(icon, nullptr);
    QSignalSpy shown(icon, &SiteIcon::arrived);
    static_cast<void>(icons.icon(QStringLiteral("tall-icon.example")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons.icon(QStringLiteral("tall-icon.example")).isNull(); }, 20000));
    ASSERT_TRUE(shown.count() > 0 || shown.wait(20000));

    QImage painted(40, 40, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    QPainter painter(&painted);
    icons.paint(painter, QRectF(0, 0, 40, 40), QStringLiteral("https://m.tall-icon.example/"));
    painter.end();
    const QImage grabbed = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(grabbed.size(), painted.size());
    int differing = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QColor a = painted.pixelColor(x, y);
            const QColor b = grabbed.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 || std::abs(a.blue() - b.blue()) > 8
                || std::abs(a.alpha() - b.alpha()) > 8)
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    // Fitted to the inset's height, not stretched across it.
    EXPECT_EQ(painted.pixelColor(20, 20), QColor(30, 90, 200));
    EXPECT_EQ(painted.pixelColor(12, 20), QColor(Qt::white));
}
