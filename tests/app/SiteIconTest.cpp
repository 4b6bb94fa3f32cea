#include "views/look/Brand.h"
#include "views/look/SiteIcon.h"

#include "support/FixtureWeb.h"

#include <QBuffer>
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

TEST(SiteIcon, IsAWhiteRoundedSquareThatGetsThePictureOnceItArrives)
{
    test::FixtureWeb::shared().handle("www.google.com", "/s2/favicons", [](const test::FixtureWeb::Request &request) {
        if (request.query().queryItemValue("domain") == "lanterns.example")
            return test::FixtureWeb::Answer{200, png(QColor(200, 30, 30)), "image/png", {}};
        return test::FixtureWeb::Answer{404, {}, "text/plain", {}};
    });
    std::unique_ptr<QWidget> found(Brand::siteIcon("https://www.lanterns.example/page", 40));
    std::unique_ptr<QWidget> missing(Brand::siteIcon("nothing.example", 40));
    EXPECT_EQ(found->size(), QSize(40, 40));

    auto *icon = qobject_cast<SiteIcon *>(found.get());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->host(), "lanterns.example");
    QSignalSpy arrived(icon, &SiteIcon::arrived);
    ASSERT_TRUE(arrived.wait(20000));
    EXPECT_EQ(centre(found.get()), QColor(200, 30, 30));
    // The corners stay clear of the white square.
    EXPECT_EQ(found->grab().toImage().pixelColor(0, 0).alpha(), 0);

    // Without a picture the square shows the site's letter, as the tiles do.
    const QImage letter = missing->grab().toImage();
    int inked = 0;
    for (int y = 0; y < letter.height(); ++y) {
        for (int x = 0; x < letter.width(); ++x) {
            const QColor pixel = letter.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.lightness() < 110)
                ++inked;
        }
    }
    EXPECT_GT(inked, 40);
    EXPECT_EQ(letter.pixelColor(3, letter.height() / 2), QColor(Qt::white));
}
