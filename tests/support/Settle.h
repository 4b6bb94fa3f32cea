#pragma once

class QWidget;

namespace test {

// Lets a window lay itself out and paint what changed: the posted events run a batch a turn
// (what a batch posts waits for the next turn), and with them layout requests, resizes, paint
// requests, queued calls and QTimer::singleShot(0). It stops when two turns in a row moved,
// resized, showed or hid none of the window's widgets: geometry alone, so it may return with
// work still posted that moves nothing (a paint, a queued call). Timers with a delay, sockets
// and the window system's own events (exposure, a geometry or input the platform reports) get
// no turn, so a test first waits for the state it reads (a bar shown, an answer in) and then
// settles the window before it looks at it. False when the window still changed after `turns`
// turns.
[[nodiscard]] bool settle(QWidget &window, int turns = 200);

} // namespace test
