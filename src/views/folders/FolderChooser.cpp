/*
 * Asks for one or more folders with Qt's own dialog, unless setPanel() has installed a function
 * that answers instead.
 */
#include "views/folders/FolderChooser.h"

#include "views/look/FileChooser.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>

namespace {
// Holds the replacement for the whole process; an empty function means the real dialog is used.
FolderChooser::Panel &replaced()
{
    static FolderChooser::Panel panel;
    return panel;
}
} // namespace

void FolderChooser::setPanel(Panel panel)
{
    replaced() = std::move(panel);
}

std::optional<QStringList> FolderChooser::choose(const QString &prompt, const QString &message, QWidget *parent)
{
    if (replaced())
        return replaced()(prompt, message);
    QFileDialog dialog(parent, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The desktop's own folder panels take one folder; Qt's takes several once its views
    // select more than one row.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    FileChooser::prepare(dialog);
    // These are the object names of the dialog's list and detail views. A view that isn't found is
    // skipped and keeps its own selection mode.
    for (const char *name : {"listView", "treeView"}) {
        if (auto *view = dialog.findChild<QAbstractItemView *>(QString::fromLatin1(name)))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // Cancelling gives no value at all, which callers can tell from a list.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}
