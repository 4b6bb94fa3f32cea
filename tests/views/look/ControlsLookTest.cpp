// Check boxes, radio buttons and slider knobs stand out from the window's ground in both looks.
#include "support/Grabs.h"
#include "support/Looks.h"
#include "views/look/Brand.h"

#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class Slider final : public QSlider
{
public:
    using QSlider::QSlider;
    [[nodiscard]] QRect handle() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
};

} // namespace

// Non-text marks need a contrast of 3 to 1 with what lies around them to be seen.
TEST(ControlsLook, BoxesRingsAndKnobsStandOutFromTheGroundInBothLooks)
{
    constexpr double kSeen = 3.0;
    for (const Brand::Scheme scheme : {Brand::Scheme::dark, Brand::Scheme::light}) {
        const test::SchemeFor chosen(scheme);
        const char *look = scheme == Brand::Scheme::dark ? "dark" : "light";
        SCOPED_TRACE(look);
        QWidget window;
        Brand::dress(&window);
        auto *layout = new QVBoxLayout(&window);
        // Without words each button is its mark alone.
        auto *box = new QCheckBox(&window);
        auto *ticked = new QCheckBox(&window);
        ticked->setChecked(true);
        auto *ring = new QRadioButton(&window);
        auto *chosenRing = new QRadioButton(&window);
        chosenRing->setChecked(true);
        auto *slider = new Slider(Qt::Horizontal, &window);
        slider->setRange(0, 100);
        slider->setValue(50);
        slider->setFixedWidth(200);
        for (QWidget *each : std::initializer_list<QWidget *>{box, ticked, ring, chosenRing, slider})
            layout->addWidget(each);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        ASSERT_EQ(shot.devicePixelRatio(), 1.0);
        EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("controls-%1.png").arg(QString::fromLatin1(look))));

        const QColor ground = Brand::Look::ink();
        EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), ground);
        const struct {
            const char *what;
            QRect area;
        } marks[] = {
            {"check box", box->geometry()},
            {"ticked check box", ticked->geometry()},
            {"radio button", ring->geometry()},
            {"chosen radio button", chosenRing->geometry()},
            {"slider knob", slider->handle().translated(slider->pos())},
        };
        for (const auto &mark : marks) {
            ASSERT_FALSE(mark.area.isEmpty()) << mark.what;
            EXPECT_GE(test::strongest(shot, mark.area, ground), kSeen) << mark.what;
        }
        // The knob lies on the filled part of its groove, the accent: it stands out from that too.
        EXPECT_GE(test::strongest(shot, slider->handle().translated(slider->pos()), Brand::red()), kSeen);
    }
}
