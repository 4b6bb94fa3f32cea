/*
 * Builds the folders column and keeps its rows in step with the pins, the library and the search.
 * Changes come in as signals: followLists matches the two lists of nodes to the current paths
 * through sync, and follow lights "All Photos". Clicks and drops go the other way, as calls on the
 * model or the pins, and the rows they lead to come back through pathsChanged. A drag passes
 * through holdsFiles while it hovers and droppedFolders once it is let go, with m_dropping
 * choosing the ground that paintEvent fills.
 */
#include "views/folders/FoldersSidebar.h"

#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "saved/PinnedFolders.h"
#include "views/folders/FolderChooser.h"
#include "views/folders/FolderNode.h"
#include "views/folders/FolderRows.h"
#include "views/look/Brand.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

const QString FoldersSidebar::kHint = QStringLiteral("Drag folders here, or click +");

namespace {
constexpr int kHeadline = 13;
constexpr int kCaption = 11;
constexpr int kCallout = 12;
constexpr double kDropOpacity = 0.12;
constexpr double kGroundOpacity = 0.5;

QLabel *heading(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Brand::font(kCaption, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    label->setContentsMargins(12, 10, 12, 2);
    return label;
}

// The column sits in a holder widget of its own; sync reaches that holder as
// column->parentWidget() and makes it the parent of the new nodes.
QVBoxLayout *listColumn(QVBoxLayout *into, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(1);
    into->addWidget(holder);
    return column;
}

// The dropped folders; files and addresses that aren't local are left out.
QStringList droppedFolders(const QMimeData *data)
{
    QStringList folders;
    if (!data || !data->hasUrls())
        return folders;
    for (const QUrl &url : data->urls()) {
        // The scheme is tested first, so the disk is asked about local paths only. A path that no
        // longer exists fails isDir() and is left out too.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            folders << url.toLocalFile();
    }
    return folders;
}

// The sidebar takes file drags; a dragged web link or picture goes on to the window, which
// searches it.
bool holdsFiles(const QMimeData *data)
{
    // One local address among several is enough, and it may be a file: a drag of one local picture
    // is taken here, though droppedFolders later finds nothing in it to pin. The disk isn't
    // touched, since dragMoveEvent asks this again and again while the drag hovers.
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}
} // namespace

FoldersSidebar::FoldersSidebar(SearchModel &model, LocalLibrary &lib, PinnedFolders &pins, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_lib(lib)
    , m_pins(pins)
    , m_plus(new QToolButton(this))
    , m_allPhotos(new RowButton(QStringLiteral("photo-on-rectangle"), QStringLiteral("All Photos"), Qt::ElideRight))
    , m_hint(new QLabel(kHint))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 6);
    auto *title = new QLabel(QStringLiteral("Folders"), this);
    title->setFont(Brand::font(kHeadline, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_plus->setAutoRaise(true);
    m_plus->setIcon(QIcon(Brand::symbol(QStringLiteral("plus"), palette().color(QPalette::WindowText), 14, devicePixelRatioF())));
    m_plus->setToolTip(QStringLiteral("Pin a folder here"));
    m_plus->setFocusPolicy(Qt::NoFocus);
    header->addWidget(m_plus);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar there at all times, the rows keep their width when an opened tree makes the
    // lists longer than the column.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The column's own ground shows through, tinted while a drop hovers.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *lists = new QVBoxLayout(content);
    lists->setContentsMargins(0, 0, 0, 10);
    lists->setSpacing(1);
    auto *allHolder = new QWidget(content);
    auto *allRow = new QHBoxLayout(allHolder);
    allRow->setContentsMargins(4, 0, 4, 0);
    m_allPhotos->setParent(allHolder);
    allRow->addWidget(m_allPhotos);
    lists->addWidget(allHolder);
    lists->addWidget(heading(QStringLiteral("Pinned"), content));
    m_hint->setParent(content);
    QFont italic = Brand::font(kCallout);
    italic.setItalic(true);
    m_hint->setFont(italic);
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    m_hint->setContentsMargins(14, 4, 14, 4);
    m_hint->setWordWrap(true);
    lists->addWidget(m_hint);
    m_pinnedColumn = listColumn(lists, content);
    lists->addWidget(heading(QStringLiteral("Library"), content));
    m_libraryColumn = listColumn(lists, content);
    lists->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(m_plus, &QToolButton::clicked, this, &FoldersSidebar::choose);
    connect(m_allPhotos, &QAbstractButton::clicked, this, [this] { m_model.browseLocal(); });
    connect(&m_pins, &PinnedFolders::pathsChanged, this, &FoldersSidebar::followLists);
    connect(&m_lib, &LocalLibrary::foldersChanged, this, &FoldersSidebar::followLists);
    connect(&m_model, &SearchModel::modeChanged, this, &FoldersSidebar::followLists);
    // modeChanged leads to both slots: followLists for the rows, and follow for the highlight.
    for (auto signal : {&SearchModel::statesChanged, &SearchModel::startedChanged, &SearchModel::modeChanged})
        connect(&m_model, signal, this, &FoldersSidebar::follow);
    // The signals tell of later changes only, so the first state is read here.
    followLists();
    follow();
}

FoldersSidebar::~FoldersSidebar() = default;

bool FoldersSidebar::showsAllPhotos(const SearchModel &model)
{
    // Each condition rules out a narrower search: with a folder, words, a picture or the
    // duplicates view set, "All Photos" stays unlit. So it does before a search has started, even
    // if the query is otherwise empty.
    const Query &query = model.query();
    return model.started() && query.local && query.folder.isEmpty() && query.text.isEmpty() && query.b64.isEmpty()
           && !query.duplicates;
}

void FoldersSidebar::follow()
{
    m_allPhotos->setLit(showsAllPhotos(m_model));
}

void FoldersSidebar::followLists()
{
    // Outside mode "local" the sidebar isn't there: its trees are let go, to be made closed
    // and unlisted on the return.
    const bool local = m_model.mode() == u"local";
    const QStringList pinned = local ? m_pins.paths() : QStringList();
    const QStringList indexed = local ? m_lib.folders() : QStringList();
    sync(m_pinnedColumn, m_pinnedNodes, pinned, true);
    sync(m_libraryColumn, m_libraryNodes, indexed, false);
    // Asks the pins themselves, not `pinned`, which is also empty outside mode "local" and would
    // bring up the hint although folders are pinned.
    m_hint->setVisible(m_pins.paths().isEmpty());
}

void FoldersSidebar::sync(QVBoxLayout *column, QList<FolderNode *> &nodes, const QStringList &paths, bool pinned)
{
    // With rows A, B, A and the paths B, A, C, B and the first A are reused, C gets a new node and
    // the second A is deleted. A reused node keeps its open state and the subfolder rows it has
    // already made.
    QList<FolderNode *> kept;
    for (const QString &path : paths) {
        // A list may hold a path twice; each entry has a row of its own.
        FolderNode *node = nullptr;
        for (FolderNode *old : std::as_const(nodes)) {
            // Without the second test, both entries of a path listed twice would claim the same
            // node, and one of them would have no row.
            if (old->path() == path && !kept.contains(old)) {
                node = old;
                break;
            }
        }
        if (!node)
            node = new FolderNode(path, 0, pinned, m_model, m_pins, column->parentWidget());
        kept << node;
    }
    for (FolderNode *old : std::as_const(nodes)) {
        if (!kept.contains(old))
            delete old;
    }
    // Taking each node out and adding it at the end puts the column in the order of `paths`. For a
    // new node the removal does nothing; for a kept one it leaves the widget itself alone.
    for (FolderNode *node : std::as_const(kept)) {
        column->removeWidget(node);
        column->addWidget(node);
        // At once, not on the next turn, so that what was pinned is there when it is drawn.
        node->show();
    }
    // `nodes` is the member list itself, and until this line it still holds the pointers of the
    // nodes just deleted, so nothing may read it in between.
    nodes = kept;
}

void FoldersSidebar::choose()
{
    // An empty optional means that nothing was chosen, and the pins stay as they are.
    const std::optional<QStringList> chosen = FolderChooser::choose(QStringLiteral("Pin"), QString(), this);
    if (!chosen)
        return;
    for (const QString &folder : *chosen)
        m_pins.pin(folder);
}

void FoldersSidebar::setDropping(bool on)
{
    if (m_dropping == on)
        return;
    m_dropping = on;
    update();
}

void FoldersSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // While a drop hovers, the accent at 0.12 replaces the usual base colour at 0.5. Both let what
    // lies behind the sidebar show through.
    QColor ground = m_dropping ? FolderRows::accent() : palette().color(QPalette::Base);
    ground.setAlphaF(float(m_dropping ? kDropOpacity : kGroundOpacity));
    painter.fillRect(rect(), ground);
}

void FoldersSidebar::dragEnterEvent(QDragEnterEvent *event)
{
    // Ignoring the event passes the drag on to the parent. The tint is set only after accepting,
    // because a widget that refused the drag gets no leave event to clear it again.
    if (!holdsFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropping(true);
}

void FoldersSidebar::dragMoveEvent(QDragMoveEvent *event)
{
    if (holdsFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FoldersSidebar::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropping(false);
}

void FoldersSidebar::dropEvent(QDropEvent *event)
{
    // A drop ends the drag without a leave event, so the tint has to be cleared here as well.
    setDropping(false);
    // The drop counts as taken whatever it held; only folders are pinned.
    event->acceptProposedAction();
    for (const QString &folder : droppedFolders(event->mimeData()))
        m_pins.pin(folder);
}
