#include "app/KeyMonitors.h"

#include "app/OpenedThings.h"
#include "fetch/Actions.h"
#include "fetch/FileOps.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Keys.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/ActionsUI.h"
#include "views/window/MainWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr Qt::KeyboardModifiers kFour = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
} // namespace

KeyMonitors::KeyMonitors(SearchModel &model, std::function<QWidget *()> mainWindow, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_mainWindow(std::move(mainWindow))
{
}

KeyMonitors::~KeyMonitors() = default;

void KeyMonitors::install()
{
    if (m_installed)
        return;
    m_installed = true;
    qApp->installEventFilter(this);
}

void KeyMonitors::setReels(std::function<bool()> shown)
{
    m_reelsShown = std::move(shown);
}

KeyMonitors::Key KeyMonitors::resultKeys(int key, Qt::KeyboardModifiers modifiers, const Situation &now)
{
    if (!now.mainKey)
        return Key::undecided;
    // The keypad flag is none of the four: keypad plus, minus and zero count as the others.
    const Qt::KeyboardModifiers held = modifiers & kFour;
    const bool none = held == Qt::NoModifier;
    if (now.reelsOpen) {
        // The reels cover the whole window and their keys are theirs whatever has the focus:
        // nothing under them is seen, so nothing there may type or preview.
        // Shift turns "=" into "+", "-" into "_" and "0" into ")" on the keys themselves.
        if (none || held == Qt::ShiftModifier || held == Qt::ControlModifier || held == (Qt::ShiftModifier | Qt::ControlModifier)) {
            switch (key) {
            case Qt::Key_Equal:
            case Qt::Key_Plus:
                return Key::zoomIn;
            case Qt::Key_Minus:
            case Qt::Key_Underscore:
                return Key::zoomOut;
            case Qt::Key_0:
            case Qt::Key_ParenRight:
                return Key::zoomReset;
            default:
                break;
            }
        }
        if (none) {
            switch (key) {
            case Qt::Key_Escape:
                return Key::closeReels;
            case Qt::Key_J:
            case Qt::Key_Space:
            case Qt::Key_PageDown:
            case Qt::Key_Down:
                return Key::next;
            case Qt::Key_K:
            case Qt::Key_PageUp:
            case Qt::Key_Up:
                return Key::previous;
            default:
                break;
            }
        }
        return Key::undecided;
    }
    // A viewer over the results has the keys: Escape closes it, and what lies behind it (the
    // picks, the groups, the picked files) is not for keys the user can't see acting.
    if (!now.started || now.viewing)
        return Key::undecided;
    if (now.textFocus) {
        // A text field keeps its keys, but for the selection bar's "Done": while picking,
        // Escape ends it wherever the focus is, and the field's words stay as they are.
        const bool done = key == Qt::Key_Escape && none && now.picking && now.page == Page::results;
        return done ? Key::pickNone : Key::undecided;
    }
    const QKeyCombination pressed(held, Qt::Key(key));
    // Undo takes back the last file action, which is no result on screen to act on.
    if (pressed == Keys::undo)
        return now.undo ? Key::undo : Key::undecided;
    // The picks, the groups and the picked files are the grid's: with another page over it (the
    // fonts, a start page) the keys are that page's, and nothing there is picked.
    if (now.page != Page::results)
        return Key::undecided;
    if (key == Qt::Key_Escape && none) {
        // Picking ends first, then the groups go (with every pick). The one pick a plain click
        // leaves shows its check on the tile as the others do, and with nothing else to clear
        // Escape lets it go too.
        if (now.picking)
            return Key::pickNone;
        if (now.grouped)
            return Key::ungroup;
        if (now.picked)
            return Key::pickNone;
        return Key::undecided;
    }
    // The keys the texts name; Delete, alone or with Ctrl, trashes too, as in the file managers.
    // A text field with the focus never gets here, so there Delete edits its text.
    if (pressed == Keys::trash || pressed == Keys::trashHere || pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Delete))
        return now.localPicks ? Key::trash : Key::undecided;
    if (pressed == Keys::selectAll)
        return Key::pickAll;
    return Key::undecided;
}

KeyMonitors::Scroll KeyMonitors::scroll(bool precise, QPointF delta, Qt::KeyboardModifiers modifiers, bool reelsOpen,
                                        double zoom)
{
    if (!reelsOpen)
        return {};
    if (modifiers & (Keys::zoomScroll | Qt::AltModifier)) {
        // Qt on X11 turns a wheel moved with Alt held into a sideways one.
        const double moved = (modifiers & Qt::AltModifier) && delta.y() == 0 ? delta.x() : delta.y();
        const double steps = moved / (precise ? kPointsPerStep : kLinesPerStep);
        if (steps == 0)
            return {Scroll::Kind::swallow, 1, {}};
        return {Scroll::Kind::zoom, std::pow(kZoomStep, steps), {}};
    }
    if (zoom > kZoomedAbove) {
        const double f = precise ? 1 : kPointsPerLine;
        return {Scroll::Kind::pan, 1, QSizeF(delta.x() * f, delta.y() * f)};
    }
    return {};
}

bool KeyMonitors::isTextField(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

QWidget *KeyMonitors::keyMain() const
{
    QWidget *main = m_mainWindow ? m_mainWindow() : nullptr;
    return main && main == QApplication::activeWindow() ? main : nullptr;
}

KeyMonitors::Situation KeyMonitors::situation() const
{
    Situation now;
    const QWidget *main = keyMain();
    const QWidget *focus = QApplication::focusWidget();
    // A popup (a menu, the picture panel) takes the keys while the window stays the active one,
    // and its focus is in a window of its own; a popup that keeps no focus has the keys all
    // the same.
    now.mainKey = main && !QApplication::activePopupWidget() && (!focus || focus->window() == main);
    now.textFocus = now.mainKey && focus && isTextField(focus);
    if (const auto *window = qobject_cast<const MainWindow *>(main))
        now.page = window->showsFonts() ? Page::fonts : window->showsResults() ? Page::results : Page::start;
    now.reelsOpen = m_model.reelsOpen();
    now.viewing = m_model.viewing() != nullptr;
    now.started = m_model.started();
    now.picking = m_model.picking();
    now.grouped = m_model.grouped();
    now.undo = m_model.undoLabel().has_value();
    const QList<Hit *> picked = m_model.pickedHits();
    // A pick a filter hides shows no check to let go of.
    now.picked = !picked.isEmpty();
    now.localPicks = std::any_of(picked.cbegin(), picked.cend(), [](const Hit *hit) { return Actions::isLocal(*hit); });
    return now;
}

bool KeyMonitors::keyDown(const QKeyEvent &event, bool act)
{
    const Situation now = situation();
    const Key key = resultKeys(event.key(), event.modifiers(), now);
    if (key != Key::undecided) {
        if (act)
            apply(key);
        return true;
    }
    if (!now.mainKey)
        return false;
    if (event.key() == Qt::Key_Space && !(event.modifiers() & kFour) && !now.textFocus && !now.viewing
        && now.page == Page::results)
        return quickLook(act);
    if (event.key() == Qt::Key_V && event.modifiers() == Qt::ControlModifier && now.page != Page::fonts)
        return paste(now.textFocus, act);
    return false;
}

bool KeyMonitors::onResults() const
{
    // The reels and the viewers cover the grid: its selected result is not the one on screen.
    const Situation now = situation();
    return now.mainKey && now.page == Page::results && !now.reelsOpen && !now.viewing;
}

bool KeyMonitors::pasteSearches() const
{
    const Situation now = situation();
    return now.mainKey && now.page != Page::fonts;
}

bool KeyMonitors::wheel(const QWheelEvent &event, const QWidget *receiver)
{
    const QWidget *main = m_mainWindow ? m_mainWindow() : nullptr;
    if (!m_model.reelsOpen() || !m_reelsShown || !m_reelsShown() || !main || !receiver || receiver->window() != main)
        return false;
    const bool precise = !event.pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event.pixelDelta())
                                  : QPointF(event.angleDelta()) / 120.0 * QApplication::wheelScrollLines();
    const Scroll scroll = KeyMonitors::scroll(precise, delta, event.modifiers(), true, m_model.reelsZoom());
    switch (scroll.kind) {
    case Scroll::Kind::pass:
        return false;
    case Scroll::Kind::swallow:
        return true;
    case Scroll::Kind::zoom:
        m_model.zoomReels(scroll.factor, false);
        return true;
    case Scroll::Kind::pan:
        m_model.setReelsPan(m_model.reelsPan() + scroll.pan);
        return true;
    }
    return false;
}

void KeyMonitors::apply(Key key)
{
    switch (key) {
    case Key::zoomIn:
        m_model.zoomReels(kZoomStep, false);
        return;
    case Key::zoomOut:
        m_model.zoomReels(1 / kZoomStep, false);
        return;
    case Key::zoomReset:
        m_model.zoomReels(1, true);
        return;
    case Key::next:
        m_model.reelsStep(1);
        return;
    case Key::previous:
        m_model.reelsStep(-1);
        return;
    case Key::closeReels:
        m_model.closeReels();
        return;
    case Key::pickNone:
        m_model.pickNone();
        return;
    case Key::ungroup:
        m_model.leaveGrouping();
        return;
    case Key::pickAll:
        m_model.pickAll();
        return;
    case Key::undo:
        m_model.undo();
        return;
    case Key::trash:
        // The picked files of this machine; web picks have no file to trash.
        FileOps::trash(m_model.pickedHits());
        return;
    case Key::undecided:
        return;
    }
}

bool KeyMonitors::quickLook(bool act)
{
    const std::optional<int> selected = m_model.selected();
    Hit *hit = selected ? m_model.byID(*selected) : nullptr;
    if (!hit || hit->kind == HitKind::video)
        return false;
    // A file here opens at once among the shown files; a web result's full picture is
    // fetched first.
    if (act)
        ActionsUI::quickLook(hit);
    return true;
}

bool KeyMonitors::paste(bool textFocus, bool act)
{
    Clipboard::Copied copied = OpenedThings::copiedClipboard(false);
    using Kind = Clipboard::Thing::Kind;
    // Copied files are a picture when one of them begins as one. The key is judged now, by
    // the files' first bytes; the picture is read whole off the main thread. Files with no
    // picture among them (a text file, a folder, a pipe) are the field's normal paste.
    const Kind kind = copied.files.isEmpty()                 ? copied.thing.kind
                      : Clipboard::picturesAmong(copied.files) ? Kind::picture
                                                               : Kind::nothing;
    // A link pasted into a field is text for the field.
    if (kind == Kind::nothing || kind == Kind::words || (kind == Kind::link && textFocus))
        return false;
    if (act)
        m_model.take(Clipboard::read(std::move(copied)));
    return true;
}

bool KeyMonitors::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // A key reaches the window, then its focus widget, then that widget's parents; it is
        // judged once, at the focus widget (the window itself when nothing has the focus).
        const auto *widget = qobject_cast<const QWidget *>(watched);
        const QWidget *focus = QApplication::focusWidget();
        if (!widget || (focus ? widget != focus : !widget->isWindow()))
            return false;
        const bool press = event->type() == QEvent::KeyPress;
        // A tile clicked a moment ago is what the key is for (Space, Ctrl+D, Delete), though
        // the grid waits a double click's time before it selects it.
        if (auto *main = qobject_cast<MainWindow *>(keyMain()); main && main->showsResults())
            main->results()->settleClick();
        if (!keyDown(*static_cast<QKeyEvent *>(event), press))
            return false;
        // Taking the override keeps a menu shortcut from firing: the key then arrives as a
        // key press, which is where it is acted on.
        event->accept();
        return true;
    }
    case QEvent::Wheel:
        return wheel(*static_cast<QWheelEvent *>(event), qobject_cast<const QWidget *>(watched));
    default:
        return false;
    }
}
