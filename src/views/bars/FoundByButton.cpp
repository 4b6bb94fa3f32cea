#include "views/bars/FoundByButton.h"

#include "model/SearchModel.h"
#include "views/bars/FoundByList.h"
#include "views/bars/MineUI.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidgetAction>

namespace {
// The menu's rounded frame and padding, and a gap above the screen's foot.
constexpr int kFrameAndMargin = 24;
} // namespace

FoundByButton::FoundByButton(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_chip(new Chip(this))
    , m_popover(new QMenu(m_chip))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_chip->setToolTip(QStringLiteral("Which engines search: tick or untick any"));
    // A menu that holds the list: it opens under the chip on press, stays open while boxes are
    // ticked, and closes on a press anywhere else, the chip included.
    Brand::dressMenu(m_popover);
    m_popover->setObjectName(QStringLiteral("foundBy"));
    // The list is made the first time the menu opens, and told the room it has below the chip.
    connect(m_popover, &QMenu::aboutToShow, this, [this] { list()->setRoom(room()); });
    m_chip->setMenu(m_popover);

    for (auto signal : {&SearchModel::offChanged, &SearchModel::modeChanged, &SearchModel::startedChanged,
                        &SearchModel::sectionsChanged})
        connect(&m_model, signal, this, &FoundByButton::follow);
    follow();
}

FoundByList *FoundByButton::list() const
{
    if (m_list)
        return m_list;
    m_list = new FoundByList(m_model);
    m_holder = new QWidgetAction(m_popover);
    m_holder->setDefaultWidget(m_list);
    m_popover->addAction(m_holder);
    // The dialog is modal: the list closes first, and the dialog runs once the press is over.
    connect(m_list, &FoundByList::heightChanged, this, &FoundByButton::refit);
    connect(m_list, &FoundByList::addWanted, this, [this] {
        m_popover->close();
        QTimer::singleShot(0, this, [this] { MineUI::add(m_model, window()); });
    });
    return m_list;
}

int FoundByButton::room() const
{
    // From the chip's foot to the foot of the screen it is on, less the menu's frame and a gap.
    const QScreen *screen = m_chip->screen();
    const int bottom = screen ? screen->availableGeometry().bottom() : m_chip->window()->geometry().bottom();
    const int top = m_chip->mapToGlobal(QPoint(0, m_chip->height())).y();
    return bottom - top - kFrameAndMargin;
}

void FoundByButton::refit()
{
    // A menu measures its items once and keeps the measure until an item changes, even across
    // closing and opening: told that the list's item changed, it measures the list again, takes
    // its new size at once when open and on its next opening when closed.
    QActionEvent changed(QEvent::ActionChanged, m_holder);
    QCoreApplication::sendEvent(m_popover, &changed);
}

bool FoundByButton::open() const
{
    return m_popover->isVisible();
}

void FoundByButton::setOpen(bool open)
{
    if (open == this->open())
        return;
    // The chip's own press runs the menu in a loop of its own; this returns at once.
    if (open)
        m_popover->popup(m_chip->mapToGlobal(QPoint(0, m_chip->height())));
    else
        m_popover->close();
}

void FoundByButton::follow()
{
    const QString label = m_model.foundByLabel();
    m_chip->setText(label);
    m_chip->setLit(label != QLatin1String(kAll));
    setVisible(!m_model.query().local);
}
