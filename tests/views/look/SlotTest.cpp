#include "views/look/Slot.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

// A slot left to a filler counts as filled but makes its view only when it first may show,
// once, and shows it then; asked directly, it fills at once without showing.
TEST(Slot, AFillerRunsOnceWhenTheSlotFirstMayShow)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *slot = new Slot(Qt::Vertical, &window);
    layout->addWidget(slot);
    window.show();
    slot->setAllowed(false);
    int runs = 0;
    slot->setFiller([&runs](Slot &place) {
        ++runs;
        place.box()->addWidget(new QLabel(QStringLiteral("made"), &place));
    });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(slot->filled());
    EXPECT_FALSE(slot->isVisible());

    slot->setAllowed(true);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(slot->isVisible());
    ASSERT_NE(slot->findChild<QLabel *>(), nullptr);
    slot->setAllowed(false);
    slot->setAllowed(true);
    slot->fill();
    EXPECT_EQ(runs, 1);

    auto *other = new Slot(Qt::Vertical, &window);
    other->setAllowed(false);
    other->setFiller([](Slot &place) { place.box()->addWidget(new QLabel(&place)); });
    other->fill();
    EXPECT_NE(other->findChild<QLabel *>(), nullptr);
    EXPECT_FALSE(other->isVisible());
}

// A filler set while the slot may show runs at once.
TEST(Slot, AFillerSetWhileAllowedRunsAtOnce)
{
    Slot slot;
    bool ran = false;
    slot.setFiller([&ran](Slot &) { ran = true; });
    EXPECT_TRUE(ran);
}
