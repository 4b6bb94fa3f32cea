#pragma once

#include <QMainWindow>

#include <optional>

class DropOutline;
class FilterRow;
class MainUI;
class NoticeBar;
class PictureViewer;
class QStackedWidget;
class ResultsGrid;
class SearchModel;
class Slot;
class TopBar;

// The results window over the one search model. From top to bottom: the top bar; then, in
// mode "fonts", a divider and the fonts page alone; in every other mode the filter row (once a
// search has started), the notice bar, the photo-search engine's two rows, a divider, and the
// content: the folders sidebar in mode "local", the results (or a start page before the first
// search) and the bar for the selected or picked results. The reels and the picture viewer lie
// over it all, and so does the outline while something is dragged in; a drop becomes a search.
//
// Places that later views fill are empty slots: they show once something is put into them,
// under the rule the window keeps for each.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    static constexpr int kMinWidth = 920;
    static constexpr int kMinHeight = 540;
    static constexpr int kSidebarWidth = 230;
    static constexpr int kFilterMargin = 10;
    static constexpr int kFilterBelow = 8;
    static constexpr const char *kTitle = "Mirvo Media";

    // What the window is made with: all its parts, or first only its bars (the top bar over an
    // empty content area), for a window that should show before the rest is made.
    enum class Parts { all, barsFirst };

    explicit MainWindow(SearchModel &model, QWidget *parent = nullptr);
    MainWindow(SearchModel &model, Parts parts, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The least width the window may be given. On the screen it is what the top bar needs to
    // show every control whole, and never less than kMinWidth; a window drawn into a picture
    // at a width of its own is given that width here.
    void setNarrowest(int width);

    // Makes the parts a window made bars first left out; nothing once they are made. Reaching
    // for any of them below makes them too.
    void completeParts();
    [[nodiscard]] bool complete() const { return m_complete; }

    [[nodiscard]] MainUI &ui() const { return *m_ui; }
    [[nodiscard]] TopBar *topBar() const { return m_topBar; }
    [[nodiscard]] FilterRow *filterRow() const { return whole().m_filterRow; }
    [[nodiscard]] NoticeBar *noticeBar() const { return whole().m_noticeBar; }
    [[nodiscard]] ResultsGrid *results() const { return whole().m_results; }
    [[nodiscard]] PictureViewer *viewer() const { return whole().m_viewer; }
    [[nodiscard]] DropOutline *dropOutline() const { return m_outline; }
    // What is showing below the top bar: the fonts page, or the search's bars and content.
    [[nodiscard]] bool showsFonts() const;
    // What the content shows: the results, or a start page.
    [[nodiscard]] bool showsResults() const;

    // A slot asked for from here is filled first (see Slot::setFiller), so whoever reaches in
    // finds its views even before the slot has shown.
    [[nodiscard]] Slot *fontsSlot() const { return reached(m_fontsSlot); }
    [[nodiscard]] Slot *engineHintSlot() const { return reached(whole().m_engineHintSlot); }
    [[nodiscard]] Slot *enginePassSlot() const { return reached(whole().m_enginePassSlot); }
    [[nodiscard]] Slot *sidebarSlot() const { return reached(whole().m_sidebarSlot); }
    [[nodiscard]] Slot *startSlot() const { return reached(whole().m_startSlot); }
    [[nodiscard]] Slot *localStartSlot() const { return reached(whole().m_localStartSlot); }
    [[nodiscard]] Slot *selectionSlot() const { return reached(whole().m_selectionSlot); }
    [[nodiscard]] Slot *actionSlot() const { return reached(whole().m_actionSlot); }
    [[nodiscard]] Slot *reelsSlot() const { return reached(whole().m_reelsSlot); }
    [[nodiscard]] Slot *videoViewerSlot() const { return reached(whole().m_videoViewerSlot); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    static Slot *reached(Slot *slot);
    // This window with all its parts made.
    [[nodiscard]] MainWindow &whole() const;
    void buildSearchPage(QWidget *page);
    [[nodiscard]] QWidget *buildContent(QWidget *parent);
    void follow();
    void followSlots();
    void placeOverlays();
    void followNarrowest();

    SearchModel &m_model;
    MainUI *m_ui;
    QWidget *m_root;
    TopBar *m_topBar;
    QStackedWidget *m_below;
    QWidget *m_searchPage = nullptr;
    QWidget *m_fontsPage = nullptr;
    QWidget *m_filterHolder = nullptr;
    FilterRow *m_filterRow = nullptr;
    NoticeBar *m_noticeBar = nullptr;
    QStackedWidget *m_main = nullptr;
    QWidget *m_startPage = nullptr;
    ResultsGrid *m_results = nullptr;
    QWidget *m_sidebarDivider = nullptr;
    QWidget *m_bottomDivider = nullptr;
    PictureViewer *m_viewer = nullptr;
    DropOutline *m_outline = nullptr;
    Slot *m_fontsSlot = nullptr;
    Slot *m_engineHintSlot = nullptr;
    Slot *m_enginePassSlot = nullptr;
    Slot *m_sidebarSlot = nullptr;
    Slot *m_startSlot = nullptr;
    Slot *m_localStartSlot = nullptr;
    Slot *m_selectionSlot = nullptr;
    Slot *m_actionSlot = nullptr;
    Slot *m_reelsSlot = nullptr;
    Slot *m_videoViewerSlot = nullptr;
    std::optional<int> m_narrowest;
    bool m_complete = false;
};
