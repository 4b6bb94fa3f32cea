#include "views/window/MainWindow.h"

#include "fetch/Actions.h"
#include "model/Clipboard.h"
#include "model/SearchModel.h"
#include "platform/widgets/WebSurface.h"
#include "runtime/Hit.h"
#include "views/bars/FilterRow.h"
#include "views/bars/NoticeBar.h"
#include "views/bars/SearchField.h"
#include "views/bars/TopBar.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/ActionsUI.h"
#include "views/look/Brand.h"
#include "views/look/MainUI.h"
#include "views/look/Slot.h"
#include "views/viewers/PictureViewer.h"
#include "views/window/DropOutline.h"
#include "views/window/Covers.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kFonts = QStringLiteral("fonts");
const QString kLocal = QStringLiteral("local");

QWidget *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Brand::Look::line().name()));
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

QVBoxLayout *column(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A command of the viewer's bar on its result.
void act(SearchModel &model, PictureViewer::Action action, Hit *hit)
{
    if (!hit)
        return;
    using Action = PictureViewer::Action;
    switch (action) {
    case Action::copy:
        Actions::copy(hit);
        return;
    case Action::saveToDownloads:
        Actions::saveToDownloads(hit);
        return;
    case Action::saveAs:
        ActionsUI::saveAs(hit);
        return;
    case Action::share:
        ActionsUI::share(hit);
        return;
    case Action::reveal:
        Actions::reveal(hit);
        return;
    case Action::findSimilar:
        // A picture of this machine: others like it among this machine's pictures.
        model.search(hit, QStringLiteral("local"));
        return;
    case Action::openPage:
        ActionsUI::openPage(hit);
        return;
    case Action::searchWithIt:
        model.search(hit);
        return;
    }
}
} // namespace

MainWindow::MainWindow(SearchModel &model, QWidget *parent)
    : MainWindow(model, Parts::all, parent)
{
}

MainWindow::MainWindow(SearchModel &model, Parts parts, QWidget *parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_ui(new MainUI(this))
    , m_root(new QWidget(this))
{
    Brand::registerFonts();
    // The window's face and style sheet before its parts, which are made in them: each part is
    // styled once as it is made, not once more when the sheet arrives, and a text field, which
    // lays out its text as it is made, doesn't load another face for that.
    setFont(Brand::font(13));
    Brand::dress(this);
    m_topBar = new TopBar(model, *m_ui, m_root);
    m_below = new QStackedWidget(m_root);
    setWindowTitle(QString::fromLatin1(kTitle));
    setAcceptDrops(true);
    // The tiles, the reels and the viewer play videos in web views: the window is made for them
    // from the start, so the first one doesn't remake (and blank) the shown window.
    WebSurface::prepare(*this);

    m_root->setMinimumHeight(kMinHeight);
    followNarrowest();
    // The top bar lays itself out again when one of its controls asks for another size; its
    // buttons that come later count as soon as they are in, so that a saved frame is restored
    // and first shown at the width they need, before the bar is ever laid out.
    m_topBar->installEventFilter(this);
    for (QWidget *place : {m_topBar->bookmarksSlot(), m_topBar->enginesSlot()}) {
        if (auto *slot = qobject_cast<Slot *>(place))
            connect(slot, &Slot::changed, this, &MainWindow::followNarrowest);
    }
    setCentralWidget(m_root);
    resize(1240, 840);

    // Text dropped on the field searches like anything else dropped on the window.
    m_topBar->field()->edit()->setAcceptDrops(false);

    m_fontsPage = new QWidget(m_below);
    QVBoxLayout *fonts = column(m_fontsPage);
    fonts->addWidget(divider(Qt::Horizontal, m_fontsPage));
    m_fontsSlot = new Slot(Qt::Vertical, m_fontsPage);
    fonts->addWidget(m_fontsSlot, 1);
    fonts->addStretch(0);

    // The search page stays empty until its parts are made.
    m_searchPage = new QWidget(m_below);
    m_below->addWidget(m_searchPage);
    m_below->addWidget(m_fontsPage);

    QVBoxLayout *layout = column(m_root);
    layout->addWidget(m_topBar);
    layout->addWidget(m_below, 1);

    m_outline = new DropOutline(m_root);
    m_root->installEventFilter(this);

    for (auto signal : {&SearchModel::modeChanged, &SearchModel::startedChanged, &SearchModel::sectionsChanged,
                        &SearchModel::selectedChanged, &SearchModel::pickedChanged, &SearchModel::selectingChanged,
                        &SearchModel::reelsOpenChanged, &SearchModel::viewingChanged})
        connect(&m_model, signal, this, &MainWindow::follow);
    connect(m_ui, &MainUI::droppingChanged, this, [this] {
        m_outline->setVisible(m_ui->dropping());
        m_outline->raise();
    });
    if (parts == Parts::all)
        completeParts();
    else
        follow();
}

MainWindow::~MainWindow() = default;

void MainWindow::setNarrowest(int width)
{
    m_narrowest = std::max(width, 1);
    followNarrowest();
}

void MainWindow::followNarrowest()
{
    // The root's own minimum stands in for what its layout would ask: the content below the
    // bars (the grid, the start pages, the fonts page) gives way, while the top bar's controls
    // are never squeezed, since the window can't be made narrower than they need.
    const int least = m_narrowest.value_or(std::max(kMinWidth, m_topBar->minimumSizeHint().width()));
    if (m_root->minimumWidth() != least)
        m_root->setMinimumWidth(least);
}

void MainWindow::completeParts()
{
    if (m_complete)
        return;
    m_complete = true;
    // The page's parts are made out of sight and show with it, laid out before they first draw.
    // Put into a page that shows, each would show only a turn later (Qt queues the showing of a
    // widget added to a shown widget's layout), and a drawing meanwhile would have the page lay
    // out the parts already shown as if the rest weren't there: the filter row alone in the
    // middle of the window.
    m_searchPage->hide();
    buildSearchPage(m_searchPage);

    // What lies over everything, in the order it stacks.
    // The viewer opens and closes itself as the model's viewing result comes and goes.
    m_viewer = new PictureViewer(m_model, m_root);
    // The viewer covers the notice bar under the window's bars: it shows one of its own, the same.
    m_viewer->setNotice(new NoticeBar(m_model, m_viewer));
    connect(m_viewer, &PictureViewer::actionRequested, this,
            [this](PictureViewer::Action action, Hit *hit) { act(m_model, action, hit); });
    m_videoViewerSlot = new Slot(Qt::Vertical, m_root);
    m_reelsSlot = new Slot(Qt::Vertical, m_root);

    for (Slot *slot : {m_selectionSlot, m_actionSlot, m_sidebarSlot})
        connect(slot, &Slot::changed, this, &MainWindow::followSlots);
    new Covers({m_topBar, m_below}, {m_viewer, m_videoViewerSlot, m_reelsSlot}, this);
    follow();
    m_searchPage->setVisible(m_below->currentWidget() == m_searchPage);
}

MainWindow &MainWindow::whole() const
{
    // Made on first reach: logically the window always has its parts.
    auto *self = const_cast<MainWindow *>(this);
    self->completeParts();
    return *self;
}

void MainWindow::buildSearchPage(QWidget *page)
{
    QVBoxLayout *layout = column(page);

    m_filterHolder = new QWidget(page);
    auto *holder = new QHBoxLayout(m_filterHolder);
    holder->setContentsMargins(kFilterMargin, 0, kFilterMargin, kFilterBelow);
    m_filterRow = new FilterRow(m_model, m_filterHolder);
    holder->addWidget(m_filterRow);
    layout->addWidget(m_filterHolder);

    m_noticeBar = new NoticeBar(m_model, page);
    layout->addWidget(m_noticeBar);
    m_engineHintSlot = new Slot(Qt::Vertical, page);
    layout->addWidget(m_engineHintSlot);
    m_enginePassSlot = new Slot(Qt::Vertical, page);
    layout->addWidget(m_enginePassSlot);
    layout->addWidget(divider(Qt::Horizontal, page));
    layout->addWidget(buildContent(page), 1);
}

QWidget *MainWindow::buildContent(QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebarSlot = new Slot(Qt::Vertical, content);
    m_sidebarSlot->setFixedWidth(kSidebarWidth);
    row->addWidget(m_sidebarSlot);
    m_sidebarDivider = divider(Qt::Vertical, content);
    row->addWidget(m_sidebarDivider);

    auto *stack = new QWidget(content);
    QVBoxLayout *main = column(stack);
    m_main = new QStackedWidget(stack);
    m_startPage = new QWidget(m_main);
    QVBoxLayout *start = column(m_startPage);
    m_startSlot = new Slot(Qt::Vertical, m_startPage);
    m_localStartSlot = new Slot(Qt::Vertical, m_startPage);
    start->addWidget(m_startSlot, 1);
    start->addWidget(m_localStartSlot, 1);
    m_results = new ResultsGrid(m_model, m_main);
    m_main->addWidget(m_startPage);
    m_main->addWidget(m_results);
    main->addWidget(m_main, 1);

    m_bottomDivider = divider(Qt::Horizontal, stack);
    main->addWidget(m_bottomDivider);
    m_selectionSlot = new Slot(Qt::Vertical, stack);
    main->addWidget(m_selectionSlot);
    m_actionSlot = new Slot(Qt::Vertical, stack);
    main->addWidget(m_actionSlot);
    row->addWidget(stack, 1);
    return content;
}

Slot *MainWindow::reached(Slot *slot)
{
    slot->fill();
    return slot;
}

bool MainWindow::showsFonts() const
{
    return m_below->currentWidget() == m_fontsPage;
}

bool MainWindow::showsResults() const
{
    return m_complete && m_main->currentWidget() == m_results;
}

void MainWindow::follow()
{
    const bool fonts = m_model.mode() == kFonts;
    const bool local = m_model.mode() == kLocal;
    const bool started = m_model.started();
    const Query &query = m_model.query();
    m_below->setCurrentWidget(fonts ? m_fontsPage : m_searchPage);
    m_fontsSlot->setAllowed(fonts);
    if (!m_complete) {
        placeOverlays();
        return;
    }

    m_filterHolder->setVisible(started);
    m_engineHintSlot->setAllowed(started && query.local && !query.text.isEmpty() && query.b64.isEmpty());
    m_enginePassSlot->setAllowed(started && query.local);
    m_sidebarSlot->setAllowed(local);

    m_main->setCurrentWidget(started ? m_results : m_startPage);
    m_startSlot->setAllowed(!local);
    m_localStartSlot->setAllowed(local);

    // Picking wins over a selection; a selected id no longer among the results shows nothing.
    const bool picking = m_model.picking();
    const std::optional<int> selected = m_model.selected();
    m_selectionSlot->setAllowed(started && picking);
    m_actionSlot->setAllowed(started && !picking && selected && m_model.byID(*selected));

    Hit *viewing = m_model.viewing();
    m_videoViewerSlot->setAllowed(viewing && viewing->kind == HitKind::video);
    m_reelsSlot->setAllowed(m_model.reelsOpen());
    followSlots();
    placeOverlays();
}

void MainWindow::followSlots()
{
    if (!m_complete)
        return;
    m_sidebarDivider->setVisible(!m_sidebarSlot->isHidden());
    m_bottomDivider->setVisible(!m_selectionSlot->isHidden() || !m_actionSlot->isHidden());
}

void MainWindow::placeOverlays()
{
    const QRect all = m_root->rect();
    for (QWidget *over : {static_cast<QWidget *>(m_viewer), static_cast<QWidget *>(m_videoViewerSlot), static_cast<QWidget *>(m_reelsSlot),
                          static_cast<QWidget *>(m_outline)}) {
        if (!over)
            continue;
        over->setGeometry(all);
        over->raise();
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_root && event->type() == QEvent::Resize)
        placeOverlays();
    else if (watched == m_topBar && event->type() == QEvent::LayoutRequest)
        followNarrowest();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // A result dragged out of this window is on its way elsewhere: the window is no target
    // for its own drag.
    const auto *source = qobject_cast<const QWidget *>(event->source());
    const bool own = source && source->window() == this;
    if (own || !event->mimeData() || !Clipboard::takes(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_ui->setDropping(true);
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_ui->setDropping(false);
    QMainWindow::dragLeaveEvent(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    m_ui->setDropping(false);
    const QMimeData *data = event->mimeData();
    if (!data || data->formats().isEmpty()) {
        event->ignore();
        return;
    }
    // Handled at once; the item is read (a file off this thread) and then taken.
    event->acceptProposedAction();
    m_model.drop(data);
}
