/*
 * Lays out the filter chips in a scrolling strip beside a fixed end part, and ties both to the
 * search model. Control runs in a circle: a menu entry or the slider writes a key or scale to the
 * model, the model signals the change, and follow() or followScale() redraws the row from what the
 * model then says. The menus are built once, before the first redraw, because that redraw already
 * reads the sensitive menu's entries. The three slots are left empty here for other views to fill.
 */
#include "views/bars/FilterRow.h"

#include "model/SearchModel.h"
#include "runtime/DurationFilter.h"
#include "runtime/FormatFilter.h"
#include "runtime/Keys.h"
#include "runtime/SizeFilter.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/SidewaysWheel.h"
#include "views/look/Slot.h"
#include "views/look/Spinner.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>

namespace {
constexpr int kScaleSpacing = 5;
// QSlider counts in whole numbers, so the scale is multiplied on the way in and divided on the way
// out: 0.6 to 2.5 becomes 600 to 2500, in steps of 0.001.
constexpr int kSteps = 1000; // slider units per unit of scale
const QString kHide = QStringLiteral("hide");
const QString kBlur = QStringLiteral("blur");

QLabel *photoSymbol(int pixels, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Brand::symbol(QStringLiteral("photo"), Brand::Look::secondary(), pixels, parent->devicePixelRatioF()));
    label->setFixedSize(pixels, pixels);
    return label;
}
} // namespace

// Members are set up in the order the class declares them, so m_content, m_end and m_scale must
// stay declared ahead of the widgets that take them as parent. m_content itself starts without a
// parent; the scroll area takes it over when the strip is set up.
FilterRow::FilterRow(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_strip(new QScrollArea(this))
    , m_content(new QWidget)
    , m_end(new QWidget(this))
    , m_length(new Chip(m_content))
    , m_size(new Chip(m_content))
    , m_format(new Chip(m_content))
    , m_kind(new Chip(m_content))
    , m_foundBySlot(new Slot(Qt::Horizontal, m_content))
    , m_needsYouSlot(new Slot(Qt::Horizontal, m_content))
    , m_reels(new Chip(m_end))
    , m_duplicatesSlot(new Slot(Qt::Horizontal, m_end))
    , m_sensitive(new Chip(m_end))
    , m_scale(new QWidget(m_end))
    , m_slider(new QSlider(Qt::Horizontal, m_scale))
    , m_spinner(new Spinner(14, m_end))
{
    m_format->setToolTip(QStringLiteral("Only logos drawn to print at any size: SVG, PDF"));
    m_kind->setToolTip(QStringLiteral("Show pictures, videos or both"));

    m_reels->setText(QStringLiteral("Reels"));
    m_reels->setSymbol(QStringLiteral("play-fill"));
    m_reels->setFilled(true);
    // The one chip here that gets no menu: a click has to act at once.
    m_reels->setPopupMode(QToolButton::DelayedPopup);
    m_reels->setToolTip(
        QStringLiteral("One at a time, filling the window: scroll (or ↓) to the next; videos play by themselves (%1)")
            .arg(Keys::text(Keys::reels)));
    connect(m_reels, &QToolButton::clicked, this, [this] { m_model.openReels(nullptr); });

    m_sensitive->setSymbol(QStringLiteral("eye-slash"));
    m_sensitive->setToolTip(
        QStringLiteral("Sensitive pictures and videos are never shown: left out, or blurred in their place"));

    m_scale->setToolTip(QStringLiteral("Thumbnail size"));
    // The range is set before valueChanged is connected. A new slider stands at 0, so this call
    // moves it to 600; were the connection already made, that move would overwrite the model's
    // scale with 0.6.
    m_slider->setRange(qRound(kMinScale * kSteps), qRound(kMaxScale * kSteps));
    m_slider->setFixedWidth(kSliderWidth);
    m_slider->setFocusPolicy(Qt::NoFocus);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { m_model.setTileScale(double(value) / kSteps); });
    auto *scaleRow = new QHBoxLayout(m_scale);
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->setSpacing(kScaleSpacing);
    scaleRow->addWidget(photoSymbol(9, m_scale), 0, Qt::AlignVCenter);
    scaleRow->addWidget(m_slider, 0, Qt::AlignVCenter);
    scaleRow->addWidget(photoSymbol(15, m_scale), 0, Qt::AlignVCenter);

    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(kSpacing);
    for (QWidget *each : {static_cast<QWidget *>(m_length), static_cast<QWidget *>(m_size),
                          static_cast<QWidget *>(m_format), static_cast<QWidget *>(m_kind),
                          static_cast<QWidget *>(m_foundBySlot), static_cast<QWidget *>(m_needsYouSlot)})
        row->addWidget(each, 0, Qt::AlignVCenter);
    // The chips keep their own widths from the left of a strip that takes whatever the end
    // leaves; while they fit, this space fills the rest, and it is the first to go.
    row->addStretch(1);
    SidewaysWheel::strip(m_strip, m_content);
    // setWidget() has the content fill its background; the row lies on the window's ground.
    m_content->setAutoFillBackground(false);
    m_strip->viewport()->setAutoFillBackground(false);

    // The end stands beside the strip rather than in it: in a strip that doesn't fit it would
    // lie past the right edge, the slider cut to a stub, with nothing to say the row scrolls.
    auto *end = new QHBoxLayout(m_end);
    end->setContentsMargins(0, 1, 0, 1);
    end->setSpacing(kSpacing);
    for (QWidget *each : {static_cast<QWidget *>(m_reels), static_cast<QWidget *>(m_duplicatesSlot),
                          static_cast<QWidget *>(m_sensitive), m_scale, static_cast<QWidget *>(m_spinner)})
        end->addWidget(each, 0, Qt::AlignVCenter);
    // The end part keeps exactly the width its contents ask for, so a narrow window takes room
    // from the strip alone.
    m_end->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Both parts get the height of the taller one. This also sets the strip's minimum height,
    // which sizeHint() returns as the height of the row.
    m_strip->setFixedHeight(std::max(m_content->sizeHint().height(), m_end->sizeHint().height()));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(kSpacing);
    // The strip takes the room the end leaves, so the end stands at the right edge.
    outer->addWidget(m_strip, 1, Qt::AlignVCenter);
    outer->addWidget(m_end, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Has to come before follow(), which walks the actions of the sensitive chip's menu.
    buildMenus();

    for (auto signal : {&SearchModel::sectionsChanged, &SearchModel::durationChanged, &SearchModel::sizeFilterChanged,
                        &SearchModel::formatChanged, &SearchModel::kindChanged, &SearchModel::sensitiveModeChanged,
                        &SearchModel::shownChanged, &SearchModel::busyChanged, &SearchModel::startedChanged,
                        &SearchModel::unknownSizeChanged, &SearchModel::moreChanged})
        connect(&m_model, signal, this, &FilterRow::follow);
    connect(&m_model, &SearchModel::tileScaleChanged, this, &FilterRow::followScale);
    follow();
    followScale();
}

// Names both the menu's entries and the chip, so the two read alike. A key other than "pictures"
// or "videos", the empty one included, stands for both.
QString FilterRow::kindLabel(const QString &kind)
{
    if (kind == u"pictures")
        return QStringLiteral("Pictures");
    if (kind == u"videos")
        return QStringLiteral("Videos");
    return QStringLiteral("Pictures and Videos");
}

// An empty key means no size filter, and its words come from here rather than from SizeFilter.
QString FilterRow::sizeLabel(const QString &size)
{
    return size.isEmpty() ? QStringLiteral("Any size") : SizeFilter::label(size);
}

// The flag decides between shown and hidden, the count between singular and plural: 1 with more
// set gives "1 result of unknown size is shown: …", and 3 without it gives "3 results of unknown
// size are hidden". A count of zero or less gives empty text, which leaves the chip without a
// tooltip.
QString FilterRow::sizeHelp(qint64 unknown, bool more)
{
    // A size filter can't judge a result whose size isn't known yet: the screen says which
    // way those went, so a result without a size under "Large" is no riddle.
    if (unknown <= 0)
        return {};
    const QString results = unknown == 1 ? QStringLiteral("1 result of unknown size")
                                         : QStringLiteral("%1 results of unknown size").arg(unknown);
    if (more)
        return results + (unknown == 1 ? QStringLiteral(" is shown") : QStringLiteral(" are shown"))
             + QStringLiteral(": Show Everything keeps the results whose size isn't known");
    return results + (unknown == 1 ? QStringLiteral(" is hidden") : QStringLiteral(" are hidden"));
}

QSize FilterRow::sizeHint() const
{
    // The whole row unscrolled; the strip itself would ask for no more than a fixed width.
    return {m_content->sizeHint().width() + kSpacing + m_end->sizeHint().width(), m_strip->minimumHeight()};
}

// The chip is the menu's parent, so the menu is deleted along with it.
QMenu *FilterRow::menu(Chip *chip)
{
    auto *menu = new QMenu(chip);
    Brand::dressMenu(menu);
    chip->setMenu(menu);
    return menu;
}

// Entries hold the filter's key, not its label, and copy it into their handler, since the choice
// they are made from is only a loop reference. Nothing is ticked here; follow() does that for the
// sensitive menu, while the other chips show the choice in their own text.
void FilterRow::buildMenus()
{
    QMenu *length = menu(m_length);
    for (const FilterChoice &choice : DurationFilter::choices())
        connect(length->addAction(choice.label), &QAction::triggered, this, [this, key = choice.key] {
            m_model.setDuration(key);
        });

    // setSize tells the model the previous key, so it can search again for big pictures.
    QMenu *size = menu(m_size);
    // Shared by the size menu and its two submenus, so all three end in the same setSize() call.
    const auto sizeItem = [this](QMenu *into, const FilterChoice &choice) {
        connect(into->addAction(choice.label), &QAction::triggered, this, [this, key = choice.key] { m_model.setSize(key); });
    };
    for (const FilterChoice &choice : SizeFilter::basic())
        sizeItem(size, choice);
    size->addSeparator();
    QMenu *megabytes = size->addMenu(QStringLiteral("Larger than (MB)"));
    Brand::dressMenu(megabytes);
    for (const FilterChoice &choice : SizeFilter::largerMB())
        sizeItem(megabytes, choice);
    QMenu *megapixels = size->addMenu(QStringLiteral("Larger than (MP)"));
    Brand::dressMenu(megapixels);
    for (const FilterChoice &choice : SizeFilter::largerMP())
        sizeItem(megapixels, choice);

    QMenu *format = menu(m_format);
    for (const FilterChoice &choice : FormatFilter::choices())
        connect(format->addAction(choice.label), &QAction::triggered, this, [this, key = choice.key] {
            m_model.setFormat(key);
        });

    QMenu *kind = menu(m_kind);
    for (const QString &key : {QString(), QStringLiteral("pictures"), QStringLiteral("videos")})
        connect(kind->addAction(kindLabel(key)), &QAction::triggered, this, [this, key] { m_model.setKind(key); });

    QMenu *sensitive = menu(m_sensitive);
    // A heading rather than a choice. It isn't checkable, which is how follow() knows to pass over
    // it.
    sensitive->addAction(QStringLiteral("Sensitive"))->setEnabled(false);
    auto *group = new QActionGroup(sensitive);
    group->setExclusive(true);
    for (const auto &[value, title] : {std::pair{kHide, QStringLiteral("Hidden")}, std::pair{kBlur, QStringLiteral("Blurred")}}) {
        QAction *action = sensitive->addAction(title);
        action->setCheckable(true);
        // follow() finds the entry to tick by this value, not by its title.
        action->setData(value);
        group->addAction(action);
        // triggered comes from the user's choice and not from setChecked(), so the ticking in
        // follow() doesn't write the mode back to the model.
        connect(action, &QAction::triggered, this, [this, value] { m_model.setSensitiveMode(value); });
    }
}

// Runs after each of the connected signals and redraws everything but the slider, whichever signal
// it was. The query decides which chips are there: a video search has the length chip, others have
// the size chip, and logos add the format chip to it. A filter chip is lit while its key isn't
// empty.
void FilterRow::follow()
{
    const Query &query = m_model.query();
    m_length->setVisible(query.videos);
    m_size->setVisible(!query.videos);
    m_format->setVisible(!query.videos && query.logos);
    m_kind->setVisible(query.local || query.bookmarks);

    m_length->setText(DurationFilter::label(m_model.duration()));
    m_length->setLit(!m_model.duration().isEmpty());
    m_size->setText(sizeLabel(m_model.size()));
    m_size->setLit(!m_model.size().isEmpty());
    m_size->setToolTip(sizeHelp(m_model.unknownSize(), m_model.more()));
    m_format->setText(QStringLiteral("Format: ") + FormatFilter::label(m_model.format()));
    m_format->setLit(!m_model.format().isEmpty());
    m_kind->setText(kindLabel(m_model.kind()));
    m_kind->setLit(!m_model.kind().isEmpty());

    m_reels->setEnabled(m_model.shown() > 0);

    // Any mode other than "blur" is shown as hidden, on the chip and in the ticked entry alike.
    const bool blurred = m_model.sensitiveMode() == kBlur;
    m_sensitive->setText(blurred ? QStringLiteral("Sensitive: Blurred") : QStringLiteral("Sensitive: Hidden"));
    for (QAction *action : m_sensitive->menu()->actions()) {
        if (action->isCheckable())
            action->setChecked(action->data().toString() == (blurred ? kBlur : kHide));
    }

    m_spinner->setVisible(m_model.busy());
}

void FilterRow::followScale()
{
    // Without the blocker, setting the slider would send the rounded value back to the model: a
    // scale of 1.23456 becomes 1235 here and would return as 1.235, and a scale past the range
    // would be cut to its limit.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(qRound(m_model.tileScale() * kSteps));
}
