#include "views/grid/AppChooser.h"

#include "platform/DesktopAppsWatch.h"
#include "views/look/AppIcon.h"
#include "views/look/Brand.h"
#include "views/look/PlainText.h"
#include "views/look/WindowFrames.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QSize kSize{440, 520};
constexpr int kIconSide = 24;
constexpr int kRowHeight = kIconSide + 10;

// The list in the look's colours: a style sheet's window gives its lists a palette of their own,
// the light one, unless the sheet says otherwise.
QString listSheet()
{
    return QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 4px;"
                          " outline: none; }"
                          "QListWidget::item { border-radius: 5px; padding-left: 6px; }"
                          "QListWidget::item:selected { background: %4; color: white; }")
        .arg(Brand::Look::surface().name(), Brand::Look::text().name(), Brand::Look::line().name(), Brand::red().name());
}

// The entry's icon in its own colours on the picked row too (the style would tint it with the
// highlight); one whose icon the desktop doesn't have keeps the room of one, so the names stay
// in line.
QIcon rowIcon(const DesktopApps::App &app)
{
    const QIcon icon = AppIcon::of(app);
    QIcon row;
    for (const int side : {kIconSide, 2 * kIconSide}) {
        QPixmap pixmap = icon.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(Qt::transparent);
        }
        row.addPixmap(pixmap, QIcon::Normal);
        row.addPixmap(pixmap, QIcon::Selected);
    }
    return row;
}

// What the field finds an application by: its name, its program's ("gpicview" for "Image
// Viewer"), its keywords and its entry's id without the extension ("org.gimp.GIMP").
QStringList findable(const DesktopApps::App &app)
{
    static const QString extension = QStringLiteral(".desktop");
    QString id = app.id;
    if (id.endsWith(extension))
        id.chop(extension.size());
    return QStringList{app.name, DesktopApps::programName(app.exec), id} + app.keywords;
}

// Whether every word of the field is part of one of the texts, in any case.
bool matches(const QStringList &texts, const QStringList &words)
{
    return std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
        return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) { return text.contains(word, Qt::CaseInsensitive); });
    });
}

} // namespace

AppChooser::AppChooser(const QString &message, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("appChooser"));
    setWindowTitle(QStringLiteral("Open With"));

    auto *heading = new QLabel(message);
    heading->setObjectName(QStringLiteral("message"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Brand::font(14, QFont::DemiBold));

    m_find = new QLineEdit;
    m_find->setObjectName(QStringLiteral("find"));
    m_find->setPlaceholderText(QStringLiteral("Find an app by name or keyword"));
    m_find->setClearButtonEnabled(true);
    m_find->installEventFilter(this);

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("apps"));
    m_list->setIconSize(QSize(kIconSide, kIconSide));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *buttons = new QDialogButtonBox;
    m_open = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    m_open->setObjectName(QStringLiteral("open"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_open->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (picked())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemActivated, this, [this] {
        if (picked())
            accept();
    });
    // Open waits for a pick: the current row, and only while it is selected (a Ctrl-click or a
    // click on blank space takes the selection away and leaves the row current).
    const auto followPick = [this] { m_open->setEnabled(picked().has_value()); };
    connect(m_list, &QListWidget::currentItemChanged, this, followPick);
    connect(m_list, &QListWidget::itemSelectionChanged, this, followPick);
    connect(m_find, &QLineEdit::textChanged, this, &AppChooser::narrow);
    connect(&DesktopAppsWatch::shared(), &DesktopAppsWatch::changed, this, &AppChooser::relist);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(8);
    layout->addWidget(heading);
    layout->addWidget(m_find);
    layout->addWidget(m_list, 1);
    layout->addSpacing(4);
    layout->addWidget(buttons);

    relist();
    m_find->setFocus();
    resize(kSize);
    Brand::dress(this);
    m_list->setStyleSheet(listSheet());
    WindowFrames::fitScreen(this);
}

std::optional<DesktopApps::App> AppChooser::ask(const QString &message, QWidget *parent)
{
    AppChooser chooser(message, parent);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.picked();
}

QStringList AppChooser::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_list->count(); ++row) {
        if (!m_list->item(row)->isHidden())
            names << m_list->item(row)->text();
    }
    return names;
}

std::optional<DesktopApps::App> AppChooser::picked() const
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item || item->isHidden() || !item->isSelected())
        return std::nullopt;
    return m_apps.value(item->data(Qt::UserRole).toInt());
}

void AppChooser::relist()
{
    const std::optional<DesktopApps::App> kept = picked();
    m_apps = DesktopApps::all();
    m_list->clear();
    for (qsizetype i = 0; i < m_apps.size(); ++i) {
        const DesktopApps::App &app = m_apps.at(i);
        // An entry's name is the desktop's words: shown as written.
        auto *item = new QListWidgetItem(rowIcon(app), app.name, m_list);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setData(Qt::UserRole, int(i));
        item->setToolTip(PlainText::help(app.path));
        if (kept && app.id == kept->id) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    narrow(m_find->text());
}

void AppChooser::narrow(const QString &words)
{
    const QStringList wanted = words.split(u' ', Qt::SkipEmptyParts);
    QListWidgetItem *first = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const bool shown = matches(findable(m_apps.at(item->data(Qt::UserRole).toInt())), wanted);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    // The pick stays while it is still listed, else moves to the first name left, so Return
    // opens what the field found.
    QListWidgetItem *current = m_list->currentItem();
    if (!current || current->isHidden()) {
        m_list->setCurrentItem(first);
        if (!first)
            m_list->clearSelection();
    }
    if (m_list->currentItem())
        m_list->scrollToItem(m_list->currentItem());
    m_open->setEnabled(picked().has_value());
}

bool AppChooser::eventFilter(QObject *watched, QEvent *event)
{
    // The arrows move through the list while the typing stays in the field.
    if (watched == m_find && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(m_list, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
