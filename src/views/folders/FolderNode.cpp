/*
 * Draws one folder of the tree as a row with its subfolders in a box beneath. Each node makes its
 * child nodes itself, the first time its chevron is clicked, so only the opened part of the tree
 * is read from disk. A click on the name or a menu entry goes to the shared SearchModel, whose
 * signals come back to each node to refresh its highlight. Pinning goes to PinnedFolders.
 */
#include "views/folders/FolderNode.h"

#include "model/SearchModel.h"
#include "platform/Drives.h"
#include "platform/FolderReveal.h"
#include "saved/FolderListing.h"
#include "saved/PinnedFolders.h"
#include "views/folders/FolderRows.h"
#include "views/look/Brand.h"
#include "views/look/PlainText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kChevronWidth = 14;
constexpr int kChevronSymbol = 10;
} // namespace

// The model and the pins are kept by reference and passed on to the children, so both must outlive
// the whole tree.
FolderNode::FolderNode(const QString &path, int depth, bool pinned, SearchModel &model, PinnedFolders &pins,
                       QWidget *parent)
    : QWidget(parent)
    , m_path(path)
    , m_depth(depth)
    , m_pinned(pinned)
    , m_model(model)
    , m_pins(pins)
    , m_line(new TintedRow(this))
    , m_chevron(new QToolButton(m_line))
    , m_main(new RowButton(depth == 0 && Drives::onDrive(path) ? QStringLiteral("externaldrive") : QStringLiteral("folder"),
                           name(path), Qt::ElideMiddle, m_line))
    , m_childBox(new QWidget(this))
    , m_childColumn(new QVBoxLayout(m_childBox))
{
    setObjectName(path);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(m_line);
    column->addWidget(m_childBox);
    m_childColumn->setContentsMargins(0, 0, 0, 0);
    m_childColumn->setSpacing(1);
    m_childBox->hide();

    auto *row = new QHBoxLayout(m_line);
    // Child boxes have no margins of their own, so each row indents itself by its full depth: 8 px
    // at depth 0, 2 * kIndent + 8 at depth 2. The row widget itself still spans the full width.
    row->setContentsMargins(depth * kIndent + 8, 3, 8, 3);
    row->setSpacing(4);
    m_chevron->setAutoRaise(true);
    m_chevron->setFixedWidth(kChevronWidth);
    m_chevron->setFocusPolicy(Qt::NoFocus);
    // A leaf's chevron goes but keeps its place, so names stay in line.
    QSizePolicy keep = m_chevron->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_chevron->setSizePolicy(keep);
    row->addWidget(m_chevron);
    row->addWidget(m_main, 1);
    m_line->setToolTip(PlainText::help(path));
    m_line->setContentsMargins(0, 0, 0, 0);
    // A folder that is gone keeps its row, drawn faint: its pictures stay in the index.
    m_main->setFaint(!QFileInfo::exists(path));

    connect(m_chevron, &QToolButton::clicked, this, &FolderNode::toggle);
    connect(m_main, &QAbstractButton::clicked, this, [this] { m_model.browseFolder(m_path, true); });
    m_line->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_line, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // exec() blocks until the menu closes, so the menu lives just long enough and is freed
        // here.
        const std::unique_ptr<QMenu> menu = makeMenu();
        menu->exec(m_line->mapToGlobal(at));
    });
    // The loop works because the three signals share one signature. Each may come with a changed
    // query, so the highlight is worked out again.
    for (auto signal : {&SearchModel::statesChanged, &SearchModel::startedChanged, &SearchModel::modeChanged})
        connect(&m_model, signal, this, &FolderNode::follow);
    followOpen();
    follow();
}

FolderNode::~FolderNode() = default;

// Trailing slashes go first, as fileName() is empty for "/a/b/"; trimmed to "/a/b" it gives "b".
// The root has no file name and is shown as "/".
QString FolderNode::name(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    return QFileInfo(trimmed).fileName();
}

// The paths must be equal as text: browsing a subfolder doesn't light its parents.
bool FolderNode::highlighted() const
{
    return m_model.query().folder == m_path;
}

void FolderNode::follow()
{
    m_line->setLit(highlighted());
}

// Reads the subfolders once and reuses the nodes afterwards, so closing and opening again keeps
// the state of the nodes below, but doesn't list the folder anew.
void FolderNode::toggle()
{
    if (!m_loaded) {
        m_loaded = true;
        m_children = FolderListing::subfolders(m_path);
        // Whether a folder is a leaf is learned only here, so the chevron of an empty folder goes
        // away on its first click.
        m_leaf = m_children.isEmpty();
        for (const QString &child : std::as_const(m_children)) {
            // Children are never marked as pinned, so their menu offers to pin them.
            auto *node = new FolderNode(child, m_depth + 1, false, m_model, m_pins, m_childBox);
            m_childColumn->addWidget(node);
            m_childNodes << node;
        }
    }
    m_open = !m_open;
    // Comes after loading, because it looks at m_leaf and the child nodes.
    followOpen();
}

void FolderNode::followOpen()
{
    const QString symbol = m_open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right");
    m_chevron->setIcon(QIcon(Brand::symbol(symbol, Brand::Look::secondary(), kChevronSymbol, devicePixelRatioF())));
    m_chevron->setVisible(!m_leaf);
    m_childBox->setVisible(m_open && !m_childNodes.isEmpty());
}

// The menu has no parent and belongs to the caller. Its actions hold their own copy of the path
// and pointers to the model and pins, so they read nothing from the node while they run.
std::unique_ptr<QMenu> FolderNode::makeMenu()
{
    auto menu = std::make_unique<QMenu>();
    const QString path = m_path;
    SearchModel *model = &m_model;
    PinnedFolders *pins = &m_pins;
    menu->addAction(QString::fromLatin1(kShowDeep), this, [model, path] { model->browseFolder(path, true); });
    menu->addAction(QString::fromLatin1(kShowOnly), this, [model, path] { model->browseFolder(path, false); });
    menu->addSeparator();
    menu->addAction(QString::fromLatin1(kReveal), this, [path] { FolderReveal::showItems({QUrl::fromLocalFile(path)}); });
    if (m_pinned)
        menu->addAction(QString::fromLatin1(kUnpin), this, [pins, path] { pins->unpin(path); });
    else
        menu->addAction(QString::fromLatin1(kPin), this, [pins, path] { pins->pin(path); });
    Brand::dressMenu(menu.get());
    return menu;
}
