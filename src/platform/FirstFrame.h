#pragma once

#include <QSize>

#include <thread>
#include <vector>

class QBackingStore;

// A window is drawn into a picture of its own size that its first drawing writes whole. The
// system hands that memory out page by page as each is first written, a wait of its own for
// every page; here the pages are written from a few threads at once while the window gets
// ready to show, so its first drawing finds them all in place.
class FirstFrame final
{
public:
    // Sizes the window's picture for `size` and starts touching its pages. Make it once the
    // window has its place and size and a platform window, and before it is shown.
    FirstFrame(QBackingStore *store, const QSize &size);
    // Waits for the pages: nothing may draw in the window before.
    ~FirstFrame();

    FirstFrame(const FirstFrame &) = delete;
    FirstFrame &operator=(const FirstFrame &) = delete;

private:
    std::vector<std::jthread> m_touching;
};
