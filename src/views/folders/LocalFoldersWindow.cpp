/*
 * Shows the folders the library indexes and how its run is going, and turns the controls into
 * calls on the library. The buttons don't touch the rows or the status themselves: the library
 * changes, and its signals lead to followFolders, which makes all rows anew, or to followRun,
 * which refreshes the line below them. The drives menu is filled from a replaceable function and
 * adds a drive like any other folder. One shared window is made on first use; closing it saves its
 * frame and hides it, ready to be shown again.
 */
#include "views/folders/LocalFoldersWindow.h"

#include "local/LocalLibrary.h"
#include "platform/Drives.h"
#include "platform/FolderReveal.h"
#include "views/folders/FolderChooser.h"
#include "views/look/Brand.h"
#include "views/look/ElidedLabel.h"
#include "views/look/PlainText.h"
#include "views/look/Spinner.h"
#include "views/look/WindowFrames.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

const QString LocalFoldersWindow::kExplanation = QStringLiteral(
    "Mirvo Media reads the pictures in these folders (and their subfolders) on this computer, with its own text "
    "recognition and picture prints, and with photo search by words once it's installed: what is "
    "in each one, the text it shows and how it looks, so you can find them by words or by a similar picture. Nothing "
    "is sent anywhere.");
const QString LocalFoldersWindow::kReadTextHelp = QStringLiteral(
    "Words written in a picture (slides, posters, screenshots) can be searched. Indexing takes longer.");
const QString LocalFoldersWindow::kRemoveHelp =
    QStringLiteral("Stop indexing this folder (its pictures leave the index; the files stay)");
const QString LocalFoldersWindow::kStartOverHelp = QStringLiteral("Forget the index and read every picture again");
const QString LocalFoldersWindow::kRebuildLine = QStringLiteral(
    "The index file was damaged and has been set aside; every picture is read again.");

namespace {
constexpr int kTitle2 = 20;
constexpr int kBody = 13;
constexpr int kCallout = 12;
constexpr int kCaption = 11;
constexpr int kSymbol = 18;

QColor accent()
{
    return Brand::palette().color(QPalette::Highlight);
}

// Plain text matters for folder names, which may hold characters that a label would otherwise read
// as markup. An invalid colour, the default, leaves the label in the palette's own text colour.
QLabel *label(const QString &text, int pixels, QWidget *parent, const QColor &colour = {}, QFont::Weight weight = QFont::Normal)
{
    auto *made = new QLabel(text, parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(Brand::font(pixels, weight));
    if (colour.isValid())
        made->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return made;
}

// `parent` may not be null: the symbol is drawn for its pixel ratio.
QToolButton *symbolButton(const QString &symbol, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(Brand::symbol(symbol, Brand::Look::secondary(), 16, parent->devicePixelRatioF())));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A path's last part; the root's is "/".
QString lastPart(const QString &path)
{
    // QFileInfo gives no file name for a path ending in "/", so that is cut first: "/media/disk/"
    // becomes "/media/disk" and gives "disk". The root is too short to be cut, gives an empty name
    // and is returned whole.
    const QString name = QFileInfo(path.endsWith(u'/') && path.size() > 1 ? path.chopped(1) : path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

// CustomizeWindowHint turns off the default title bar, so the hints listed are the ones asked for:
// a title, a close and a maximize button, but none to minimize.
LocalFoldersWindow::LocalFoldersWindow(LocalLibrary &lib, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMaximizeButtonHint)
    , m_lib(lib)
    , m_drives(&Drives::mounted)
    , m_list(new QWidget)
    , m_listColumn(new QVBoxLayout(m_list))
    , m_addFolder(new QPushButton(QStringLiteral("Add a Folder…"), this))
    , m_driveButton(new QPushButton(QStringLiteral("Add a Drive"), this))
    , m_driveMenu(new QMenu(m_driveButton))
    , m_readText(new QCheckBox(QStringLiteral("Read the text in pictures"), this))
    , m_spinner(new Spinner(14, this))
    , m_status(label(QString(), kBody, this, Brand::Look::secondary()))
    , m_progress(new QProgressBar(this))
    , m_stop(new QPushButton(QStringLiteral("Stop"), this))
    , m_startOver(new QPushButton(QStringLiteral("Start Over"), this))
    , m_update(new QPushButton(QStringLiteral("Update Now"), this))
    , m_lastUpdated(label(QString(), kCaption, this, Brand::Look::secondary()))
    , m_rebuild(label(kRebuildLine, kCallout, this, Brand::Look::orange()))
{
    setWindowTitle(QString::fromLatin1(kTitle));
    Brand::dress(this);
    // The window must outlive its closing, as shared() hands out the same one each time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(kMinWidth, kMinHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(label(QString::fromLatin1(kTitle), kTitle2, this, {}, QFont::Bold));
    QLabel *explanation = label(kExplanation, kBody, this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    m_listColumn->setContentsMargins(4, 4, 4, 4);
    m_listColumn->setSpacing(2);
    // The stretch stays the column's last item and holds the rows at the top; followFolders counts
    // on it when it inserts them.
    m_listColumn->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_list);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(kListMinHeight);
    // There is no scrolling sideways: the list takes the width of the view, and makeRow lets a
    // long path be shortened to fit.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_addFolder);
    m_driveButton->setMenu(m_driveMenu);
    m_driveButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    controls->addWidget(m_driveButton);
    controls->addStretch(1);
    m_readText->setToolTip(kReadTextHelp);
    controls->addWidget(m_readText);
    column->addLayout(controls);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_status);
    m_progress->setFixedWidth(kProgressWidth);
    m_progress->setTextVisible(false);
    statusRow->addWidget(m_progress);
    statusRow->addStretch(1);
    statusRow->addWidget(m_stop);
    m_startOver->setToolTip(kStartOverHelp);
    statusRow->addWidget(m_startOver);
    // Outside a QDialog this gives the button its look but no key; keyPressEvent does the
    // pressing.
    m_update->setDefault(true);
    statusRow->addWidget(m_update);
    column->addLayout(statusRow);
    m_rebuild->setWordWrap(true);
    column->addWidget(m_rebuild);
    column->addWidget(m_lastUpdated);

    connect(m_addFolder, &QPushButton::clicked, this, &LocalFoldersWindow::chooseFolders);
    // clicked comes from the user alone, while toggled would also fire when followRun sets the
    // box, sending the library's own value back to it.
    connect(m_readText, &QCheckBox::clicked, this, [this](bool on) { m_lib.setReadText(on); });
    // This only asks for a stop. The button stays until the library reports that indexing has
    // ended and followRun swaps it for the other two.
    connect(m_stop, &QPushButton::clicked, this, [this] { m_lib.setStopRequested(true); });
    connect(m_startOver, &QPushButton::clicked, this, [this] { m_lib.startOver(); });
    connect(m_update, &QPushButton::clicked, this, [this] { m_lib.update(); });

    // The signals are split by cost: a change of folders or of their counts rebuilds every row,
    // while the progress of a run only sets a few widgets.
    for (auto signal : {&LocalLibrary::foldersChanged, &LocalLibrary::perFolderChanged})
        connect(&m_lib, signal, this, &LocalFoldersWindow::followFolders);
    for (auto signal : {&LocalLibrary::indexingChanged, &LocalLibrary::doneChanged, &LocalLibrary::todoChanged,
                        &LocalLibrary::statusChanged, &LocalLibrary::lastUpdateChanged, &LocalLibrary::readTextChanged,
                        &LocalLibrary::rebuildingChanged, &LocalLibrary::countChanged})
        connect(&m_lib, signal, this, &LocalFoldersWindow::followRun);
    followFolders();
    followRun();

    // The default size comes first, so that restoring a saved frame can replace it.
    resize(kWidth, kHeight);
    WindowFrames::restore(this, QString::fromLatin1(kFrameName));
}

LocalFoldersWindow::~LocalFoldersWindow() = default;

LocalFoldersWindow &LocalFoldersWindow::shared()
{
    // Made on the first call, which must come after the QApplication exists. The pointer is never
    // deleted, so no widget is destroyed among the statics at exit, when the application object
    // may be gone.
    static auto *window = new LocalFoldersWindow(LocalLibrary::shared());
    return *window;
}

void LocalFoldersWindow::showWindow()
{
    // The counts are read again each time the window is brought up.
    m_lib.refreshCounts();
    show();
    // show() does nothing for a window that is already open; these two bring it up from behind
    // others.
    raise();
    activateWindow();
}

void LocalFoldersWindow::setDrives(std::function<QStringList()> drives)
{
    // An empty function is allowed and gives an empty menu.
    m_drives = std::move(drives);
    fillDrives();
}

QString LocalFoldersWindow::lastUpdatedLine(const QDateTime &at)
{
    const QLocale locale;
    // The locale's long date with the month's short name and without the weekday.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // The weekday goes with its comma first, and the next line catches one without a comma. "dddd,
    // MMMM d, yyyy" becomes "MMM d, yyyy", and "dddd d MMMM yyyy" becomes " d MMM yyyy", whose
    // leading space trimmed() takes off below.
    dateFormat.remove(QStringLiteral("dddd, "));
    dateFormat.remove(QStringLiteral("dddd"));
    return QStringLiteral("Last updated ") + locale.toString(at.date(), dateFormat.trimmed()) + u' '
           + locale.toString(at.time(), QLocale::ShortFormat) + QStringLiteral(". It updates by itself when Mirvo Media starts.");
}

void LocalFoldersWindow::chooseFolders()
{
    const std::optional<QStringList> chosen = FolderChooser::choose(
        QStringLiteral("Index"), QStringLiteral("Choose the folders whose pictures Mirvo Media should find"), this);
    // Nothing was chosen, which differs from a list of folders: the library isn't called at all.
    if (!chosen)
        return;
    for (const QString &folder : *chosen)
        m_lib.add(folder);
}

LocalFoldersWindow::Row LocalFoldersWindow::makeRow(const QString &path, qint64 count)
{
    Row row;
    row.path = path;
    row.line = new QWidget(m_list);
    row.line->setObjectName(path);
    auto *line = new QHBoxLayout(row.line);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(8);

    row.icon = Drives::onDrive(path) ? QStringLiteral("externaldrive") : QStringLiteral("folder");
    auto *icon = new QLabel(row.line);
    icon->setPixmap(Brand::symbol(row.icon, accent(), kSymbol, devicePixelRatioF()));
    icon->setFixedSize(kSymbol, kSymbol);
    line->addWidget(icon, 0, Qt::AlignVCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    row.name = label(lastPart(path), kBody, row.line);
    names->addWidget(row.name);
    // Shortened in the middle, so that both the path's start and its folder's name show.
    auto *fullPath = new ElidedLabel(path, row.line, Qt::ElideMiddle);
    fullPath->setMinimumWidth(40);
    // Ignored keeps the full length of the path out of the layout's sums, so a deep folder can't
    // push the count and the buttons out of view. The minimum of 40 still leaves it some room.
    fullPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row.fullPath = fullPath;
    row.fullPath->setFont(Brand::font(kCaption));
    row.fullPath->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    names->addWidget(row.fullPath);
    line->addLayout(names, 1);

    // A folder that is gone, or on a drive that isn't plugged in, keeps its row and its rows
    // in the index: it may come back.
    row.missing = label(QStringLiteral("not connected"), kCaption, row.line, Brand::Look::orange());
    // The disk is asked once, as the row is made. A drive plugged in later loses the label when
    // followFolders next makes the rows.
    row.missing->setVisible(!QFileInfo::exists(path));
    line->addWidget(row.missing, 0, Qt::AlignVCenter);
    row.count = label(QLocale().toString(count), kCallout, row.line, Brand::Look::secondary());
    line->addWidget(row.count, 0, Qt::AlignVCenter);
    row.reveal = symbolButton(QStringLiteral("magnifyingglass"), QStringLiteral("Show in Folder"), row.line);
    // The path is captured by value here and for the remove button, since both lambdas run long
    // after the reference passed to makeRow may have ended.
    connect(row.reveal, &QAbstractButton::clicked, this, [path] { FolderReveal::showItems({QUrl::fromLocalFile(path)}); });
    line->addWidget(row.reveal, 0, Qt::AlignVCenter);
    row.remove = symbolButton(QStringLiteral("minus-circle"), kRemoveHelp, row.line);
    connect(row.remove, &QAbstractButton::clicked, this, [this, path] { m_lib.remove(path); });
    line->addWidget(row.remove, 0, Qt::AlignVCenter);
    return row;
}

void LocalFoldersWindow::followFolders()
{
    // A row's own button may be what changed the list, so old rows go on the next turn; they
    // leave the picture now, and the new ones enter it now.
    for (const Row &row : std::as_const(m_rows)) {
        row.line->hide();
        row.line->deleteLater();
    }
    // Only the pointers are dropped here; the widgets live on, hidden, until the event loop
    // deletes them.
    m_rows.clear();
    const QMap<QString, qint64> counts = m_lib.perFolder();
    const QStringList folders = m_lib.folders();
    for (const QString &path : folders) {
        // A folder that has no count yet shows 0.
        Row row = makeRow(path, counts.value(path, 0));
        // The place before the last item is the one above the stretch, so the rows come in the
        // order of `folders`. The old rows may still be in the layout, hidden and above the new
        // ones, until they are deleted.
        m_listColumn->insertWidget(m_listColumn->count() - 1, row.line);
        row.line->show();
        m_rows << row;
    }
    // Also a chance to ask for the drives again, so that one mounted since the last time gets its
    // entry.
    fillDrives();
}

void LocalFoldersWindow::fillDrives()
{
    // Clearing also deletes the old entries, which belong to the menu, and their connections with
    // them.
    m_driveMenu->clear();
    for (const QString &drive : m_drives ? m_drives() : QStringList()) {
        QAction *item = m_driveMenu->addAction(PlainText::menuItem(lastPart(drive)));
        item->setData(drive);
        connect(item, &QAction::triggered, this, [this, drive] { m_lib.add(drive); });
    }
}

void LocalFoldersWindow::followRun()
{
    const bool indexing = m_lib.indexing();
    m_spinner->setVisible(indexing);
    m_status->setText(m_lib.status());
    // With nothing counted to do yet there is no share to show, so the spinner runs alone.
    m_progress->setVisible(indexing && m_lib.todo() > 0);
    // The range needs an end of at least 1, because 0 to 0 would turn the bar into a busy
    // indicator. It is set before the value, as a progress bar ignores a value outside its range.
    m_progress->setRange(0, int(std::max<qint64>(m_lib.todo(), 1)));
    // Held within the range: 120 done of 100 shows as 100, and 5 done of 0 as 1 in a range of 0 to
    // 1.
    m_progress->setValue(int(std::min<qint64>(m_lib.done(), std::max<qint64>(m_lib.todo(), 1))));
    m_stop->setVisible(indexing);
    m_startOver->setVisible(!indexing);
    m_update->setVisible(!indexing);
    m_readText->setChecked(m_lib.readText());
    m_rebuild->setVisible(m_lib.rebuilding());
    const std::optional<QDateTime> last = m_lib.lastUpdate();
    // Hidden before the first update, when there is no time to tell, and during a run, when the
    // status speaks instead.
    m_lastUpdated->setVisible(last && !indexing);
    if (last)
        m_lastUpdated->setText(lastUpdatedLine(*last));
}

void LocalFoldersWindow::closeEvent(QCloseEvent *event)
{
    // Saved while the window still has its place on the screen. Escape comes through here too,
    // since it calls close().
    WindowFrames::save(this, QString::fromLatin1(kFrameName));
    QWidget::closeEvent(event);
}

void LocalFoldersWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Update Now is the window's default button: Return presses it while it shows.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_update->isVisible()) {
        m_update->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
