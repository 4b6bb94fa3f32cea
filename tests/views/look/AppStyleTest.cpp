#include "views/look/AppStyle.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>

#include <optional>

namespace {
// How many picture plugins this process has loaded, from its own memory map.
std::optional<int> picturePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/"))
            libraries.insert(line.mid(line.lastIndexOf(' ') + 1));
    }
    return int(libraries.size());
}

int coveredPixels(const QImage &picture)
{
    int covered = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            covered += qAlpha(picture.pixel(x, y)) > 0;
    }
    return covered;
}
} // namespace

TEST(AppStyle, AMenuBarMadeUnderItLoadsNoPicturePlugin)
{
    const std::optional<int> before = picturePluginsLoaded();
    if (!before)
        GTEST_SKIP() << "no memory map to read here";
    if (*before > 0)
        GTEST_SKIP() << "an earlier test in this process loaded the picture plugins";
    // As the application sets it; the style the process had comes back after.
    const QString previous = QApplication::style()->name();
    QApplication::setStyle(new AppStyle);
    {
        // The bar's "more" button takes its icon from the style as the bar is made.
        QMenuBar bar;
        bar.addMenu(QStringLiteral("File"));
        bar.addMenu(QStringLiteral("Edit"));
        bar.resize(40, 24);
        static_cast<void>(bar.grab());
        EXPECT_EQ(picturePluginsLoaded(), 0);
    }
    QApplication::setStyle(QStyleFactory::create(previous));
}

TEST(AppStyle, DrawsTheBarsMoreButtonForEachDirection)
{
    AppStyle style;
    const auto picture = [&](QStyle::StandardPixmap which, Qt::LayoutDirection direction, QIcon::Mode mode) {
        QStyleOption option;
        option.direction = direction;
        return style.standardIcon(which, &option).pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage right = picture(QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, QIcon::Normal);
    const QImage left = picture(QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft, QIcon::Normal);
    const QImage down = picture(QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight, QIcon::Normal);
    const QImage disabled = picture(QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, QIcon::Disabled);

    ASSERT_EQ(right.size(), QSize(16, 16));
    EXPECT_GT(coveredPixels(right), 16);
    // The same chevrons turned: mirrored for right-to-left, turned a quarter for a vertical bar.
    EXPECT_EQ(left, right.mirrored(true, false));
    EXPECT_EQ(down, right.transformed(QTransform().rotate(90)));
    EXPECT_NE(down, right);
    // Greyed when the button is off, in the same places.
    EXPECT_EQ(coveredPixels(disabled), coveredPixels(right));
    int fullest = 0;
    int fullestOff = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            fullest = std::max(fullest, qAlpha(right.pixel(x, y)));
            fullestOff = std::max(fullestOff, qAlpha(disabled.pixel(x, y)));
        }
    }
    EXPECT_LT(fullestOff, fullest);
    // Everything else is the desktop style's own.
    EXPECT_FALSE(style.standardIcon(QStyle::SP_DialogOkButton).isNull());
}

TEST(AppStyle, MenusScrollRatherThanSpreadIntoColumns)
{
    AppStyle style;
    EXPECT_EQ(style.styleHint(QStyle::SH_Menu_Scrollable), 1);
}
