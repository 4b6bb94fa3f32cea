#pragma once

class QWidget;

namespace test {

// Lets a window lay itself out and paint what changed, the same way on any machine: the posted
// events (layout requests, resizes, paint requests) run a batch a turn until two turns in a
// row moved, resized, showed or hid none of its widgets. Timers and sockets get no turn, so a
// test first waits for the state it reads (a bar shown, an answer in) and then settles the
// window before it looks at it. False when the window still changed after `turns` turns.
[[nodiscard]] bool settle(QWidget &window, int turns = 200);

} // namespace test
