#include "views/look/Brand.h"
#include "views/look/SiteIcon.h"
#include "fetch/Thumbs.h"

#include "support/FixtureWeb.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray png(const QColor &colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor centre(QWidget *widget)
{
    const QImage grab = widget->grab().toImage();
    return grab.pixelColor(grab.width() / 2, grab.height() / 2);
}

// Inside the square's rounded corners every pixel is the white ground: nothing is drawn on it.
int markedPixels(const QImage &square)
{
    const double side = square.width();
    const QRectF inner(side * 0.1, side * 0.1, side * 0.8, side * 0.8);
    int marked = 0;
    for (int y = 0; y < square.height(); ++y) {
        for (int x = 0; x < square.width(); ++x) {
            if (inner.contains(QPointF(x + 0.5, y + 0.5)) && square.pixelColor(x, y) != QColor(Qt::white))
                ++marked;
        }
    }
    return marked;
}

} // namespace

TEST(SiteIcon, TheHostLosesOneLeadingSignInOrMobileLabel)
{
    const struct {
        const char *text;
        const char *host;
    } cases[] = {
        {"https://www.pexels.com/photo/red-fox-123/", "pexels.com"},
        {"pexels.com", "pexels.com"},
        {"www.pexels.com", "pexels.com"},
        {"https://login.example.org/start", "example.org"},
        {"https://accounts.google.com", "google.com"},
        {"https://identity.site.example", "site.example"},
        {"https://passport.yandex.ru", "yandex.ru"},
        {"https://m.youtube.com/watch?v=1", "youtube.com"},
        {"https://m.www.example.com", "www.example.com"},
        {"https://shop.example.com", "shop.example.com"},
        {"https://wwwx.example.com", "wwwx.example.com"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(Brand::siteHost(each.text), each.host) << each.text;
}

TEST(SiteIcon, AFullAddressAndItsBareHostAskForTheSameDomain)
{
    const QUrl page = Brand::faviconAddress(Brand::siteHost("https://www.pexels.com/photo/red-fox-123/"));
    const QUrl bare = Brand::faviconAddress(Brand::siteHost("pexels.com"));
    EXPECT_EQ(page, bare);
    EXPECT_EQ(page.path(), "/s2/favicons");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("sz"), "64");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("domain"), "pexels.com");
}

TEST(SiteIcon, IsAWhiteRoundedSquareThatGetsThePictureOnceItArrivesAndNothingElse)
{
    // Icons are kept for the whole run, one a host: these hosts are this test's alone, so
    // neither icon is there before the test asks for it.
    test::FixtureWeb::shared().handle("www.google.com", "/s2/favicons", [](const test::FixtureWeb::Request &request) {
        if (request.query().queryItemValue("domain") == "beacons.example")
            return test::FixtureWeb::Answer{200, png(QColor(200, 30, 30)), "image/png", {}};
        return test::FixtureWeb::Answer{404, {}, "text/plain", {}};
    });
    std::unique_ptr<QWidget> found(Brand::siteIcon("https://www.beacons.example/page", 40));
    std::unique_ptr<QWidget> missing(Brand::siteIcon("unlit.example", 40));
    EXPECT_EQ(found->size(), QSize(40, 40));
    auto *icon = qobject_cast<SiteIcon *>(found.get());
    auto *failing = qobject_cast<SiteIcon *>(missing.get());
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(icon->host(), "beacons.example");
    QSignalSpy arrived(icon, &SiteIcon::arrived);

    // Before its picture has come, a square is empty.
    EXPECT_EQ(markedPixels(found->grab().toImage()), 0);
    EXPECT_EQ(markedPixels(missing->grab().toImage()), 0);

    // A failed icon stays a white rounded square with nothing in it. The loader asks for an
    // address once at a time: a second ask, made while the icon's own is under way, ends
    // after the icon has taken the failure.
    const QString failed = Brand::faviconAddress("unlit.example").toString();
    ASSERT_TRUE(Thumbs::shared().isLoading(failed));
    EXPECT_TRUE(QCoro::waitFor(Thumbs::shared().image(failed, QString())).isNull());
    EXPECT_TRUE(failing->picture().isNull());
    const QImage empty = missing->grab().toImage();
    EXPECT_EQ(markedPixels(empty), 0);
    EXPECT_EQ(empty.pixelColor(empty.rect().center()), QColor(Qt::white));
    EXPECT_EQ(empty.pixelColor(0, 0).alpha(), 0);

    ASSERT_TRUE(arrived.count() > 0 || arrived.wait(20000));
    EXPECT_EQ(centre(found.get()), QColor(200, 30, 30));
    // The corners stay clear of the white square.
    EXPECT_EQ(found->grab().toImage().pixelColor(0, 0).alpha(), 0);
}
