#include "views/grid/ActionBar.h"

#include "fetch/Actions.h"
#include "fetch/FileActions.h"
#include "model/SearchModel.h"
#include "platform/DesktopAppsWatch.h"
#include "runtime/Hit.h"
#include "saved/Bookmarks.h"
#include "views/look/ActionsUI.h"
#include "views/look/Brand.h"
#include "views/look/ElidedButton.h"
#include "views/look/ElidedLabel.h"
#include "views/look/PlainText.h"
#include "views/look/QuickLookGallery.h"
#include "views/look/SidewaysWheel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr int kFontPixels = 12;
constexpr int kCaptionPixels = 11;
constexpr int kStar = 15;
constexpr int kButtonPadX = 6;
} // namespace

const QString ActionBar::kBookmarkHelp = QStringLiteral("Bookmark it (Ctrl+D)");
const QString ActionBar::kRemoveBookmarkHelp = QStringLiteral("Remove the bookmark (Ctrl+D)");

ActionBar::ActionBar(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_strip(new QScrollArea(this))
    , m_row(new QWidget)
    , m_set(new QHBoxLayout)
    , m_star(new QToolButton(m_row))
    , m_info(new ElidedLabel(QString(), m_row))
{
    setObjectName(QStringLiteral("actionBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The window's own dark ground, also where the bar is drawn on its own (a grab).
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Brand::Look::ink());
    setPalette(ground);
    // Narrower sides than the window's buttons: the local set's ten controls read whole beside
    // the folders at the window's first size.
    setStyleSheet(QStringLiteral("QPushButton { padding: 3px %1px; }"
                                 "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }")
                      .arg(kButtonPadX));

    m_star->setAutoRaise(true);
    m_star->setFocusPolicy(Qt::NoFocus);
    m_star->setIconSize(QSize(kStar, kStar));
    connect(m_star, &QToolButton::clicked, this, [this] {
        if (m_hit)
            Bookmarks::shared().toggle(*m_hit);
    });

    m_info->setFont(Brand::font(kCaptionPixels));
    m_info->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(false);
    m_info->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_info->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_set->setContentsMargins(0, 0, 0, 0);
    m_set->setSpacing(kSpacing);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(m_star, 0, Qt::AlignVCenter);
    row->addLayout(m_set);
    // The info text takes what the buttons leave; it lies at the right edge.
    row->addWidget(m_info, 1, Qt::AlignVCenter);

    // Past the buttons' least words the row is reached with the wheel, as the picking bar's.
    SidewaysWheel::strip(m_strip, m_row);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    outer->addWidget(m_strip);

    for (auto signal : {&SearchModel::selectedChanged, &SearchModel::sectionsChanged})
        connect(&m_model, signal, this, &ActionBar::follow);
    connect(&Bookmarks::shared(), &Bookmarks::changed, this, &ActionBar::followStar);
    // The desktop's applications are asked again when one is installed or removed while the
    // bar shows a file of this machine.
    connect(&DesktopAppsWatch::shared(), &DesktopAppsWatch::changed, this, &ActionBar::fillOpenWith);
    follow();
}

QString ActionBar::infoText(const Hit &hit)
{
    QStringList parts;
    for (const QString &part : {hit.site, hit.details()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

QStringList ActionBar::texts() const
{
    QStringList out;
    for (const QAbstractButton *control : m_controls)
        out << control->text();
    return out;
}

QAbstractButton *ActionBar::button(const QString &text) const
{
    for (QAbstractButton *control : m_controls) {
        if (control->text() == text)
            return control;
    }
    return nullptr;
}

QMenu *ActionBar::menu(const QString &text) const
{
    auto *control = qobject_cast<QPushButton *>(button(text));
    return control ? control->menu() : nullptr;
}

bool ActionBar::isMenu(const QAbstractButton *control)
{
    const auto *push = qobject_cast<const QPushButton *>(control);
    return push && push->menu();
}

void ActionBar::follow()
{
    const std::optional<int> selected = m_model.selected();
    Hit *now = selected ? m_model.byID(*selected) : nullptr;
    if (now == m_hit && (now || m_controls.isEmpty()))
        return;
    if (m_hit)
        disconnect(m_hit, nullptr, this, nullptr);
    m_hit = now;
    if (m_hit) {
        for (auto signal : {&Hit::widthChanged, &Hit::heightChanged, &Hit::bytesChanged, &Hit::formatChanged})
            connect(m_hit, signal, this, &ActionBar::followInfo);
    }
    build();
}

void ActionBar::build()
{
    // A control may be the one whose click led here: it goes once its signal has returned.
    for (QAbstractButton *control : std::as_const(m_controls)) {
        m_set->removeWidget(control);
        control->hide();
        control->deleteLater();
    }
    m_controls.clear();
    m_openWith = nullptr;
    if (m_hit) {
        if (Actions::isLocal(*m_hit))
            buildLocal();
        else if (m_hit->kind == HitKind::video)
            buildVideo();
        else
            buildPicture();
    }
    followStar();
    followInfo();
    followLeastWords();
    fitControls();
    // The row's own measure is kept until it is next laid out; the strip is as high as the row
    // of the new controls.
    m_row->layout()->invalidate();
    m_strip->setFixedHeight(m_row->sizeHint().height());
}

QString ActionBar::leastWords(const QString &text, const QStringList &others)
{
    // A word this short joins the words around it ("Open in", "Save to") and says nothing
    // of its own at the end of a shortened label.
    constexpr qsizetype kJoining = 3;
    const QStringList words = text.split(u' ');
    QString least;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        least += (i ? QStringLiteral(" ") : QString()) + words[i];
        if (words[i].size() <= kJoining)
            continue;
        const bool apart = std::none_of(others.begin(), others.end(), [&](const QString &other) {
            return other != text && other.startsWith(least);
        });
        if (apart)
            return least;
    }
    return text;
}

void ActionBar::followLeastWords()
{
    const QStringList all = texts();
    for (QAbstractButton *control : std::as_const(m_controls)) {
        if (auto *button = qobject_cast<ElidedButton *>(control); button && !isMenu(control))
            button->setLeastText(leastWords(button->text(), all));
    }
}

QList<int> ActionBar::fairWidths(const QList<int> &wanted, int room, const QList<int> &least)
{
    // The widest give way first: every control gets at most one width, the largest for which
    // all of them fit, those that want less keep what they want, and none goes below its least.
    const auto width = [&](qsizetype i, int cap) {
        return std::min(wanted[i], std::max(cap, least.value(i)));
    };
    const auto total = [&](int cap) {
        int sum = 0;
        for (qsizetype i = 0; i < wanted.size(); ++i)
            sum += width(i, cap);
        return sum;
    };
    int fits = 0;
    int over = wanted.isEmpty() ? 0 : *std::max_element(wanted.begin(), wanted.end()) + 1;
    while (over - fits > 1) {
        const int cap = fits + (over - fits) / 2;
        (total(cap) <= room ? fits : over) = cap;
    }
    QList<int> widths;
    for (qsizetype i = 0; i < wanted.size(); ++i)
        widths << width(i, fits);
    return widths;
}

void ActionBar::fitControls()
{
    if (m_controls.isEmpty())
        return;
    // The row less its margins, the star, the info's least, the menus and the gaps between
    // them all; the menus keep their own width and the buttons share what is left.
    int room = width() - 2 * kPadX - m_star->sizeHint().width() - m_info->minimumSizeHint().width()
        - kSpacing * int(m_controls.size() + 1);
    QList<QAbstractButton *> buttons;
    QList<int> wanted;
    QList<int> least;
    for (QAbstractButton *control : std::as_const(m_controls)) {
        if (isMenu(control)) {
            room -= control->sizeHint().width();
        } else {
            buttons << control;
            wanted << control->sizeHint().width();
            least << control->minimumSizeHint().width();
        }
    }
    const QList<int> widths = fairWidths(wanted, std::max(0, room), least);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        buttons[i]->setMaximumWidth(widths[i]);
}

void ActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitControls();
}

void ActionBar::followStar()
{
    const bool marked = m_hit && Bookmarks::shared().isMarked(*m_hit);
    m_star->setEnabled(m_hit != nullptr);
    m_star->setIcon(QIcon(Brand::symbol(marked ? QStringLiteral("star-fill") : QStringLiteral("star"),
                                        marked ? Brand::red() : Brand::Look::secondary(), kStar, devicePixelRatioF())));
    m_star->setToolTip(marked ? kRemoveBookmarkHelp : kBookmarkHelp);
}

void ActionBar::followInfo()
{
    m_info->setFullText(m_hit ? infoText(*m_hit) : QString());
}

void ActionBar::addButton(const QString &text, const QString &help, std::function<void(Hit *)> action)
{
    auto *control = new ElidedButton(text, m_row);
    control->setFont(Brand::font(kFontPixels));
    control->setFocusPolicy(Qt::NoFocus);
    control->setHelp(help);
    connect(control, &QPushButton::clicked, this, [this, action = std::move(action)] {
        if (m_hit)
            action(m_hit);
    });
    m_set->addWidget(control, 0, Qt::AlignVCenter);
    // Counted by the row at once, so the strip takes its height from the buttons.
    control->show();
    m_controls << control;
}

QMenu *ActionBar::addMenu(const QString &text)
{
    // A push button with a menu wears the window's button look, as the others of the row do.
    auto *control = new ElidedButton(text, m_row);
    control->setFont(Brand::font(kFontPixels));
    control->setFocusPolicy(Qt::NoFocus);
    auto *menu = new QMenu(control);
    Brand::dressMenu(menu);
    control->setMenu(menu);
    // A menu keeps its ideal size: the row neither stretches nor squeezes it.
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_set->addWidget(control, 0, Qt::AlignVCenter);
    // Counted by the row at once, so the strip takes its height from the buttons.
    control->show();
    m_controls << control;
    return menu;
}

void ActionBar::buildLocal()
{
    SearchModel *m = &m_model;
    addButton(QStringLiteral("Preview"), QStringLiteral("Space; ← → move through the results"),
              [m](Hit *hit) { QuickLookGallery::shared().preview(*m, *hit); });

    // The insert targets are the system's answer at the time the bar is built for this result;
    // the applications that open it follow the desktop while the bar shows it.
    const QPointer<Hit> hit(m_hit);
    QMenu *insert = addMenu(QStringLiteral("Insert Into"));
    for (const FileActions::InsertTarget &target : FileActions::insertTargets()) {
        insert->addAction(PlainText::menuItem(target.name), [target, hit] {
            if (hit)
                FileActions::insert(target, {hit.data()});
        });
    }
    m_openWith = addMenu(QStringLiteral("Open With"));
    fillOpenWith();

    addButton(QStringLiteral("Show in Folder"), {}, &Actions::reveal);
    addButton(QStringLiteral("Open Folder"), {}, &Actions::openFolder);
    addButton(QStringLiteral("Open in Gallery"), QStringLiteral("Preview, with these results in its sidebar"), &ActionsUI::openGallery);
    addButton(QStringLiteral("Share…"), {}, &ActionsUI::share);
    addButton(QStringLiteral("Copy"), {}, &Actions::copy);
    addButton(QStringLiteral("Find Similar"), {}, [m](Hit *each) { m->search(each, QStringLiteral("local")); });
    addButton(QStringLiteral("Search the Web"), {}, [m](Hit *each) { m->searchWeb(each); });
}

void ActionBar::fillOpenWith()
{
    if (!m_openWith || !m_hit)
        return;
    m_openWith->clear();
    const QPointer<Hit> hit(m_hit);
    for (const DesktopApps::App &app : FileActions::apps(*m_hit)) {
        m_openWith->addAction(PlainText::menuItem(app.name), [app, hit] {
            if (hit)
                FileActions::openWith(app, {hit.data()});
        });
    }
    m_openWith->addSeparator();
    m_openWith->addAction(QStringLiteral("Other…"), [hit] {
        if (hit)
            FileActions::openWithOther({hit.data()});
    });
}

void ActionBar::buildVideo()
{
    SearchModel *m = &m_model;
    addButton(QStringLiteral("Play"), {}, [m](Hit *each) { m->setInlinePlaying(each->id()); });
    addButton(QStringLiteral("Open Big"), {}, [m](Hit *each) { m->view(each); });
    addButton(QStringLiteral("Open Page"), {}, &ActionsUI::openPage);
    addButton(QStringLiteral("Open in Your Browser"), {}, &Actions::openInDefaultBrowser);
    addButton(QStringLiteral("Copy Link"), {}, &Actions::copyLink);
    addButton(QStringLiteral("Share…"), {}, &ActionsUI::shareLink);
}

void ActionBar::buildPicture()
{
    SearchModel *m = &m_model;
    addButton(QStringLiteral("View"), {}, [m](Hit *each) { m->setViewing(each); });
    addButton(QStringLiteral("Copy"), {}, &Actions::copy);
    addButton(QStringLiteral("Save to Downloads"), {}, &Actions::saveToDownloads);
    addButton(QStringLiteral("Save As…"), {}, &ActionsUI::saveAs);
    addButton(QStringLiteral("Share…"), {}, &ActionsUI::share);
    addButton(QStringLiteral("Open Page"), {}, &ActionsUI::openPage);
    addButton(QStringLiteral("Search with It"), {}, [m](Hit *each) { m->search(each); });
}
