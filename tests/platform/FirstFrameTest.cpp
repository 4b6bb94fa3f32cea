#include "platform/FirstFrame.h"

#include <QBackingStore>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
constexpr QRgb kGround = 0xff2a6c9e;

// The window's picture as last drawn, read from the platform's own store.
QImage drawnPicture(QWidget &window)
{
    QPaintDevice *device = window.backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return {};
    return static_cast<QImage *>(device)->copy();
}
} // namespace

TEST(FirstFrame, APreparedWindowIsDrawnWholeOverThePreparedPages)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kGround));
    window.setPalette(palette);
    window.resize(643, 401);
    window.winId();
    {
        const FirstFrame frame(window.backingStore(), window.size());
        // Sized for the window before it is shown, as its first drawing wants it.
        EXPECT_EQ(window.backingStore()->size(), window.size());
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawnPicture(window).pixel(642, 400) == kGround; }, 5000));
    const QImage drawn = drawnPicture(window);
    ASSERT_EQ(drawn.size(), window.size() * window.devicePixelRatio());
    // Every page written before the drawing was drawn over: nothing of it is left anywhere.
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            ASSERT_EQ(drawn.pixel(x, y), kGround) << x << "," << y;
    }
}

TEST(FirstFrame, NoStoreOrNoSizeDoesNothing)
{
    { const FirstFrame frame(nullptr, QSize(100, 100)); }
    QWidget window;
    window.winId();
    { const FirstFrame frame(window.backingStore(), QSize()); }
    SUCCEED();
}
