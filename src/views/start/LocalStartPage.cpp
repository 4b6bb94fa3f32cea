/*
 * Lays out the start page for the computer's own pictures and mirrors the library in it. Four
 * signals of the library all lead to follow(), which reads everything again and sets every
 * changing part, so it doesn't matter which one fired or in what order. The buttons only pass the
 * wish on: to the search model, to the library, or to the function given by setShowFolders().
 */
#include "views/start/LocalStartPage.h"

#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "views/look/Slot.h"
#include "views/look/Spinner.h"
#include "views/start/StartLook.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString LocalStartPage::kDescription = QStringLiteral(
    "Find your own pictures by what's in them, the words written on them, their names, or a picture that looks like "
    "them. They're read on this computer by Mirvo Media's own text recognition and picture prints, and by photo "
    "search by words once it's installed; nothing is sent anywhere.");
const QString LocalStartPage::kDuplicatesHelp =
    QStringLiteral("The pictures that are there more than once (copies, resized or recompressed ones), the biggest first");

LocalStartPage::LocalStartPage(LocalLibrary &lib, SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_lib(lib)
    , m_symbol(StartLook::symbol(QStringLiteral("photo-stack"), kSymbolSize, this))
    , m_spinner(new Spinner(14, this))
    , m_status(StartLook::text(QString(), StartLook::kCallout + 1, QFont::Normal, true, this))
    , m_passSlot(new Slot(Qt::Vertical, this))
    , m_show(StartLook::largeButton(QStringLiteral("Show the Pictures"), this))
    , m_folders(StartLook::largeButton(QStringLiteral("Choose Folders…"), this))
    , m_duplicates(StartLook::largeButton(QStringLiteral("Find Duplicates"), this))
    , m_update(StartLook::largeButton(QString(), this))
    , m_indexed(StartLook::text(QString(), StartLook::kCallout, QFont::Normal, true, this))
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(kSpacing);
    // This stretch and the one at the end share the spare height, which keeps the column in the
    // middle.
    column->addStretch(1);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(StartLook::text(QStringLiteral("Pictures on This Computer"), StartLook::kLargeTitle, QFont::Bold, false, this));
    QLabel *description = StartLook::text(kDescription, StartLook::kTitle3, QFont::Normal, true, this);
    description->setWordWrap(true);
    description->setMaximumWidth(kTextWidth);
    column->addWidget(description, 0, Qt::AlignHCenter);

    auto *statusRow = new QWidget(this);
    auto *status = new QHBoxLayout(statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    status->addWidget(m_spinner, 0, Qt::AlignVCenter);
    status->addWidget(m_status, 0, Qt::AlignVCenter);
    column->addWidget(statusRow, 0, Qt::AlignHCenter);
    column->addWidget(m_passSlot);

    QBoxLayout *buttons = StartLook::buttonRow(column, this);
    for (QPushButton *button : {m_show, m_folders, m_duplicates, m_update})
        buttons->addWidget(button);
    m_duplicates->setToolTip(kDuplicatesHelp);
    column->addWidget(m_indexed);
    column->addStretch(1);

    m_folders->setEnabled(false);
    // The model is captured by reference and not stored, so it has to outlive this page, as the
    // library does.
    connect(m_show, &QPushButton::clicked, this, [&model] { model.browseLocal(); });
    connect(m_folders, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the handler checks it as well as the button
        // being disabled.
        if (m_showFolders)
            m_showFolders();
    });
    connect(m_duplicates, &QPushButton::clicked, this, [&model] { model.findDuplicatesOnMac(); });
    connect(m_update, &QPushButton::clicked, this, [this] { m_lib.update(); });

    // One loop can connect all four because the signals have the same type of member pointer; a
    // signal with other parameters wouldn't fit in this list.
    for (auto signal : {&LocalLibrary::foldersChanged, &LocalLibrary::countChanged, &LocalLibrary::indexingChanged,
                        &LocalLibrary::statusChanged})
        connect(&m_lib, signal, this, &LocalStartPage::follow);
    // The signals report only later changes, so the first state is drawn here; until then the
    // update button has no text.
    follow();
}

void LocalStartPage::setShowFolders(std::function<void()> show)
{
    m_showFolders = std::move(show);
    // Giving an empty function disables the button again.
    m_folders->setEnabled(bool(m_showFolders));
}

QString LocalStartPage::indexedLine(const QStringList &folders)
{
    QStringList names;
    // Cleaning the path first resolves dots and trailing slashes, so "/data/photos" and
    // "/data/old/../scans/" give "Indexed: photos, scans". Only the last part is shown, so two
    // folders of the same name look alike, and an empty list leaves just the prefix.
    for (const QString &folder : folders)
        names << QDir(QDir::cleanPath(folder)).dirName();
    return QStringLiteral("Indexed: ") + names.join(QStringLiteral(", "));
}

void LocalStartPage::follow()
{
    const bool indexing = m_lib.indexing();
    const qint64 count = m_lib.count();
    m_spinner->setVisible(indexing);
    m_status->setText(m_lib.status());
    // The limits differ because a duplicate takes two pictures: with a count of 1 the pictures can
    // be shown but duplicates can't be looked for, and with 0 both buttons are disabled.
    m_show->setEnabled(count != 0);
    m_duplicates->setEnabled(count >= 2);
    m_update->setText(count != 0 ? QStringLiteral("Update Index") : QStringLiteral("Start Indexing"));
    // Hidden while indexing runs, so a second update can't be started from this page.
    m_update->setVisible(!indexing);
    m_indexed->setText(indexedLine(m_lib.folders()));
}
