// A wheel turn over a strip that scrolls only sideways moves it sideways.
#include "views/look/SidewaysWheel.h"

#include "support/Wheels.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A strip of a dozen buttons, 2000 pixels long, with both scroll bars hidden, watched.
QScrollArea *watchedStrip(QWidget *parent)
{
    auto *strip = new QScrollArea(parent);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFrameShape(QFrame::NoFrame);
    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    for (int i = 0; i < 12; ++i)
        buttons->addWidget(new QPushButton(QStringLiteral("Button %1").arg(i)));
    row->setFixedSize(2000, 40);
    strip->setWidget(row);
    SidewaysWheel::install(strip);
    return strip;
}

} // namespace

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
    QScrollArea *strip = watchedStrip(&window);
    layout->addWidget(strip);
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

// As a strip is destroyed, its viewport's last events (the row inside it going) still reach the
// filter after the strip's own destructor has run: the filter asks the strip nothing then. Only
// the sanitized build sees a call into the half-destroyed strip (scripts/run-sanitized-tests.sh).
TEST(SidewaysWheel, AStripBeingDestroyedIsAskedNothing)
{
    std::unique_ptr<QScrollArea> shown(watchedStrip(nullptr));
    shown->resize(300, 40);
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
    const QPointer<QWidget> viewport = shown->viewport();
    const QPointer<QWidget> row = shown->widget();

    shown.reset();
    EXPECT_TRUE(viewport.isNull());
    EXPECT_TRUE(row.isNull());
}
