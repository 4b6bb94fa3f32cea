/*
 * Answers the questions of the file operations with modal windows. install() stores four functions
 * in the current FilePanels, and a question asked through it afterwards runs one of them. Each
 * waits for its dialog to finish and returns either a complete answer or nullopt when the user
 * backs out, so a caller has just one case of refusal to handle. The folder and export questions
 * share the same dialog setup and the same reading of the result.
 */
#include "views/grid/FilePanelsUI.h"

#include "fetch/FileActions.h"
#include "fetch/FilePanels.h"
#include "platform/DesktopApps.h"
#include "views/grid/AppChooser.h"
#include "views/look/Brand.h"
#include "views/look/FileChooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

// Null when no window of the application is active; the dialogs then open without a parent.
QWidget *window()
{
    return QApplication::activeWindow();
}

// A folder panel: the desktop's own where there is one, Qt's own when it must carry controls
// of ours (the export's choices).
QFileDialog *folderDialog(const QString &prompt, const QString &message, const QString &start, bool ownControls)
{
    // The message serves as the window's title and the prompt as the accept button's label. The
    // caller owns the dialog returned.
    auto *dialog = new QFileDialog(window(), message);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Widgets added to the dialog can appear only in Qt's own panel, as the desktop's panel is
    // drawn outside Qt.
    dialog->setOption(QFileDialog::DontUseNativeDialog, ownControls);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    // The callers read the selection after the dialog has closed and delete it themselves, so
    // closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    FileChooser::prepare(*dialog, start);
    return dialog;
}

std::optional<QString> chosenFolder(QFileDialog &dialog)
{
    // An accepted dialog with nothing selected counts as a cancel, which also keeps first() below
    // off an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> askFolder(const FilePanels::Folder &asked)
{
    // Deletes the dialog on return; otherwise each one would stay with its parent window until
    // that window went.
    std::unique_ptr<QFileDialog> dialog(folderDialog(asked.prompt, asked.message, asked.start, false));
    return chosenFolder(*dialog);
}

std::optional<FilePanels::Confirmed> confirmTrash(const QString &message, const QString &informative)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Move to Trash"), message, QMessageBox::NoButton, window());
    Brand::dress(&box);
    // The question names the file as it is called, whatever it looks like.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    QPushButton *move = box.addButton(QStringLiteral("Move to Trash"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto *dontAsk = new QCheckBox(QStringLiteral("Don't ask again"), &box);
    box.setCheckBox(dontAsk);
    box.setDefaultButton(move);
    box.exec();
    // Escape and closing the window end up here as well as Cancel, and a tick in "Don't ask again"
    // is then dropped with the answer.
    if (box.clickedButton() != move)
        return std::nullopt;
    return FilePanels::Confirmed{dontAsk->isChecked()};
}

std::optional<FilePanels::Export> askExport(const QString &message)
{
    std::unique_ptr<QFileDialog> dialog(folderDialog(QStringLiteral("Export"), message, QString(), true));
    auto *sizes = new QComboBox(dialog.get());
    // The side travels as the item's data beside its label, and is read back from the current item
    // once the folder is chosen.
    for (const FileActions::ExportSize &size : FileActions::exportSizes())
        sizes->addItem(QString::fromUtf8(size.label), size.side);
    auto *jpeg = new QCheckBox(QStringLiteral("Save as JPEG"), dialog.get());
    // Qt's own panel is a grid: the choices go in a row of their own at its foot.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        row->addWidget(new QLabel(QStringLiteral("Size:"), dialog.get()));
        row->addWidget(sizes);
        row->addWidget(jpeg);
        row->addStretch(1);
        // rowCount() is the first row past the grid's end: with rows 0 to 3 it is 4, so nothing
        // already there is covered. The span takes the full width.
        grid->addLayout(row, grid->rowCount(), 0, 1, grid->columnCount());
    }
    const std::optional<QString> folder = chosenFolder(*dialog);
    if (!folder)
        return std::nullopt;
    // The combo box and the check box belong to the dialog, so they must be read before it is
    // deleted on return.
    return FilePanels::Export{*folder, sizes->currentData().toInt(), jpeg->isChecked()};
}

std::optional<FilePanels::App> askApplication(const QString &message)
{
    const std::optional<DesktopApps::App> app = AppChooser::ask(message, window());
    if (!app)
        return std::nullopt;
    // The answer is the path of the application's desktop entry, not its name or id.
    return app->path;
}

} // namespace

void FilePanelsUI::install()
{
    // Taken by reference, so the assignments change the panels in use and not a copy.
    FilePanels &panels = FilePanels::current();
    panels.folder = &askFolder;
    panels.confirmTrash = &confirmTrash;
    panels.exportTo = &askExport;
    panels.application = &askApplication;
}
