#pragma once

#include <QKeySequence>
#include <QString>

// The keys the menus and the key handlers bind, in one place, so that a text that names a key
// names the one that is really bound, written as this desktop writes keys ("Ctrl+Z").
class Keys final
{
public:
    Keys() = delete;

    static constexpr QKeyCombination undo{Qt::ControlModifier, Qt::Key_Z};
    static constexpr QKeyCombination paste{Qt::ControlModifier, Qt::Key_V};
    static constexpr QKeyCombination selectAll{Qt::ControlModifier, Qt::Key_A};
    static constexpr QKeyCombination back{Qt::ControlModifier, Qt::Key_BracketLeft};
    static constexpr QKeyCombination forward{Qt::ControlModifier, Qt::Key_BracketRight};
    static constexpr QKeyCombination home{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_H};
    static constexpr QKeyCombination refresh{Qt::ControlModifier, Qt::Key_R};
    static constexpr QKeyCombination reels{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_R};
    static constexpr QKeyCombination newBrowserTab{Qt::ControlModifier, Qt::Key_T};
    // Moves the picked files of this computer to the trash.
    static constexpr QKeyCombination trash{Qt::ControlModifier, Qt::Key_Backspace};
    // The key this desktop's file managers trash with; it does the same here, and menus show it.
    static constexpr QKeyCombination trashHere{Qt::NoModifier, Qt::Key_Delete};
    // Held while scrolling, it zooms the reels.
    static constexpr Qt::KeyboardModifier zoomScroll = Qt::ControlModifier;

    // The key as the desktop names it, e.g. "Ctrl+Shift+R".
    [[nodiscard]] static QString text(const QKeySequence &key);
    // A modifier held with the wheel, e.g. "Ctrl+scroll".
    [[nodiscard]] static QString scroll(Qt::KeyboardModifier modifier);
};
