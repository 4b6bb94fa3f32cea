#include "views/look/SiteIcons.h"

#include "fetch/Thumbs.h"
#include "views/look/SignInTiles.h"
#include "local/GeneratedPictures.h"
#include "support/FixtureWeb.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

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
    const QString failed = SiteTile::iconAddress("nothing.example").toString();
    ASSERT_TRUE(Thumbs::shared().isLoading(failed));
    EXPECT_TRUE(QCoro::waitFor(Thumbs::shared().image(failed, QString())).isNull());
    EXPECT_EQ(marks(drawn("https://nothing.example/page")), 0);
    EXPECT_EQ(drawn("https://nothing.example/page").pixelColor(20, 20), QColor(Qt::white));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !icons.icon("lanterns.example").isNull(); }, 20000));
    EXPECT_EQ(drawn("https://www.lanterns.example/page").pixelColor(20, 20), QColor(Qt::darkCyan));
}
