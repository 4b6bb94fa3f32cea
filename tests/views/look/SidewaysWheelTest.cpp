// A wheel turn over a strip that scrolls only sideways moves it sideways.
#include "views/look/SidewaysWheel.h"

#include "support/Wheels.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

TEST(SidewaysWheel, AnyTurnOverTheStripScrollsItSideways)
{
    const struct {
        const char *name;
        QPoint angle;
        int from;
        int to;
    } cases[] = {
        {"a notch down moves on", {0, -120}, 0, 60},
        {"a notch up moves back", {0, 120}, 200, 140},
        {"a sideways turn moves the same way", {-120, 0}, 0, 60},
        {"the larger of the two turns decides", {20, -120}, 100, 160},
        {"a small turn moves a little", {0, -30}, 100, 115},
        {"no further than the end", {0, -120}, 1670, 1700},
        {"no further back than the start", {0, 120}, 30, 0},
    };
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *strip = new QScrollArea(&window);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFrameShape(QFrame::NoFrame);
    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    for (int i = 0; i < 12; ++i)
        buttons->addWidget(new QPushButton(QStringLiteral("Button %1").arg(i)));
    row->setFixedSize(2000, 40);
    strip->setWidget(row);
    layout->addWidget(strip);
    SidewaysWheel::install(strip);
    window.resize(300, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar *sideways = strip->horizontalScrollBar();
    ASSERT_EQ(sideways->maximum(), 1700);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sideways->setValue(c.from);
        test::turnWheel(strip->viewport(), QPoint(150, 20), c.angle);
        EXPECT_EQ(sideways->value(), c.to);
        EXPECT_EQ(strip->verticalScrollBar()->value(), 0);
    }
}
