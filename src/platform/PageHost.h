#pragma once

class QWebEnginePage;

// Where hidden pages live. A page with no view is throttled by the web engine to about one
// timer a second, so every engine page is shown in a view inside an off-screen window; the
// window belongs to the widget layer, which installs itself here at start-up.
class PageHost
{
public:
    virtual ~PageHost() = default;

    // Puts the page in the host at the full host size, taking it out of wherever it was.
    virtual void place(QWebEnginePage *page) = 0;
    // Puts a page whose drawing nobody reads (a worker page) in the host, seen but small: it
    // keeps its full speed without full-size frames in either process.
    virtual void placeSmall(QWebEnginePage *page) { place(page); }
    // Takes a page that rests in the host out of sight, so the web engine lets it give up its
    // content process; a page a window has borrowed is left as it is.
    virtual void rest(QWebEnginePage *page) = 0;
    // Brings a page that rests in the host back into sight, which makes it live again.
    virtual void wake(QWebEnginePage *page) = 0;

    static void install(PageHost *host);
    // The installed host, or none (pages then run without a view, throttled).
    static PageHost *current();
};
