/*
 * Wraps a chip and its menu in one fixed-size widget and lets subclasses empty that menu before
 * they fill it again.
 */
#include "views/bars/MenuChip.h"

#include "views/look/Brand.h"
#include "views/look/Chip.h"

#include <QHBoxLayout>
#include <QMenu>

MenuChip::MenuChip(QWidget *parent)
    : QWidget(parent)
    , m_chip(new Chip(this))
    , m_menu(new QMenu(m_chip))
{
    // The chip keeps its natural size, whatever room the row has.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chip);
    Brand::dressMenu(m_menu);
    m_chip->setMenu(m_menu);
}

void MenuChip::clearItems()
{
    for (QAction *old : m_menu->actions()) {
        m_menu->removeAction(old);
        // removeAction() only takes the item off the menu; deleteLater() frees it once control is
        // back in the event loop.
        old->deleteLater();
    }
}
