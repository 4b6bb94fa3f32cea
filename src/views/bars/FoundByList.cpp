/*
 * Shows one row per engine, with its name, state, count and a box to tick, and keeps the rows in
 * step with the model and the sign-in store. Every change ends in follow(), which rebuilds the
 * rows only if the engines differ, refreshes their contents and then fits the scrolling part to
 * the room it has. The boxes and the All and None buttons change nothing here directly: they hand
 * the model a new set of switched-off keys and are redrawn from its signals. When the fitted
 * height changes, heightChanged lets the pop-up holding the list measure it again.
 */
#include "views/bars/FoundByList.h"

#include "model/SearchModel.h"
#include "runtime/SignIn.h"
#include "views/bars/EngineChip.h"
#include "views/look/Brand.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 14;
constexpr int kSpacing = 10;
constexpr int kRowSpacing = 6;
// However little room the pop-up has, about two rows show.
constexpr int kLeastRowsHeight = 90;
// follow() compares a row's line with this text to colour it red, so both places must use the same
// constant.
const QString kNothingFound = QStringLiteral("nothing found");
// The leading dot matters: follow() colours a line green when it starts with it.
const QString kSignedIn = QStringLiteral("● signed in");
const QString kCommonsHost = QStringLiteral("commons.wikimedia.org");

QString colour(const QColor &color)
{
    return QStringLiteral("color: %1;").arg(color.name());
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Brand::Look::line().name()));
    line->setFixedHeight(1);
    return line;
}

QPushButton *plainButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

FoundByList::FoundByList(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_all(plainButton(QStringLiteral("All"), this))
    , m_none(plainButton(QStringLiteral("None"), this))
    , m_add(plainButton(QStringLiteral("Add Your Own Engine…"), this))
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_rowsLayout(new QVBoxLayout(m_column))
{
    // The width never varies, which lets rowsHeight() work out how the lines wrap from kWidth
    // alone.
    setFixedWidth(kWidth);
    setFont(Brand::font(13));
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, Brand::red());
    setPalette(tinted);

    auto *title = new QLabel(QStringLiteral("Found by"), this);
    title->setFont(Brand::font(15, QFont::DemiBold));
    m_none->setToolTip(QStringLiteral("Search only this computer"));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_all, 0, Qt::AlignVCenter);
    header->addWidget(m_none, 0, Qt::AlignVCenter);
    connect(m_all, &QPushButton::clicked, this, &FoundByList::all);
    connect(m_none, &QPushButton::clicked, this, &FoundByList::none);

    m_rowsLayout->setContentsMargins(0, 0, 6, 0);
    m_rowsLayout->setSpacing(kRowSpacing);
    QScrollArea *scroll = m_scroll;
    scroll->setWidget(m_column);
    // The column takes the width of the viewport, so long lines wrap instead of running past the
    // edge, where no horizontal bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Comes after setWidget(), which switches the filled background on.
    m_column->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    m_add->setIcon(QIcon(Brand::symbol(QStringLiteral("plus-circle"), Brand::red(), 16, devicePixelRatioF())));
    m_add->setFlat(true);
    m_add->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 0; %1 }"
                                        "QPushButton:hover { text-decoration: underline; }")
                             .arg(colour(Brand::red())));
    connect(m_add, &QPushButton::clicked, this, &FoundByList::addWanted);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    layout->addLayout(header);
    layout->addWidget(scroll);
    layout->addWidget(divider(this));
    layout->addWidget(m_add, 0, Qt::AlignLeft);

    for (auto signal : {&SearchModel::offChanged, &SearchModel::statesChanged, &SearchModel::countsChanged,
                        &SearchModel::modeChanged, &SearchModel::startedChanged, &SearchModel::sectionsChanged})
        connect(&m_model, signal, this, &FoundByList::follow);
    // Signing in or out isn't among the model's signals, so the shared store is followed as well.
    connect(&SignIn::shared(), &SignIn::changed, this, &FoundByList::follow);
    follow();
}

// Settles what a row says, in order: a switched-off engine is "off" and nothing more; otherwise
// the search state is used, or, before there is one, a description of an engine that has its own
// address. The signed-in mark goes in front of whatever came out, as in "● signed in ·
// searching…", or stands alone when that is empty.
QString FoundByList::stateLine(const EngineInfo &engine, const Facts &facts)
{
    if (facts.off.contains(engine.key))
        return QStringLiteral("off");
    QString line;
    if (const auto state = facts.states.constFind(engine.key); state != facts.states.constEnd()) {
        switch (state->state()) {
        case EngineState::Case::searching:
            line = QStringLiteral("searching…");
            break;
        case EngineState::Case::waiting:
            line = QStringLiteral("waiting");
            break;
        // Finished covers three outcomes: results give "done", a count of 0 gives "nothing found",
        // and an error falls through to the wording shared with the robot check and the pause.
        case EngineState::Case::finished:
            if (!state->error()) {
                line = facts.counts.value(engine.key, 0) != 0 ? QStringLiteral("done") : kNothingFound;
                break;
            }
            [[fallthrough]];
        default: {
            // The chip's note without its " - " lead: "robot check", "paused", "sign in", or
            // the error's own text.
            line = EngineChip::note(*state);
            // Moves in from both ends past spaces and hyphens. For " - robot check", 14 characters
            // long, from stops at 3 and to stays at 14, leaving the 11 characters of "robot
            // check". Hyphens inside the words are kept.
            qsizetype from = 0;
            qsizetype to = line.size();
            const auto trimmed = [](QChar c) { return c.isSpace() || c == u'-'; };
            while (from < to && trimmed(line.at(from)))
                ++from;
            while (to > from && trimmed(line.at(to - 1)))
                --to;
            line = line.mid(from, to - from);
        }
        }
    } else if (!engine.url.isEmpty()) {
        line = engine.words ? QStringLiteral("yours · pictures and videos") : QStringLiteral("yours · videos");
    }
    if (facts.signedIn.contains(engine.key))
        return line.isEmpty() ? kSignedIn : kSignedIn + QStringLiteral(" · ") + line;
    return line;
}

// Gathers the facts afresh on each call, which suits a single question; follow() collects them
// once and passes them to all its rows.
QString FoundByList::stateLine(const EngineInfo &engine) const
{
    return stateLine(engine, facts());
}

// Takes the model's sets as they stand and adds the signed-in keys, asking only about the engines
// listed in SignIn::marks().
FoundByList::Facts FoundByList::facts() const
{
    Facts facts{m_model.off(), m_model.states(), m_model.counts(), {}};
    const SignIn &signIn = SignIn::shared();
    for (auto it = SignIn::marks().cbegin(); it != SignIn::marks().cend(); ++it) {
        if (signIn.isSignedIn(it.key()))
            facts.signedIn.insert(it.key());
    }
    return facts;
}

// An engine with its own address uses that. The rest get a host made from the key and ".com",
// except "commons", whose host doesn't follow that pattern.
QString FoundByList::iconAddress(const EngineInfo &engine)
{
    if (!engine.url.isEmpty())
        return engine.url;
    return QStringLiteral("https://") + (engine.key == u"commons" ? kCommonsHost : engine.key + QStringLiteral(".com"));
}

void FoundByList::build(const QList<EngineInfo> &engines)
{
    // Deleting a row's widget also deletes the labels and box inside it and takes it out of the
    // layout. The pointers left in m_rows are dead from then on, so the list is cleared before new
    // rows are added.
    for (const Row &row : std::as_const(m_rows))
        delete row.widget;
    m_rows.clear();
    for (const EngineInfo &engine : engines) {
        auto *widget = new QWidget(m_column);
        auto *line = new QHBoxLayout(widget);
        line->setContentsMargins(0, 3, 0, 3);
        line->setSpacing(kSpacing);

        Row row;
        row.key = engine.key;
        row.widget = widget;
        row.icon = Brand::siteIcon(iconAddress(engine), kIconSize, widget);
        auto *texts = new QWidget(widget);
        // The name and state give way to the count and the switch, which always show whole
        // beside the scroll bar: a long state line wraps onto more lines, never the switch.
        texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        row.name = new QLabel(texts);
        row.name->setTextFormat(Qt::PlainText);
        row.name->setFont(Brand::font(14, QFont::Medium));
        row.line = new QLabel(texts);
        row.line->setTextFormat(Qt::PlainText);
        row.line->setFont(Brand::font(11));
        // A failure's words are read whole, however narrow the list.
        row.line->setWordWrap(true);
        column->addWidget(row.name);
        column->addWidget(row.line);
        row.count = new QLabel(widget);
        row.count->setFont(Brand::font(11, QFont::DemiBold));
        row.count->setStyleSheet(QStringLiteral("QLabel { %1 background: %2; border-radius: 8px; padding: 2px 7px; }")
                                     .arg(colour(Brand::Look::secondary()), Brand::raised().name()));
        row.on = new QCheckBox(widget);
        row.on->setFocusPolicy(Qt::NoFocus);
        // The box has no text of its own, so a screen reader needs the engine's name from here.
        row.on->setAccessibleName(engine.name);
        // Starts from the model's present set and changes one key, since setOff() takes the whole
        // set; keys switched off elsewhere stay off. The key is copied because the engine is a
        // reference that doesn't outlive the build.
        connect(row.on, &QCheckBox::toggled, this, [this, key = engine.key](bool on) {
            QSet<QString> off = m_model.off();
            if (on)
                off.remove(key);
            else
                off.insert(key);
            m_model.setOff(off);
        });

        line->addWidget(row.icon, 0, Qt::AlignVCenter);
        line->addWidget(texts, 1, Qt::AlignVCenter);
        line->addSpacing(kSpacing);
        line->addWidget(row.count, 0, Qt::AlignVCenter);
        line->addWidget(row.on, 0, Qt::AlignVCenter);
        m_rowsLayout->addWidget(widget);
        // Left to the layout, a row made while the list is on screen shows a turn of the loop
        // later and counts for nothing in the rows' height until then: shown now, it counts.
        widget->show();
        m_rows << row;
    }
}

// Works in three stages: match the rows to the engines, fill them, then measure. Measuring comes
// last because the new texts decide how many lines each row wraps onto.
void FoundByList::follow()
{
    const QList<EngineInfo> engines = m_model.engineList();
    // Keys are compared in order, so a moved engine also causes a rebuild; a changed name doesn't,
    // as names are set again below. Unequal sizes end the loop before it starts, which keeps the
    // index within m_rows. While the keys match, the rows survive, and so does the box whose tick
    // may have led here.
    bool same = engines.size() == m_rows.size();
    for (qsizetype i = 0; same && i < engines.size(); ++i)
        same = engines[i].key == m_rows[i].key;
    if (!same)
        build(engines);

    // One set of facts serves all the rows, so they agree with each other. After the check above,
    // row i belongs to engine i.
    const Facts now = facts();
    for (qsizetype i = 0; i < engines.size(); ++i) {
        const EngineInfo &engine = engines[i];
        Row &row = m_rows[i];
        row.name->setText(engine.name);
        const QString line = stateLine(engine, now);
        row.line->setText(line);
        row.line->setVisible(!line.isEmpty());
        row.line->setToolTip(line);
        const QColor ink = line == kNothingFound          ? Brand::red()
                           : line.startsWith(u'●')        ? Brand::Look::green()
                                                          : Brand::Look::secondary();
        row.line->setStyleSheet(colour(ink));
        // The count appears once the engine has a state, so a started engine without results shows
        // 0 and one that hasn't started shows no count.
        const bool started = now.states.contains(engine.key);
        row.count->setVisible(started);
        row.count->setText(QString::number(now.counts.value(engine.key, 0)));
        // Ticking from code would otherwise emit toggled, which calls setOff() and could lead
        // straight back here.
        const QSignalBlocker quiet(row.on);
        row.on->setChecked(!now.off.contains(engine.key));
        // A line shown, hidden or wrapped anew reaches the rows' layout through posted events,
        // and not at all while the list has never been on screen: told at once, the rows are
        // measured below at the height they will be drawn at.
        row.line->parentWidget()->updateGeometry();
        row.widget->updateGeometry();
    }
    // Measured in the look the list is drawn in: before its pop-up holds it, it has none.
    ensurePolished();
    // Taken while the scroll area still has its former height, to compare with the hint after the
    // new one is set.
    const int before = sizeHint().height();
    // With room for 500 and 130 taken by the other parts, the rows may use 370. With room for 150
    // only 20 would be left, so the least height of 90 applies. Without a given room the limit is
    // kMaxRowsHeight.
    const int room = m_room ? std::max(*m_room - chromeHeight(), kLeastRowsHeight) : kMaxRowsHeight;
    // Few rows make a short list; the limit counts only when the rows need more, and then they
    // scroll.
    m_scroll->setFixedHeight(std::min(rowsHeight(), room));
    adjustSize();
    // Sent only for a real change, as each one makes the pop-up measure its contents again.
    if (sizeHint().height() != before)
        emit heightChanged();
}

// An empty value drops the limit set by the screen and goes back to the standard one. The fit is
// redone at once, so a pop-up calling this just before it opens gets the right height.
void FoundByList::setRoom(std::optional<int> height)
{
    m_room = height;
    follow();
}

int FoundByList::rowsHeight() const
{
    // The state lines wrap: the rows are as tall as their words need at the width they get,
    // beside the scroll bar.
    QLayout *rows = m_column->layout();
    // The scroll bar's width is taken off even when no bar shows, so its appearing can't make the
    // lines wrap further than was measured. The rows' own right margin isn't subtracted, as the
    // layout allows for it.
    const int width = kWidth - 2 * kPadding - m_scroll->verticalScrollBar()->sizeHint().width();
    return rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : rows->totalSizeHint().height();
}

int FoundByList::chromeHeight() const
{
    // Everything but the rows: the heading, the divider, the button, the gaps and the margins.
    auto *column = static_cast<QVBoxLayout *>(layout());
    const QMargins margins = column->contentsMargins();
    // Four items have three gaps between them: margins of 14 above and below plus three gaps of 10
    // make 58, before the heights of the items themselves.
    int height = margins.top() + margins.bottom() + column->spacing() * (column->count() - 1);
    // The heading is a layout, not a widget, so its widget() is null; it differs from m_scroll and
    // is counted like the others.
    for (int i = 0; i < column->count(); ++i) {
        if (column->itemAt(i)->widget() != m_scroll)
            height += column->itemAt(i)->sizeHint().height();
    }
    return height;
}

// Removes only the keys of listed engines, so a key in the set that belongs to no listed engine
// stays there.
void FoundByList::all()
{
    QSet<QString> off = m_model.off();
    for (const EngineInfo &engine : m_model.engineList())
        off.remove(engine.key);
    m_model.setOff(off);
}

// Adds every listed engine to the switched-off set in one call, then moves the search to this
// computer unless it is there already.
void FoundByList::none()
{
    QSet<QString> off = m_model.off();
    for (const EngineInfo &engine : m_model.engineList())
        off.insert(engine.key);
    m_model.setOff(off);
    if (m_model.mode() != u"local")
        m_model.setMode(QStringLiteral("local"));
}
