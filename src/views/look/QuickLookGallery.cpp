#include "views/look/QuickLookGallery.h"

#include "fetch/Actions.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "views/look/QuickLookWindow.h"
#include "views/look/WindowFrames.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QWindow>

#include <algorithm>

QuickLookGallery &QuickLookGallery::shared()
{
    static auto *gallery = new QuickLookGallery;
    return *gallery;
}

namespace {
// The window the user acted in: the active one, else the main window.
const QWidget *actedIn()
{
    if (const QWidget *active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto main = std::find_if(windows.cbegin(), windows.cend(),
                                   [](const QWidget *each) { return qobject_cast<const QMainWindow *>(each) && each->isVisible(); });
    return main == windows.cend() ? nullptr : *main;
}
} // namespace

QuickLookWindow *QuickLookGallery::sharedPanel()
{
    if (!m_panel) {
        m_panel = new QuickLookWindow;
        // Over the window it was opened from, the first time; then where the user left it.
        const QString frame = QString::fromLatin1(QuickLookWindow::kFrameName);
        WindowFrames::restore(m_panel, frame, actedIn());
        WindowFrames::saveOnQuit(m_panel, frame);
    }
    return m_panel;
}

QuickLookWindow *QuickLookGallery::panel() const
{
    return m_panel;
}

bool QuickLookGallery::isVisible() const
{
    // A minimized preview is seen by no one: the next Space shows a file, or names the one that
    // went, instead of only hiding it.
    return m_panel && m_panel->isVisible() && !m_panel->isMinimized();
}

void QuickLookGallery::toggle(const QList<QUrl> &files, int at)
{
    if (isVisible()) {
        m_panel->hide();
        return;
    }
    if (files.isEmpty())
        return;
    QuickLookWindow *panel = sharedPanel();
    // Above the window it was opened from, as the system's preview panel floats over its
    // application: a click in that window would otherwise cover it, shown but not seen, and the
    // next Space there, meant to preview, would only hide it.
    if (const QWidget *over = actedIn(); over && over != panel) {
        panel->winId(); // the native window, made now, is what is told whose it is
        panel->windowHandle()->setTransientParent(over->windowHandle());
    }
    m_items = files;
    panel->setDataSource(this);
    panel->reloadData();
    panel->setCurrentIndex(std::max(0, std::min(at, int(files.size()) - 1)));
    panel->setWindowState(panel->windowState() & ~Qt::WindowMinimized);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void QuickLookGallery::preview(const SearchModel &model, const Hit &hit)
{
    if (!isVisible() && Actions::toldGone(hit, QStringLiteral("Preview")))
        return;
    const Gallery shown = gallery(model, hit);
    toggle(shown.urls, shown.index);
}

std::optional<QUrl> QuickLookGallery::previewItem(int index) const
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    return m_items[index];
}

bool QuickLookGallery::handle(QKeyEvent *) const
{
    return false;
}

QuickLookGallery::Gallery QuickLookGallery::gallery(const SearchModel &model, const Hit &hit)
{
    Gallery gallery;
    bool found = false;
    for (const Hit *each : model.flat()) {
        if (!each->full.startsWith(u"file://") || each->local().isEmpty())
            continue;
        if (!QFileInfo::exists(each->local().toLocalFile()))
            continue;
        // A result shown in two sections is found at its first place.
        if (!found && each->id() == hit.id()) {
            gallery.index = int(gallery.urls.size());
            found = true;
        }
        gallery.urls << each->local();
    }
    return gallery;
}
