#pragma once

// The Edit menu's commands go to the widget with the focus first, as the desktop toolkits route
// them: a text field edits its text, a web page runs the command itself, and a view with a
// selection of its own (a title, a font's preview) copies or selects it. What none of them
// takes is left to the caller, which decides whether the results are what the command is for.
//
// A view with a selection of its own offers `Q_INVOKABLE bool copySelected()` (copies the
// selection, answers false when there is none) and may offer `Q_INVOKABLE void selectAll()`;
// a plain selectable label needs neither.
namespace FocusEdit {

enum class Command { undo, redo, cut, copy, paste, selectAll };

// True when the focus, or the view it lies in, took the command.
bool run(Command command);

} // namespace FocusEdit
