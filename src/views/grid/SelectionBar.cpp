/*
 * Builds a row of controls for the picked results and makes it anew when the model reports a
 * change. The constructor sets up what stays, the scrolling strip and "Done", then calls follow(),
 * which clears the row, sorts the picks into files of this machine and web pictures, and adds the
 * buttons that fit them through add(). The operations on picks work on those that were picked when
 * their row was made, held by weak pointers.
 */
#include "views/grid/SelectionBar.h"

#include "fetch/Actions.h"
#include "fetch/FileOps.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Keys.h"
#include "runtime/Sizes.h"
#include "views/look/Brand.h"
#include "views/look/SidewaysWheel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {
constexpr int kPadX = 12;
constexpr int kPadY = 8;
constexpr int kSpacing = 8;
constexpr int kDividerHeight = 18;
constexpr int kFontPixels = 12;
constexpr int kSymbol = 13;
constexpr int kButtonPadX = 6;
} // namespace

SelectionBar::SelectionBar(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_items(new QHBoxLayout(m_row))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
{
    setObjectName(QStringLiteral("selectionBar"));
    // The fixed vertical policy keeps the bar at its size hint's height, which goes by the strip
    // height that follow() sets.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The window's own dark ground, also where the bar is drawn on its own (a grab).
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Brand::Look::ink());
    setPalette(ground);
    // Narrower sides than the window's buttons, as the action bar's: five picked files' row
    // reads whole beside the folders at the window's first size.
    setStyleSheet(QStringLiteral("QPushButton { padding: 3px %1px; }").arg(kButtonPadX));
    m_items->setContentsMargins(0, 1, 0, 1);
    m_items->setSpacing(kSpacing);
    // Whatever doesn't fit is reached with the wheel; "Done" stays in view beside it.
    SidewaysWheel::strip(m_scroll, m_row);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    m_done->setFont(Brand::font(kFontPixels, QFont::Medium));
    m_done->setFocusPolicy(Qt::NoFocus);
    // Escape, the key of "Done", is the key monitors': it ends picking wherever the focus is, in the
    // search field too.
    m_done->setToolTip(QStringLiteral("Stop picking (Esc)"));
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.pickNone(); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_scroll, 1, Qt::AlignVCenter);
    layout->addWidget(m_done, 0, Qt::AlignVCenter);

    // One list can hold these signals only because their pointers have the same type: a signal
    // with other parameters needs a connect of its own.
    for (auto signal : {&SearchModel::pickedChanged, &SearchModel::selectingChanged, &SearchModel::sectionsChanged,
                        &SearchModel::groupedChanged, &SearchModel::startedChanged})
        connect(&m_model, signal, this, &SelectionBar::follow);
    follow();
}

// Adds up the sizes until it meets a pick that isn't a file of this machine, then gives the count
// alone: ten files and one web result read "11 picked". A negative size counts as 0, and a sum of
// 0 leaves the brackets out.
QString SelectionBar::summary(const QList<Hit *> &picked)
{
    if (picked.isEmpty())
        return QStringLiteral("Click results to pick them");
    QString text = QStringLiteral("%1 picked").arg(picked.size());
    qint64 bytes = 0;
    for (const Hit *hit : picked) {
        if (!Actions::isLocal(*hit))
            return text;
        bytes += std::max<qint64>(hit->bytes(), 0);
    }
    if (bytes >= 1)
        text += QStringLiteral(" (") + Sizes::mb(bytes) + u')';
    return text;
}

// Appends one button at the end of the row, so the order of the calls in follow() is the order on
// screen. The row's widget owns the button; the pointer returned is of use only until follow()
// makes the next row.
QPushButton *SelectionBar::add(const QString &text, const QString &help, bool enabled, std::function<void()> action)
{
    auto *button = new QPushButton(text, m_row);
    button->setObjectName(text);
    button->setFont(Brand::font(kFontPixels));
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(help);
    button->setEnabled(enabled);
    // The row is drawn anew by what the action changes: the click ends first.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    m_items->addWidget(button, 0, Qt::AlignVCenter);
    button->show();
    return button;
}

void SelectionBar::follow()
{
    // The row is remade whole; a change announced while it is being remade waits its turn.
    if (m_following)
        return;
    m_following = true;
    // takeAt() hands over the layout item but not its widget, so both have to be disposed of:
    // deleting the item alone would leave the old button among the row's children.
    while (QLayoutItem *item = m_items->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater() keeps the widget alive until control is back in an event loop, as it
            // may be the button whose click led here. Hidden at once, it doesn't show beside the
            // new row meanwhile.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    const QList<Hit *> picked = m_model.pickedHits();
    // A web video falls into neither list: with two files, one web picture and one web video
    // picked, files has 2, pictures 1 and picked 4. Only the actions on all picks, such as links
    // and bookmarks, reach that video. A video on this machine counts as a file.
    QList<Hit *> files;
    QList<Hit *> pictures;
    for (Hit *hit : picked) {
        if (Actions::isLocal(*hit))
            files << hit;
        else if (hit->kind != HitKind::video)
            pictures << hit;
    }
    const Query &query = m_model.query();
    const bool any = !picked.isEmpty();
    SearchModel *model = &m_model;

    auto *head = new QLabel(summary(picked), m_row);
    head->setObjectName(QStringLiteral("summary"));
    head->setFont(Brand::font(kFontPixels + 1, QFont::DemiBold));
    head->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_items->addWidget(head, 0, Qt::AlignVCenter);
    head->show();

    add(QStringLiteral("All"), QStringLiteral("Pick every result (%1)").arg(Keys::text(Keys::selectAll)), true, [model] { model->pickAll(); });
    add(QStringLiteral("None"), {}, any, [model] { model->setPicked({}); });
    if (query.duplicates || m_model.grouped()) {
        add(QStringLiteral("Extra Copies"), QStringLiteral("Every copy but the first (the biggest) in each group"), true,
            [model] { model->pickExtraCopies(nullptr); });
    }
    auto *divider = new QFrame(m_row);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(kDividerHeight);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::line().name()));
    m_items->addWidget(divider, 0, Qt::AlignVCenter);
    divider->show();

    // The operations hold the results they act on; a result gone by the click is left out.
    const auto held = [](const QList<Hit *> &hits) {
        QList<QPointer<Hit>> list;
        for (Hit *hit : hits)
            list << hit;
        return list;
    };
    // Keeps the order of the picks. When every result has gone, the list is empty and the
    // operation is still called with it.
    const auto alive = [](const QList<QPointer<Hit>> &list) {
        QList<Hit *> hits;
        for (const QPointer<Hit> &hit : list) {
            if (hit)
                hits << hit.data();
        }
        return hits;
    };
    const QList<QPointer<Hit>> heldFiles = held(files);
    const QList<QPointer<Hit>> heldPictures = held(pictures);
    const QList<QPointer<Hit>> heldAll = held(picked);
    if (!files.isEmpty()) {
        add(QStringLiteral("Move To…"), QStringLiteral("Move the picked pictures to a folder (Undo puts them back)"), true,
            [=] { FileOps::move(alive(heldFiles), false); });
        add(QStringLiteral("Copy To…"), {}, true, [=] { FileOps::move(alive(heldFiles), true); });
        const QString back = files.size() == 1 ? QStringLiteral("it") : QStringLiteral("them");
        QPushButton *trash = add(QStringLiteral("Move to Trash"),
                                 Keys::text(Keys::trashHere) + QStringLiteral(" or ") + Keys::text(Keys::trash)
                                     + QStringLiteral(". The file manager's Restore (or Undo here) brings %1 back; nothing "
                                                      "is deleted until you empty the Trash.")
                                           .arg(back),
                                 true, [=] { FileOps::trash(alive(heldFiles)); });
        // The icon is drawn for the pixel ratio at this moment: at a ratio of 2 its 13 logical
        // pixels take 26 real ones.
        trash->setIcon(QIcon(Brand::symbol(QStringLiteral("trash"), Brand::Look::text(), kSymbol, devicePixelRatioF())));
        trash->setIconSize(QSize(kSymbol, kSymbol));
        add(QStringLiteral("Show in Folder"), {}, true, [=] { FileOps::reveal(alive(heldFiles)); });
    }
    if (!pictures.isEmpty()) {
        add(QStringLiteral("Save To…"), QStringLiteral("Their full pictures, into a folder you choose"), true,
            [=] { FileOps::save(alive(heldPictures)); });
    }
    if (any && !query.local)
        add(QStringLiteral("Copy Links"), {}, true, [=] { FileOps::copyLinks(alive(heldAll)); });
    if (query.bookmarks) {
        add(QStringLiteral("Remove Bookmarks"), {}, any, [=] { FileOps::unbookmark(alive(heldAll)); });
    } else {
        add(QStringLiteral("Bookmark"), {}, any, [=] { FileOps::bookmark(alive(heldAll)); });
        add(QStringLiteral("Remove from Results"), QStringLiteral("Only from what shows here (files stay where they are)"), any,
            [=] {
                QSet<int> ids;
                for (const Hit *hit : alive(heldAll))
                    ids.insert(hit->id());
                model->forget(ids);
            });
    }
    m_items->addStretch(1);
    // Measured last, with the new widgets in the layout: the strip's height is fixed and wouldn't
    // grow by itself for a taller row.
    m_scroll->setFixedHeight(m_row->sizeHint().height());
    m_following = false;
}

// Reads the layout and not the child widgets, as those of the former row live on until their
// deferred deletion. The divider reads as "|"; the stretch has no widget and is passed over. A row
// with one web video picked has "1 picked" first, then "All" and "None".
QStringList SelectionBar::texts() const
{
    QStringList out;
    for (int i = 0; i < m_items->count(); ++i) {
        const QWidget *widget = m_items->itemAt(i)->widget();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            out << label->text();
        else if (const auto *button = qobject_cast<const QPushButton *>(widget))
            out << button->text();
        else if (widget)
            out << QStringLiteral("|");
    }
    return out;
}

// Compares the whole text, so the "…" of "Move To…" has to be given too. A disabled button is
// found all the same.
QPushButton *SelectionBar::button(const QString &text) const
{
    for (int i = 0; i < m_items->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(m_items->itemAt(i)->widget());
        if (button && button->text() == text)
            return button;
    }
    return nullptr;
}
