#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class Hit;
class QKeyEvent;
class QuickLookWindow;
class SearchModel;

// The one source of the preview window: the files it pages through, usually the local files
// of the shown results opened at the one the user acted on. Main thread.
class QuickLookGallery final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickLookGallery)

public:
    // Local files of the shown results and where one result is among them.
    struct Gallery {
        QList<QUrl> urls;
        int index = 0;
    };

    static QuickLookGallery &shared();

    // Hides the preview window when it is visible, whatever the list; else shows the list at
    // the index clamped into it. An empty list while hidden changes nothing.
    void toggle(const QList<QUrl> &files, int at);
    // Space, Preview and a double click on a file of this machine: toggles the preview of the
    // shown files at this one's. A file that is no longer there opens nothing, not the preview
    // of another file, and is named in the notice instead (Actions::toldGone).
    void preview(const SearchModel &model, const Hit &hit);

    [[nodiscard]] const QList<QUrl> &items() const { return m_items; }
    // The window's questions: how many files, and the file at an index (none outside).
    [[nodiscard]] int numberOfPreviewItems() const { return int(m_items.size()); }
    [[nodiscard]] std::optional<QUrl> previewItem(int index) const;
    // Offered every key of the window first; the gallery takes none, so the window's own
    // keys (arrows to page, Escape and Space to close) always work.
    [[nodiscard]] bool handle(QKeyEvent *event) const;

    // The preview window once it has been made; none before the first toggle that shows.
    [[nodiscard]] QuickLookWindow *panel() const;
    // The preview window is on screen: shown, and not minimized.
    [[nodiscard]] bool isVisible() const;

    // The files behind the shown results, in shown order: results whose full address begins
    // with "file://", whose local file is set and exists; `hit`'s place among them, 0 when
    // it isn't one.
    [[nodiscard]] static Gallery gallery(const SearchModel &model, const Hit &hit);

private:
    QuickLookGallery() = default;
    QuickLookWindow *sharedPanel();

    QList<QUrl> m_items;
    QPointer<QuickLookWindow> m_panel;
};
