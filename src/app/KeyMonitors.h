#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>

class QKeyEvent;
class QWheelEvent;
class QWidget;
class SearchModel;

// The main window's keys and scroll-wheel moves that are no menu items: the reels pager
// (step, close, zoom, pan), Escape for the picks and the groups of copies, ⌘A, ⌘⌫ or Delete (the
// picked files of this machine to the Trash), ⌘Z for the model's pending undo, Space for Quick Look
// of the selected result and ⌘V for a picture or link on the clipboard. One filter on the
// whole application sees every key and wheel event before the windows do, acts only while the
// keyboard is in the main window itself, and either takes the event or lets it go on unchanged.
// The active window stays the main window while a popup of it (a menu, the picture panel) is
// open, or while another page (the fonts) covers the results, so neither is enough to act on:
// the results' keys act only while the grid is what the window shows and no popup has the keys.
// The viewers lie inside the main window, so it stays the active one while they show: the
// results' keys then leave the grid behind them alone.
// Command is the Control key here and Option the Alt key, as Qt spells them.
class KeyMonitors final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyMonitors)
public:
    // What resultKeys() does with a key.
    enum class Key { undecided, zoomIn, zoomOut, zoomReset, next, previous, closeReels, pickNone, ungroup, trash, pickAll, undo };

    // What the main window shows below its top bar.
    enum class Page { start, results, fonts };

    // What the key handling reads of the window and the model at the moment of a key.
    struct Situation {
        bool mainKey = false;    // the keyboard is in the main window itself: it is the active
                                 // window, no popup is open and the focus is none of another's
        bool textFocus = false;  // a text field of that window has the focus
        Page page = Page::start;
        bool reelsOpen = false;
        bool viewing = false;    // a viewer (picture or video) shows over the results
        bool started = false;    // a search has been started
        bool picking = false;
        bool picked = false;     // some shown result is picked (the one a plain click leaves, too)
        bool grouped = false;
        bool undo = false;       // the model holds an undo
        bool localPicks = false; // some picked result is a file on this machine
    };

    // What the wheel monitor does with a wheel move over the main window.
    struct Scroll {
        enum class Kind { pass, zoom, pan, swallow };
        Kind kind = Kind::pass;
        double factor = 1;  // zoom: the factor to multiply the reels zoom by
        QSizeF pan;         // pan: what to add to the reels pan
    };

    static constexpr double kZoomStep = 1.25;
    // A precise (trackpad) move of this many points, or a wheel move of this many lines,
    // zooms by one step.
    static constexpr double kPointsPerStep = 120;
    static constexpr double kLinesPerStep = 6;
    // A wheel's line pans this many points.
    static constexpr double kPointsPerLine = 12;
    static constexpr double kZoomedAbove = 1.01;

    // `mainWindow` answers the main window, or none while there is none yet.
    KeyMonitors(SearchModel &model, std::function<QWidget *()> mainWindow, QObject *parent = nullptr);
    ~KeyMonitors() override;

    // Puts the filter on the application; it stays for the life of the process.
    void install();
    // How the monitors learn whether the reels pager shows; without it the reels take no wheel.
    void setReels(std::function<bool()> shown);

    // The keys of the results and the reels, decided on the key and its modifiers alone.
    [[nodiscard]] static Key resultKeys(int key, Qt::KeyboardModifiers modifiers, const Situation &now);
    // A wheel move over the main window: `precise` deltas are points, others lines.
    [[nodiscard]] static Scroll scroll(bool precise, QPointF delta, Qt::KeyboardModifiers modifiers, bool reelsOpen,
                                       double zoom);
    // Whether a widget edits text, so that keys belong to it.
    [[nodiscard]] static bool isTextField(const QWidget *widget);

    [[nodiscard]] Situation situation() const;
    // Whether a command on the results (the Edit menu's Copy of the selected one) is for them
    // now: the keyboard is in the main window and the window shows the grid, with neither the
    // reels nor a viewer over it.
    [[nodiscard]] bool onResults() const;
    // Whether a paste that no focused view took is a search: the keyboard is in the main window
    // and the window shows the results or a start page, not the fonts.
    [[nodiscard]] bool pasteSearches() const;

    // The key-down monitor on one key: true when it took the key. With `act` false it only
    // tells whether it would take it, and does nothing.
    bool keyDown(const QKeyEvent &event, bool act);
    // The scroll monitor on one wheel move over `receiver`: true when it took the move.
    bool wheel(const QWheelEvent &event, const QWidget *receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QWidget *keyMain() const;
    void apply(Key key);
    bool quickLook(bool act);
    bool paste(bool textFocus, bool act);

    SearchModel &m_model;
    std::function<QWidget *()> m_mainWindow;
    std::function<bool()> m_reelsShown;
    bool m_installed = false;
};
