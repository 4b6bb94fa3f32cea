/*
 * Keeps one program-wide set of question callbacks, which starts with empty answers that callers
 * treat as cancelled.
 */
#include "fetch/FilePanels.h"

FilePanels FilePanels::cancelled()
{
    FilePanels panels;
    panels.folder = [](const Folder &) { return std::optional<QString>(); };
    panels.confirmTrash = [](const QString &, const QString &) { return std::optional<Confirmed>(); };
    panels.exportTo = [](const QString &) { return std::optional<Export>(); };
    panels.application = [](const QString &) { return std::optional<App>(); };
    return panels;
}

FilePanels &FilePanels::current()
{
    // Returned by reference, so assigning to it replaces the panels everywhere.
    static FilePanels panels = cancelled();
    return panels;
}
