#include "views/look/SiteIcons.h"

#include "local/GeneratedPictures.h"
#include "support/FixtureWeb.h"

#include <QImage>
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
